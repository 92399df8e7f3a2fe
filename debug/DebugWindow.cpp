#include "debug/DebugWindow.h"

#include "base/AvailableScreens.h"
#include "base/Dialogs.h"
#include "base/ProgramInfo.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "base/ui/CompactTabs.h"
#include "base/ui/ScreenFit.h"
#include "debug/ActivityIndicator.h"
#include "debug/ChannelModel.h"
#include "debug/LedMatrix.h"
#include "debug/LineRecordControls.h"
#include "debug/MotorTest.h"
#include "debug/ScopeView.h"
#include "debug/ValueLabel.h"
#include "link/BoardSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace qh;

namespace {
const QString Debug = QStringLiteral("Debug");
// Settings keys: the names stored files already hold.
const QString PointsKey = QStringLiteral("SEAnzahlPunkte_Value");
const QString AnalogKey = QStringLiteral("RBAnalog_Checked");
const QString LeftKey = QStringLiteral("FDebug_Left");
const QString TopKey = QStringLiteral("FDebug_Top");
const QString WidthKey = QStringLiteral("FDebug_Width");
const QString HeightKey = QStringLiteral("FDebug_Height");
const QColor StaleValueColour(0x70, 0x70, 0x70);
constexpr int CloseWaitMs = 100;
constexpr int EditorWaitMs = 50;
constexpr uint32_t DefaultActiveSeries = 65535;
const char* const MotorSafetyQuestion = QT_TRANSLATE_NOOP(
    "DebugWindow", "Propeller entfernt? Die Motoren laufen mit den eingestellten Werten an.");

} // namespace

