/*
 * Joins a poll schedule, the Qt controls and the receive callbacks of qh::DebugReceiver in one
 * dialog. Payloads come in through the overridden Receive methods, and the handlers declared under
 * "Entry points" take the user's actions. The counters and latches of the poll cycle live in
 * Poll.state; the dialog reaches them through reference members, so both names show the same
 * value. Those references and the control pointers are public, so code outside the class can read
 * and change the state the callbacks work on.
 */
#pragma once
#include "debug/PollSchedule.h"
#include "link/ReceiveDispatch.h"

#include <QDialog>
#include <array>
#include <functional>

// Forward declarations are enough here because the header only holds pointers to these classes;
// code that uses a control has to include its header.
class QTimer;
class QLabel;
class QGroupBox;
class QFrame;
class QPushButton;
class QSpinBox;
class QSlider;
class QCheckBox;
class QRadioButton;
class QTabWidget;
class QWidget;
class LedMatrix;
class TScope;

// The debug window: the tool's working window for a connected board. It shows the
// 32 channels, the board's display with its keys and the version check, and runs
// the poll cycle (PollSchedule) that drives the link.
class TFDebug : public QDialog, public qh::DebugReceiver {
    Q_OBJECT
public:
    // Sizes NameLabels and ValueLabels, so valid indexes run from 0 to 31, although the uint8_t
    // index of ReceiveAnalogLabel can hold up to 255.
    static constexpr uint32_t AnalogCount = 32;

    TFDebug();
    ~TFDebug() override;

    // DebugReceiver
    bool Recording() const override;
    void ScopeStep(const qh::Payload& p) override;
    void ReceiveDebugData(const qh::Payload& p) override;
    void ReceiveAnalogLabel(uint8_t index, const qh::Payload& p) override;
    // LCD_Zeile has four entries, so only the line numbers 0 to 3 can select one.
    void ReceiveDisplayLine(uint8_t line, const qh::Payload& p) override;
    void ReceiveSyncReply() override;
    void ReceiveVersion(const qh::Payload& p) override;
    void ReceiveRunState(const qh::Payload& p) override;
    // Writes through the reference and so clears the counter inside Poll.state.
    void ResetNoDataTicks() override { NoDataTicks = 0; }

    // Entry points
    void FormShow();
    void FormPaint();
    void GroupBox3Click();
    void RefreshNameLabels();
    void ShowNoConnection();
    void RxSwitch17Click();
    void BSyncClick();
    void BTaste1MouseDown(int tag);
    void BTaste1MouseUp(int tag);
    void Slider_ALLEChange();
    void FormCloseQuery();
    void FormClose();
    void SEAdresseChange();
    void BitBtn4Click();
    void BitBtn5Click();
    void QH_WriteParamClick();

    // Device address and bus device count: persisted, no control in this window.
    int SEAdresse() const { return seAdresse; }
    void SetSEAdresse(int address); // runs SEAdresseChange when it changes
    int SEAnzahlSPS() const { return seAnzahlSPS; }
    void SetSEAnzahlSPS(int count);

    void SaveSettings();
    void RestoreSettings();

    // Poll state (the core's, under the window's names)
    qh::PollSchedule Poll;
    // The references bind in declaration order, so Poll must stay declared above them.
    uint32_t& TickCount = Poll.state.TickCount;
    uint32_t& ScanAddress = Poll.state.ScanAddress;
    std::array<bool, 4>& KeyLatch = Poll.state.KeyLatch;
    bool& DebugOutActive = Poll.state.DebugOutActive;
    bool& VersionKnown = Poll.state.VersionKnown;
    bool& LabelRequestPending = Poll.state.LabelRequestPending;
    uint8_t& LabelRequestIndex = Poll.state.LabelRequestIndex;
    uint32_t& NoDataTicks = Poll.state.NoDataTicks;
    // Held by the dialog itself; unlike the names above it is no alias into Poll.state.
    bool KeepMainWindow = false;

    // Channel model
    bool FirstPaint = true;
    bool SeriesReady = false;
    uint8_t LabelPage = 0;
    uint32_t ActivityIndex = 0;
    std::array<QLabel*, AnalogCount> NameLabels{};
    std::array<QLabel*, AnalogCount> ValueLabels{};

    // Controls
    QTimer* Timer1;
    TScope* Scope;
    QWidget* Panel1;
    QGroupBox* GroupBox3;
    QWidget* RowsPanel;
    QLabel* RowsCaption;
    QGroupBox* RxD;
    QLabel* LRxDaten;
    QFrame* PDisplay;
    std::array<LedMatrix*, 4> LCD_Zeile{};
    std::array<QPushButton*, 4> BTaste{};
    QGroupBox* GroupBox2;
    QPushButton* BStart;
    QPushButton* BStop;
    QSpinBox* SEAnzahlPunkte;
    QRadioButton* RBAnalog;
    QRadioButton* RBDigital;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet4;
    QWidget* TabSheet10;
    QWidget* Control;
    QSpinBox* REDebugIntervall;
    QSpinBox* RERemoteDisplayIntervall;
    QCheckBox* ChkMotorTest;
    QSlider* Slider_Vorne;
    QSlider* Slider_Hinten;
    QSlider* Slider_Links;
    QSlider* Slider_Rechts;
    QSlider* Slider_ALLE;
    std::array<QSlider*, 4> An03{};  // An0..An3
    // The index is the number in the name less 4: An6 is An47[2].
    std::array<QSpinBox*, 4> An47{}; // An4..An7
    QGroupBox* GroupBox4;
    QLabel* LVersion;
    QLabel* LinkLabel;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    QPushButton* BExportCSV;
    QPushButton* BLoadCSV;
    QGroupBox* GroupBox6;
    QPushButton* QH_WriteParam;

    qh::PollInputs CurrentInputs() const;
    void SetDisplayLines(const std::array<QString, 4>& lines);

    // The parameter editor's visibility, for the display request; tests may replace it.
    std::function<bool()> editorVisible;

public slots:
    // QDialog's accept() and reject() both end here, and Escape arrives through reject().
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Sees only events of objects on which this dialog was installed as a filter; returning true
    // keeps the event from its target.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildLayout();
    QWidget* BuildPanel();
    void Send(const qh::OutFrame& f);
    void MakeRowLabels();
    bool closing = false;
    bool positioned = false;
    int seAdresse = 0;
    int seAnzahlSPS = 1;
};
