#pragma once
#include "link/ReceiveDispatch.h"
#include "params/ParamRecord.h"

#include <QDialog>
#include <array>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class ValueCombo;
class CheckGroup;
class ArrowToggle;
class ChannelBars;

// The parameter editor: the five parameter sets of the Steer-Board. The controls are
// a view of one record; every exchange with the board and with files goes through it.
class TFQH_Config : public QDialog, public qh::ParamReceiver {
    Q_OBJECT
public:
    // The pauses around each send, so the poll timer's frames keep out of the way.
    static constexpr int SendPauseMs = 100;
    // The one-shot watch for the answer to a read.
    static constexpr int ReadWatchMs = 1000;

    TFQH_Config();
    ~TFQH_Config() override;

    // ParamReceiver
    void ShowRxChannels(const qh::Payload& p) override;
    void SetParamSet(int set) override;
    void ReceiveParamSet(const qh::Payload& p) override;
    void ShowParamPages() override;

    // Handlers
    void FormShow();
    void FormClose();
    void QH_ReadParamClick();
    void QH_WriteParamClick();
    void Timer1Timer();
    bool CBStick_PKeyPress(const QKeyEvent* e) const; // true: the key is discarded
    void CBStick_PExit(ValueCombo* box);
    void LoopUpClick(ArrowToggle* arrow);
    void BParamLoadClick();
    void BParamSaveClick();

    void FormToRecord();
    void RecordToForm();
    void CheckFunctionDependencies();

    qh::ParamRecord& Record() { return Storage.record; }
    ValueCombo* ValueControl(const char* name) const;

    qh::ParamStorage Storage;

    // Controls
    QTabWidget* PageControl1;
    QLabel* LNoData;
    QLineEdit* EName;
    CheckGroup* CBGlobalConfig;
    QSpinBox* SE_Nick;
    QSpinBox* SE_Roll;
    QSpinBox* SE_Gas;
    QSpinBox* SE_GIER;
    std::array<QSpinBox*, 4> SE_Poti{};
    ChannelBars* RxChannels;
    ArrowToggle* LoopUp;
    ArrowToggle* LoopDown;
    ArrowToggle* LoopLeft;
    ArrowToggle* LoopRight;
    QCheckBox* ChkServoNickInvert;
    QSpinBox* SE_ParamSet;
    QPushButton* QH_ReadParam;
    QPushButton* QH_WriteParam;
    QPushButton* BParamLoad;
    QPushButton* BParamSave;
    QPushButton* BOK;
    QTimer* Timer1;
    // The 43 value controls in record order: entry k edits byte 9 + k.
    std::vector<ValueCombo*> ValueList;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPages();
    QWidget* BuildValuePage(const char* page);
    std::array<QSpinBox*, 8> ChannelFields() const;
    void PausePollTimer(bool stop);
};
