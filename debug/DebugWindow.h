#pragma once
#include "debug/DebugSession.h"
#include "link/Protocol.h"
#include "link/ReceiveDispatch.h"

#include <QDialog>
#include <array>
#include <functional>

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
class ActivityIndicator;
class LedMatrix;
class ScopeView;
namespace qh {
class BoardSession;
}

// The debug window: the tool's working window for a connected board. It shows the
// 32 channels, the board's display with its keys and the version check, and runs
// the poll cycle (PollSchedule) that drives the link.
class DebugWindow : public QDialog, public qh::DebugReceiver {
    Q_OBJECT
public:
    static constexpr uint32_t AnalogCount = qh::proto::ChannelCount;

    explicit DebugWindow(qh::BoardSession& board);
    ~DebugWindow() override;

    // DebugReceiver
    bool Recording() const override;
    void ScopeStep(const qh::Payload& p) override;
    void ReceiveDebugData(const qh::Payload& p) override;
    void ReceiveAnalogLabel(uint8_t index, const qh::Payload& p) override;
    void ReceiveDisplayLine(uint8_t line, const qh::Payload& p) override;
    void ReceiveSyncReply() override;
    void ReceiveVersion(const qh::Payload& p) override;
    void ReceiveRunState(const qh::Payload& p) override;
    void ResetNoDataTicks() override { debugSession.ResetNoDataTicks(); }

    // Entry points
    void PrepareShow();
    void FirstPaint();
    void ToggleLabelPage();
    void RefreshNameLabels();
    void ShowNoConnection();
    void PollTick();
    void DisplayKeyPressed(int tag);
    void DisplayKeyReleased(int tag);
    void AllMotorsSliderChanged();
    // Emergency stop: all four motor values 0 and the motor test unticked; the next poll
    // sends the zeros. forgetConfirmation: the safety question is asked again (a new
    // connection, the board lost, the window left).
    void StopMotors(bool forgetConfirmation = false);
    void MotorTestToggled(bool on);
    void PrepareClose();
    void FinishClose();
    void DeviceAddressChanged();
    void Reconnected(); // the lost port is open again
    void BackToTerminal();
    void ExitProgram();
    void OpenParameterEditor();

    // The device address: persisted, no control in this window.
    void SetDeviceAddress(int address); // the board session's; a change restarts the poll

    void SaveSettings();
    void RestoreSettings();

    // The board side: poll cycle, stored inputs, link state.
    qh::DebugSession debugSession;
    const qh::PollState& LinkState() const { return debugSession.poll.state; }
    bool keepMainWindow = false;

    // Channel model
    bool firstPaintPending = true;
    bool seriesReady = false;
    uint8_t labelPage = 0;
    uint32_t activityIndex = 0;
    std::array<QLabel*, AnalogCount> nameLabels{};
    std::array<QLabel*, AnalogCount> valueLabels{};

    // Controls
    QTimer* pollTimer;
    ScopeView* scope;
    QWidget* bottomPanel;
    QGroupBox* channelGroup;
    QWidget* rowsPanel;
    QLabel* rowsCaption;
    QGroupBox* rxGroup;
    ActivityIndicator* activityIndicator;
    QFrame* displayPanel;
    std::array<LedMatrix*, 4> displayLines{};
    std::array<QPushButton*, 4> displayKeys{};
    QGroupBox* scopeGroup;
    QPushButton* startButton;
    QPushButton* stopButton;
    QSpinBox* pointsField;
    QRadioButton* analogRadio;
    QRadioButton* digitalRadio;
    QTabWidget* pages;
    QWidget* intervalsPage;
    QWidget* scopePage;
    QWidget* motorTestPage;
    QWidget* controlPage;
    QSpinBox* debugIntervalField;
    QSpinBox* displayIntervalField;
    QCheckBox* motorTestCheck;
    QSlider* frontMotorSlider;
    QSlider* rearMotorSlider;
    QSlider* leftMotorSlider;
    QSlider* rightMotorSlider;
    QSlider* allMotorsSlider;
    std::array<QSpinBox*, 5> motorFields{}; // beside the sliders, in the same order
    QPushButton* motorStopButton;
    std::array<QSlider*, 4> controlSliders{}; // An0..An3
    std::array<QSpinBox*, 4> controlFields{}; // An4..An7
    QGroupBox* versionGroup;
    QLabel* versionLabel;
    QLabel* linkLabel;
    QPushButton* terminalButton;
    QPushButton* exitButton;
    QPushButton* exportCsvButton;
    QPushButton* loadCsvButton;
    QGroupBox* editorGroup;
    QPushButton* editorButton;

    qh::PollInputs CurrentInputs() const;
    void SetDisplayLines(const std::array<QString, 4>& lines);

    // What the window needs of the program's other windows; start-up wires them.
    std::function<bool()> editorVisible; // the parameter editor is shown (display request)
    std::function<void()> showParameterEditor;
    std::function<void()> closeProgram;      // leaving the window ends the program
    std::function<QString()> programCaption; // the main window's caption
    std::function<bool()> closePortOnLeave;  // the main window's setting

public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildLayout();
    QWidget* BuildPanel();
    void Send(const qh::OutFrame& f);
    void MakeRowLabels();
    void BindStoredInputs();
    void SendPendingMotorStop();
    qh::BoardSession& board;
    bool closing = false;
    bool positioned = false;
    // The safety question was answered Yes on this connection.
    bool motorTestConfirmed = false;
    bool askingMotorSafety = false;
    bool motorStopPending = false;
    quint64 connectionSerial = 0; // counts connection changes, to drop a Yes that came too late
};
