#pragma once
#include "debug/BoardModel.h"
#include "debug/DebugSession.h"
#include "debug/MotorTest.h"
#include "link/Protocol.h"
#include "link/ReceiveDispatch.h"

#include <QColor>
#include <QDialog>
#include <array>
#include <functional>
#include <optional>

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
class QLayout;
class QVBoxLayout;
class ActivityIndicator;
class LedMatrix;
class LineRecordControls;
class ScopeView;
namespace qh {
class BoardSession;
}

// The debug window: the tool's working window for a connected board. It shows the
// 32 channels, the board's display with its keys and the version check, and runs
// the poll cycle (PollSchedule) that drives the link.
class DebugWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t AnalogCount = qh::proto::ChannelCount;

    explicit DebugWindow(qh::BoardSession& board);
    ~DebugWindow() override;

    // What the board told us: the receive dispatch feeds it, the window draws it.
    qh::BoardModel& Model() { return model; }
    const qh::BoardModel& Model() const { return model; }

    // Entry points
    void FirstPaint();
    void ToggleLabelPage();
    void PollTick();
    // Emergency stop: all four motor values 0 and the motor test unticked; the next poll
    // sends the zeros. forgetConfirmation: the safety question is asked again (a new
    // connection, the board lost, the window left).
    void StopMotors(bool forgetConfirmation = false);
    void PrepareClose();

    // The device address: persisted, no control in this window.
    void SetDeviceAddress(int address); // the board session's; a change restarts the poll

    void SaveSettings();
    void RestoreSettings();

    // Fed from a recording (DebugWindowReplay.cpp): bar shown above the panel, the caption
    // says what is replayed, and nothing that would act on a board is offered.
    void ShowAsReplay(QWidget* bar, const QString& caption);
    bool Replaying() const { return replaying; }
    // A replay's pause: the poll, and with it the watchdog, rests meanwhile.
    void PausePoll(bool paused);
    // A replay's interval fields: the recording program's (none: as they are).
    void ShowRecordedIntervals(std::optional<int> debugMs, std::optional<int> displayMs);
    // A replay moved back: what it shows is fed again from the start.
    void ReplayRestarted();

    // The board side's link state: poll cycle, watchdog, version and labels.
    const qh::PollState& LinkState() const { return debugSession.poll.state; }
    // "V1.05" once the board has told it; empty before.
    QString BoardVersionText() const {
        return LinkState().versionKnown ? debugSession.BoardVersion().Text() : QString();
    }

    // What the window needs of the program's other windows; start-up wires them.
    std::function<bool()> editorVisible; // the parameter editor is shown (display request)
    std::function<void()> showParameterEditor;
    std::function<void()> closeProgram;                     // leaving the window ends the program
    std::function<QString()> programCaption;                // the main window's caption
    std::function<bool()> closePortOnLeave;                 // the main window's setting
    std::function<void(const QString& path)> openRecording; // Abspielen...: a recording to replay
    // Told, as the window closes, the board's version (empty: not known) and whether it answered.
    std::function<void(const QString& version, bool answering)> boardStateOnLeave;