DebugWindow::DebugWindow(qh::BoardSession& board)
    : QDialog(nullptr), board(board), model([this](const OutFrame& f) { Send(f); }),
      pollTimer(model.PollTimer()) {
    setObjectName(QStringLiteral("DebugWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // The model's poll is the window's: its timer is found among the window's children.
    model.setParent(this);
    model.SetPollSource(&board.Link(), [this] { return CurrentInputs(); });
    model.beforeCycle = [this] { SendPendingMotorStop(); };
    connect(&model, &BoardModel::Polled, this, &DebugWindow::ShowLinkState);

    BuildLayout();
    BindScope();
    BindStoredInputs();
    BindModel();

    // Construction: analog source, first page, no address control, defaults before the stored values.
    analogRadio->setChecked(true);
    pages->setCurrentWidget(intervalsPage);
    versionGroup->show();
    editorGroup->show();
    setWindowTitle(QStringLiteral("Quendelhorn Tool"));
    RestoreSettings();
    connect(&board, &BoardSession::DeviceAddressChanged, this, [this](int address) {
        // Another device on the bus is another board: the motor test stops where it ran,
        // its zeros to the old address, and is asked for again.
        if (address != debugSession.DeviceAddress() && motorTestCheck->isChecked()) {
            StopMotors(true);
            SendPendingMotorStop();
        }
        if (debugSession.SetDeviceAddress(address)) DeviceAddressChanged();
    });
    // A port closed, lost, changed or opened again never carries a running motor test over.
    connect(&board.Link(), &SerialLink::OpenChanged, this, [this] { StopMotors(true); });
    connect(&board.Link(), &SerialLink::Reconnected, this, &DebugWindow::Reconnected);
    qApp->installEventFilter(new MotorStopKeys(
        this, [this] { return motorTestCheck->isChecked(); }, [this] { StopMotors(); }));
    // The parameter editor pauses the poll around its exchanges.
    // The poll resumes only where it ran: a closed window does not start polling.
    connect(&board, &BoardSession::PollPauseChanged, this, [this](bool paused) {
        if (paused)
            pollTimer->stop();
        else if (isVisible() && !closing)
            pollTimer->start();
    });
}

DebugWindow::~DebugWindow() = default;

void DebugWindow::BindScope() {
    scope->onTitlesChanged = [this] { RefreshNameLabels(); };
    scope->onRequestLabels = [this] { debugSession.poll.RequestLabels(); };
    scope->onCaption = [this](const QString& t) { setWindowTitle(t); };
    scope->onStartCaption = [this](const QString& t) { startButton->setText(t); };
    scope->onFullScreen = [this](bool fullChart) { bottomPanel->setVisible(!fullChart); };
    connect(startButton, &QPushButton::clicked, this, [this] { scope->StartRecording(); });
    connect(stopButton, &QPushButton::clicked, this, [this] { scope->StopRecording(); });
    connect(pointsField, &QSpinBox::valueChanged, this, [this](int p) { scope->SetPointCount(p); });
    for (QSpinBox* a : controlFields)
        connect(a, &QSpinBox::valueChanged, this,
                [this](int) { scope->SetPointCount(pointsField->value()); });
    connect(exportCsvButton, &QPushButton::clicked, this, [this] { scope->ExportCsv(); });
    connect(loadCsvButton, &QPushButton::clicked, this, [this] { scope->LoadCsv(); });
}

// ---------------------------------------------------------------------------------
// Settings of subkey "Debug"

// The fields edit the debugSession's stored inputs; the debugSession keeps them for the poll
// cycle and the settings.
void DebugWindow::BindStoredInputs() {
    connect(debugIntervalField, &QSpinBox::valueChanged, this,
            [this](int v) { debugSession.SetDebugIntervalMs(v); });
    connect(displayIntervalField, &QSpinBox::valueChanged, this,
            [this](int v) { debugSession.SetDisplayIntervalMs(v); });
    for (int i = 0; i < DebugSession::AnalogFieldCount; ++i)
        connect(controlFields[size_t(i)], &QSpinBox::valueChanged, this,
                [this, i](int v) { debugSession.SetAnalogField(i, v); });
}

void DebugWindow::RestoreSettings() {
    SettingsStore& s = Settings();
    pointsField->setValue(s.Int(Debug, PointsKey, pointsField->value()));
    debugSession.Restore(s);
    debugIntervalField->setValue(debugSession.DebugIntervalMs());
    displayIntervalField->setValue(debugSession.DisplayIntervalMs());
    const bool analog = s.Bool(Debug, AnalogKey, analogRadio->isChecked());
    (analog ? analogRadio : digitalRadio)->setChecked(true);
    for (int i = 0; i < DebugSession::AnalogFieldCount; ++i)
        controlFields[size_t(i)]->setValue(debugSession.AnalogField(i));
    // The stored address is the board session's; restoring is no change of address.
    const QSignalBlocker quiet(&board);
    board.SetDeviceAddress(debugSession.DeviceAddress());
}

void DebugWindow::SaveSettings() {
    // A replay shows what a recording says; the live window's settings stay as they were.
    if (replaying) return;
    SettingsStore& s = Settings();
    s.SetInt(Debug, PointsKey, pointsField->value());
    debugSession.Save(s);
    s.SetBool(Debug, AnalogKey, analogRadio->isChecked());
    const QPoint corner = qh::WindowFrameCorner(this);
    s.SetInt(Debug, LeftKey, corner.x());
    s.SetInt(Debug, TopKey, corner.y());
    s.SetInt(Debug, WidthKey, width());
    s.SetInt(Debug, HeightKey, height());
    s.Sync();
}

void DebugWindow::SetDeviceAddress(int address) {
    // The board session holds the address for every window; the poll follows its signal.
    board.SetDeviceAddress(address);
}

// ---------------------------------------------------------------------------------
// Show and paint

void DebugWindow::showEvent(QShowEvent* e) {
    // Restoring a minimised window is no new show: the poll and the display carry on.
    if (e->spontaneous()) {
        QDialog::showEvent(e);
        return;
    }
    FitMinimumToScreen();
    if (!positioned) {
        positioned = true;
        SettingsStore& s = Settings();
        const int w = s.Int(Debug, WidthKey, width());
        const int h = s.Int(Debug, HeightKey, height());
        // Stored values may be anything (an edited file, a removed monitor): a window
        // far larger than the screen cannot even be painted.
        const bool placed = s.Contains(Debug, LeftKey) && s.Contains(Debug, TopKey);
        const QPoint at = placed ? QPoint(s.Int(Debug, LeftKey, x()), s.Int(Debug, TopKey, y())) : pos();
        const QRect fitted = FitToAvailableScreens(at, QSize(qMax(w, minimumWidth()), qMax(h, 400)));
        resize(fitted.size());
        // Each later show brings it back onto its screen, frame included.
        qh::FitWindowToScreen(this, size());
        // The stored place is the frame's corner (x(), y()), so it goes back there.
        if (placed)
            qh::PlaceWindowFrame(this, fitted.topLeft());
        else if (const QScreen* screen = QApplication::primaryScreen())
            qh::PlaceWindowFrame(this, screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(e);
    closing = false;
    PrepareShow();
}

void DebugWindow::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    FirstPaint();
}

void DebugWindow::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) FirstPaint();
}

void DebugWindow::PrepareShow() {
    FirstPaint();
    pollTimer->start();
    keepMainWindow = false;
    debugSession.poll.RequestLabels();
    SetDisplayLines(channels::StartLines());
}

void DebugWindow::MakeRowLabels() {
    const int top = rowsCaption->y();
    const int rowHeight = rowsCaption->sizeHint().height();
    const int panelWidth = rowsPanel->width();
    for (int c = 0; c < int(AnalogCount); ++c) {
        // Plain text: what the board sends is shown as it is, never read as markup.
        auto* value = new ValueLabel(QStringLiteral("??"), rowsPanel);
        value->setTextFormat(Qt::PlainText);
        value->setFont(rowsCaption->font());
        // A fixed size: a new value then repaints the label without asking its parent
        // for a new layout.
        value->setFixedSize(95, rowHeight);
        value->move(panelWidth - 100, top + c * rowHeight + 2);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Opaque on the panel's dark background: a new value repaints the label alone,
        // not the panel beneath it.
        value->setAutoFillBackground(true);
        value->setObjectName(QStringLiteral("valueLabel%1").arg(c));
        value->installEventFilter(this);
        QPalette vp = value->palette();
        vp.setColor(QPalette::WindowText, scope->SeriesColour(c));
        value->setPalette(vp);
        value->setVisible(c < RowsShown);
        valueLabels[size_t(c)] = value;

        auto* name = new QLabel(scope->Title(c), rowsPanel);
        name->setTextFormat(Qt::PlainText);
        name->setFont(rowsCaption->font());
        name->setGeometry(5, top + c * rowHeight + 2, panelWidth - 5 - 100, rowHeight);
        name->setObjectName(QStringLiteral("nameLabel%1").arg(c));
        name->installEventFilter(this);
        QPalette np = name->palette();
        np.setColor(QPalette::WindowText, QColor(NameRgb));
        name->setPalette(np);
        name->setVisible(c < RowsShown);
        nameLabels[size_t(c)] = name;
    }
}

void DebugWindow::FirstPaint() {
    if (firstPaintPending) {
        firstPaintPending = false;
        const int mask = Settings().Int(Debug, QStringLiteral("ActiveSeries"), int(DefaultActiveSeries));
        scope->BuildSeries(uint32_t(mask));
        MakeRowLabels();
        linkShown = LinkShown::None; // the new rows take the link's colours
        ShowLinkState();
        scope->ReattachListBox();
        board.Link().SetTerminalConnected(true);
        seriesReady = true;
    }
    if (programCaption) {
        const QString caption = programCaption();
        if (versionLabel->text() != caption) versionLabel->setText(caption);
        if (windowTitle() != caption) setWindowTitle(caption);
    }
}

void DebugWindow::SetDisplayLines(const std::array<QString, 4>& lines) {
    model.ShowLines(lines);
}

// Only the widgets the window installed itself on: the motor sliders, the rows, the link.
bool DebugWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (watched == linkLabel && plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
            return focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        if (watched == channelGroup && key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            ToggleLabelPage();
            return true;
        }
        return false;
    }
    if (watched == linkLabel) return false;
    if (e->type() == QEvent::Wheel) {
        // A motor slider moves by one per wheel notch (the system would move three).
        if (auto* slider = qobject_cast<QSlider*>(watched)) {
            const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
            const int steps = delta / 120 != 0 ? delta / 120 : (delta > 0) - (delta < 0);
            slider->setValue(slider->value() + steps);
            return true;
        }
        return false;
    }
    if (e->type() == QEvent::MouseButtonPress && qobject_cast<QLabel*>(watched) &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        ToggleLabelPage();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------
// Received frames

void DebugWindow::BindModel() {
    connect(&model, &BoardModel::DataReceived, this, &DebugWindow::ShowValues);
    connect(&model, &BoardModel::NameChanged, this, &DebugWindow::ShowName);
    connect(&model, &BoardModel::DisplayChanged, this, &DebugWindow::ShowDisplayLine);
    connect(&model, &BoardModel::VersionReceived, this, &DebugWindow::ShowVersion);
    connect(&model, &BoardModel::LinkChanged, this, &DebugWindow::LinkChanged);
    connect(&model, &BoardModel::MotorsMustStop, this, [this] { StopMotors(true); });
    connect(&board.Link(), &SerialLink::PortLost, &model, [this] { model.PortLost(); });
    connect(&board.Link(), &SerialLink::WriteFailed, &model, [this] { model.PortLost(); });
    // The box waits until the read that brought the frame has returned.
    connect(
        &model, &BoardModel::BadLabelIndex, this,
        [](int index) {
            TheDialogs().Message(tr("FEHLER"), tr("Titel-Index: %1").arg(index), MsgIcon::Error);
        },
        Qt::QueuedConnection);
}

void DebugWindow::ShowValues(const BoardModel::Values& values) {
    if (scope->Recording()) scope->ScopeStep();
    if (!seriesReady) return;
    for (int c = 0; c < int(AnalogCount); ++c) {
        const int row = labelPage == 0 ? c : c - RowsShown;
        if (row >= 0 && row < RowsShown)
            valueLabels[size_t(row)]->setText(QString::number(values[size_t(c)]));
    }
    if (scope->Recording() && analogRadio->isChecked()) scope->AppendSample(values);
    activityIndicator->SetText(channels::ActivityCharacter(activityIndex));
    ++activityIndex;
}

void DebugWindow::ShowName(int channel) {
    if (!seriesReady) return; // before the first paint there is no series to name
    scope->SetTitle(channel, model.ChannelNames()[size_t(channel)]);
    RefreshNameLabels();
    if (channel + 1 == int(AnalogCount)) scope->ReattachListBox();
}

void DebugWindow::ShowDisplayLine(int line) {
    for (int i = 0; i < channels::DisplayLines; ++i)
        if (line < 0 || line == i) displayLines[size_t(i)]->SetText(model.Display()[size_t(i)]);
}

void DebugWindow::ShowVersion(bool compatible) {
    lineRecord->NoteBoardVersion(model.BoardVersion().Text());
    if (compatible) {
        editorButton->setEnabled(true);
    } else {
        pollTimer->stop();
        editorButton->setEnabled(false);
        TheDialogs().Message(tr("WARNUNG"), model.BoardVersion().Incompatible(), MsgIcon::Error);
    }
}

// A board that falls silent leaves a running motor test alone: while it runs only 't'
// frames go out, which a board need not answer. Only the port's loss stops the motors
// (OpenChanged), and the keys and STOP do.
void DebugWindow::LinkChanged(BoardModel::Link link) {
    displayPanel->setEnabled(link == BoardModel::Link::Connected);
    ShowLinkState();
}

void DebugWindow::ToggleLabelPage() {
    labelPage = labelPage == 0 ? 1 : 0;
    RefreshNameLabels();
}

void DebugWindow::RefreshNameLabels() {
    if (!seriesReady && nameLabels[0] == nullptr) return;
    const int s = RowsShown * labelPage;
    for (int i = s; i < scope->SeriesCount(); ++i)
        if (QLabel* l = nameLabels[size_t(i - s)]) l->setText(scope->Title(i));
}

// ---------------------------------------------------------------------------------
// Sending

void DebugWindow::Send(const OutFrame& f) {
    board.Send(f.letter, f.address, f.length, std::span<const uint8_t>(f.payload));
}

PollInputs DebugWindow::CurrentInputs() const {
    PollInputs in = debugSession.StoredInputs();
    in.motorTest = motorTestCheck->isChecked();
    const QSlider* motor[] = {frontMotorSlider, rearMotorSlider, leftMotorSlider, rightMotorSlider};
    for (size_t i = 0; i < 4; ++i)
        in.motor[i] = uint8_t(motor[i]->value());
    for (size_t i = 0; i < 4; ++i)
        in.analog[i] = controlSliders[i]->value();
    in.editorVisible = editorVisible && editorVisible();
    return in;
}

void DebugWindow::PollTick() {
    model.PollOnce();
}

void DebugWindow::ShowLinkState() {
    const LinkShown now = motorTestCheck->isChecked()  ? LinkShown::MotorTest
                          : LinkState().debugOutActive ? LinkShown::Live
                                                       : LinkShown::Lost;
    if (now == linkShown) return;
    linkShown = now;
    switch (now) {
    case LinkShown::Live:
        // A recording's data flows, but no board is on the line.
        linkStateLabel->setText(replaying ? tr("Wiedergabe") : tr("verbunden"));
        break;
    case LinkShown::MotorTest:
        linkStateLabel->setText(tr("Motortest: Werte ruhen"));
        break;
    case LinkShown::Lost:
    case LinkShown::None:
        linkStateLabel->setText(tr("Keine Verbindung"));
        break;
    }
    motorPauseNote->setVisible(now == LinkShown::MotorTest);
    // Values that are no longer live stay on screen in grey until data flows again.
    for (int c = 0; c < int(AnalogCount); ++c) {
        QLabel* value = valueLabels[size_t(c)];
        if (!value) continue;
        QPalette p = value->palette();
        p.setColor(QPalette::WindowText, now == LinkShown::Live ? scope->SeriesColour(c) : StaleValueColour);
        value->setPalette(p);
    }
}

void DebugWindow::DisplayKeyPressed(int tag) {
    if (tag < 0 || tag > 3) return;
    debugSession.poll.state.keyLatch[size_t(tag)] = true;
    debugSession.poll.state.keyClicked[size_t(tag)] = true;
    PollTick();
}

void DebugWindow::DisplayKeyReleased(int tag) {
    if (tag < 0 || tag > 3) return;
    debugSession.poll.state.keyLatch[size_t(tag)] = false;
    PollTick();
}

void DebugWindow::MotorTestToggled(bool on) {
    if (!on || motorConsent.Confirmed()) {
        ShowLinkState();
        return;
    }
    // Unticked while the question is open, so that no poll in its event loop sends a motor value.
    {
        const QSignalBlocker quiet(motorTestCheck);
        motorTestCheck->setChecked(false);
    }
    const bool yes = motorConsent.Ask(
        [] { return TheDialogs().AskYesNo(tr("Motortest"), tr(MotorSafetyQuestion), MsgIcon::Warning); },
        [this] { return isVisible(); });
    if (!yes) return;
    {
        const QSignalBlocker quiet(motorTestCheck);
        motorTestCheck->setChecked(true);
    }
    ShowLinkState();
}

void DebugWindow::StopMotors(bool forgetConfirmation) {
    {
        const QSignalBlocker quiet(motorTestCheck);
        motorTestCheck->setChecked(false);
    }
    allMotorsSlider->setValue(0);
    for (QSlider* s : {frontMotorSlider, rearMotorSlider, leftMotorSlider, rightMotorSlider})
        s->setValue(0);
    motorConsent.Stopped(forgetConfirmation);
    ShowLinkState();
}

void DebugWindow::SendPendingMotorStop() {
    if (motorConsent.TakePendingStop(board.Link().IsOpen())) debugSession.SendMotorsOff();
}

void DebugWindow::AllMotorsSliderChanged() {
    const int v = allMotorsSlider->value();
    for (QSlider* s : {frontMotorSlider, rearMotorSlider, leftMotorSlider, rightMotorSlider})
        s->setValue(v);
}

// ---------------------------------------------------------------------------------
// Closing and the buttons

void DebugWindow::done(int r) {
    if (closing || !isVisible()) {
        QDialog::done(r);
        return;
    }
    closing = true;
    PrepareClose();
    FinishClose();
    QDialog::done(r);
}

void DebugWindow::PrepareClose() {
    if (scope->Record().StoreActiveSeries() && scope->SeriesBuilt())
        Settings().SetInt(Debug, QStringLiteral("ActiveSeries"), int(scope->ActiveMask()));
    StopMotors(true);
    motorConsent.TakePendingStop(true); // sent here
    debugSession.SendMotorsOff();
}

void DebugWindow::FinishClose() {
    if (boardStateOnLeave && !replaying) boardStateOnLeave(BoardVersionText(), LinkState().debugOutActive);
    pollTimer->stop();
    lineRecord->Stop();
    debugSession.SendIdle();
    model.FellSilent();
    TheClock().WaitMs(CloseWaitMs);
    debugSession.poll.state.versionKnown = false;
    SaveSettings();
    if (closePortOnLeave && closePortOnLeave()) board.Link().SetTerminalConnected(false);
    if (!keepMainWindow && closeProgram) closeProgram();
}

void DebugWindow::DeviceAddressChanged() {
    pollTimer->stop();
    setWindowTitle(tr("Verbinde mit Quendelhorn..."));
    SetDisplayLines(channels::ConnectingLines());
    displayPanel->setEnabled(false);
    model.Reconnect();
    ShowLinkState();
    pollTimer->start();
}

void DebugWindow::Reconnected() {
    model.LinkRestored();
    if (isVisible() && !board.PollPaused()) pollTimer->start();
}

void DebugWindow::BackToTerminal() {
    keepMainWindow = true;
    close();
}

void DebugWindow::ExitProgram() {
    close();
}

void DebugWindow::OpenParameterEditor() {
    pollTimer->stop();
    TheClock().WaitMs(EditorWaitMs);
    if (showParameterEditor) showParameterEditor();
}
