#pragma once
#include "link/ReceiveDispatch.h"
#include "params/ParamExchange.h"

#include <QDialog>
#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class ValueCombo;
class CheckGroup;
class ArrowToggle;
class ChannelBars;
namespace qh {
class BoardSession;
}

// The parameter editor: the five parameter sets of the Steer-Board. The controls are
// a view of one record; every exchange with the board and with files goes through it.
class ParameterEditor : public QDialog, public qh::ParamReceiver {
    Q_OBJECT
public:
    explicit ParameterEditor(qh::BoardSession& board);
    ~ParameterEditor() override;

    // ParamReceiver
    void ShowRxChannels(const qh::Payload& p) override;
    void SetParamSet(int set) override;
    void ReceiveParamSet(const qh::Payload& p) override;
    void ShowParamPages() override;

    // Handlers
    void PrepareShow();
    void FinishClose();
    void ReadSet();
    void WriteSet();
    void ReadWatchExpired();
    bool DiscardsStickKey(const QKeyEvent* e) const; // true: the key is discarded
    void StickFieldLeft(ValueCombo* box);
    void LoopArrowClicked(ArrowToggle* arrow);
    void LoadFile();
    bool RunCompareView(const qh::ParamRecord& shown, const qh::ParamRecord& file, qh::ParamRecord& merged);
    void SaveFile();

    void FormToRecord();
    void RecordToForm();
    // What the form holds, as a record, without a word about values that are no number.
    qh::ParamRecord FormValues() const;
    // Values edited and not written: those the form holds against the set it showed when
    // the board's set came in or was written back. None without a set from the board.
    int UnwrittenEdits() const;
    void MarkUnwrittenEdits();
    // The line under the pages that says how the last Read or Write went.
    void ShowResult(const QString& text, bool ok);
    bool CheckFunctionDependencies(); // false: cancelled

    qh::ParamRecord& Record() { return exchange.Record(); }
    ValueCombo* ValueControl(const char* name) const;

    // The board side: requests, answer, read watch, writes.
    qh::ParamExchange exchange;
    // Before a file is loaded over a set from the board: the compare view. True with the
    // values to take in merged; empty: the editor's own dialog.
    std::function<bool(const qh::ParamRecord& shown, const qh::ParamRecord& file, qh::ParamRecord& merged)>
        compareView;
    // "/no_qh": the pages are shown without a board, for working on files.
    bool pagesWithoutBoard = false;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Controls; tests find them by their object names.
    QTabWidget* pages;
    QLabel* noDataLabel;
    QLineEdit* nameField;
    CheckGroup* globalConfigGroup;
    QSpinBox* pitchChannel;
    QSpinBox* rollChannel;
    QSpinBox* throttleChannel;
    QSpinBox* yawChannel;
    std::array<QSpinBox*, 4> potChannels{};
    ChannelBars* rxChannels;
    ArrowToggle* loopUp;
    ArrowToggle* loopDown;
    ArrowToggle* loopLeft;
    ArrowToggle* loopRight;
    QCheckBox* servoPitchInvertCheck;
    QSpinBox* setField;
    QPushButton* readButton;
    QPushButton* writeButton;
    QPushButton* loadButton;
    QPushButton* saveButton;
    QPushButton* okButton;
    // The 43 value controls in record order: entry k edits byte 9 + k.
    std::vector<ValueCombo*> valueControls;

    void BuildPages();
    QWidget* BuildValuePage(const char* page);
    std::array<QSpinBox*, 8> ChannelFields() const;
    void ReadForm(qh::ParamRecord& r, bool complain) const;
    void WatchEdits();
    void CheckWrittenSet();

    QLabel* resultLabel;
    QLabel* unwrittenLabel;
    // The form's values when it last showed the board's set; valid while boardShown.
    qh::ParamRecord fromBoard;
    bool boardShown = false;
    bool fillingForm = false;
    // A write is read back to be checked: its set (0: none) and what went out.
    int verifyingSet = 0;
    qh::ParamRecord written;
};