public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The layout, one part of the bottom panel each, left to right.
    void BuildLayout();
    QWidget* BuildPanel();
    QWidget* BuildChannelGroup(QWidget* panel);
    QLayout* BuildReceiveColumn(QWidget* panel);
    QWidget* BuildDisplayPanel(QWidget* panel);
    QWidget* BuildScopeGroup(QWidget* panel);
    QWidget* BuildPages(QWidget* panel);
    QWidget* BuildIntervalsPage();
    QWidget* BuildScopePage();
    QWidget* BuildMeasurePage();
    QWidget* BuildMotorTestPage();
    QWidget* BuildControlPage();
    QWidget* BuildInfoColumn(QWidget* panel);
    void FitMinimumToScreen();
    void BindScope();

    void PrepareShow();
    void RefreshNameLabels();
    void BindModel();
    void ShowValues(const qh::BoardModel::Values& values);
    void ShowName(int channel);
    void ShowDisplayLine(int line);
    void ShowVersion(bool compatible);
    void LinkChanged(qh::BoardModel::Link link);
    void DisplayKeyPressed(int tag);
    void DisplayKeyReleased(int tag);
    void AllMotorsSliderChanged();
    void MotorTestToggled(bool on);
    void FinishClose();
    void DeviceAddressChanged();
    void Reconnected(); // the lost port is open again
    void BackToTerminal();
    void ExitProgram();
    void OpenParameterEditor();
    qh::PollInputs CurrentInputs() const;
    void SetDisplayLines(const std::array<QString, 4>& lines);
    void Send(const qh::OutFrame& f);
    void MakeRowLabels();
    void BindStoredInputs();
    void SendPendingMotorStop();
    // The link as the window shows it: the values live, paused by the motor test, or stale.
    enum class LinkShown { None, Live, MotorTest, Lost };
    void ShowLinkState();
    LinkShown linkShown = LinkShown::None;
    // Rows of channels shown at once (a page), and the colour of their names.
    static constexpr int RowsShown = 16;
    static constexpr QRgb NameRgb = 0xC0C0C0;

    qh::BoardSession& board;
    // The board side: what it told us, the poll cycle, the stored inputs.
    qh::BoardModel model;
    qh::DebugSession& debugSession = model.session;
    bool keepMainWindow = false;
    bool closing = false;
    bool replaying = false;
    bool positioned = false;
    // The propeller question and the stop owed to the board.
    MotorTestConsent motorConsent;

    // Channel rows
    bool firstPaintPending = true;
    bool seriesReady = false;
    uint8_t labelPage = 0;
    uint32_t activityIndex = 0;
    std::array<QLabel*, AnalogCount> nameLabels{};
    std::array<QLabel*, AnalogCount> valueLabels{};

    // Controls
    QTimer* pollTimer;
    ScopeView* scope = nullptr;
    QWidget* content = nullptr; // in the scroll area: the chart above the bottom panel
    QWidget* bottomPanel = nullptr;
    QGroupBox* channelGroup = nullptr;
    QWidget* rowsPanel = nullptr;
    QLabel* rowsCaption = nullptr;
    QGroupBox* rxGroup = nullptr;
    ActivityIndicator* activityIndicator = nullptr;
    QLabel* linkStateLabel = nullptr;
    QLabel* motorPauseNote = nullptr;
    QFrame* displayPanel = nullptr;
    std::array<LedMatrix*, 4> displayLines{};
    std::array<QPushButton*, 4> displayKeys{};
    // The scope's controls; what else records or replays belongs beside them.
    QGroupBox* scopeGroup = nullptr;
    QVBoxLayout* scopeControls = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QSpinBox* pointsField = nullptr;
    QRadioButton* analogRadio = nullptr;
    QRadioButton* digitalRadio = nullptr;
    QTabWidget* pages = nullptr;
    QWidget* intervalsPage = nullptr;
    QWidget* scopePage = nullptr;
    QWidget* motorTestPage = nullptr;
    QWidget* controlPage = nullptr;
    QSpinBox* debugIntervalField = nullptr;
    QSpinBox* displayIntervalField = nullptr;
    QCheckBox* motorTestCheck = nullptr;
    QSlider* frontMotorSlider = nullptr;
    QSlider* rearMotorSlider = nullptr;
    QSlider* leftMotorSlider = nullptr;
    QSlider* rightMotorSlider = nullptr;
    QSlider* allMotorsSlider = nullptr;
    std::array<QSpinBox*, 5> motorFields{}; // beside the sliders, in the same order
    QPushButton* motorStopButton = nullptr;
    std::array<QSlider*, 4> controlSliders{}; // An0..An3
    std::array<QSpinBox*, 4> controlFields{}; // An4..An7
    QGroupBox* versionGroup = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* linkLabel = nullptr;
    QPushButton* terminalButton = nullptr;
    QPushButton* exitButton = nullptr;
    QPushButton* exportCsvButton = nullptr;
    QPushButton* loadCsvButton = nullptr;
    LineRecordControls* lineRecord = nullptr; // the line recorded or replayed, beside the CSV buttons
    QGroupBox* editorGroup = nullptr;
    QPushButton* editorButton = nullptr;
};
