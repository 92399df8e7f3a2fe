#include "debug/DebugWindow.h"

#include "base/AvailableScreens.h"
#include "base/CompactTabs.h"
#include "base/Dialogs.h"
#include "base/ProgramInfo.h"
#include "base/ScreenFit.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "debug/ActivityIndicator.h"
#include "debug/ChannelModel.h"
#include "debug/LedMatrix.h"
#include "debug/LineRecordControls.h"
#include "debug/ScopeStatisticsPanel.h"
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
// The same subkey as DebugSession::SettingsSubkey, so the window's own keys lie beside the
// session's and must not reuse their names.
const QString Debug = QStringLiteral("Debug");
// Settings keys: the names stored files already hold.
const QString PointsKey = QStringLiteral("SEAnzahlPunkte_Value");
const QString AnalogKey = QStringLiteral("RBAnalog_Checked");
const QString LeftKey = QStringLiteral("FDebug_Left");
const QString TopKey = QStringLiteral("FDebug_Top");
const QString WidthKey = QStringLiteral("FDebug_Width");
const QString HeightKey = QStringLiteral("FDebug_Height");
constexpr int MinimumWidth = 862;
// Below this the chart's axis labels run into each other.
constexpr int ChartMinimumHeight = 200;
constexpr int StartWidth = 1100;
constexpr int StartHeight = 740;
// Half of the 32 channels. labelPage chooses which half the rows show, and channel 16 falls on row
// 0 of the second.
constexpr int RowsShown = 16;
constexpr int ChannelGroupWidth = 236;
constexpr int LinkStateWidth = 64;
const QColor StaleValueColour(0x70, 0x70, 0x70);
constexpr int CloseWaitMs = 100;
constexpr int EditorWaitMs = 50;
// The board's answers to one tick are read together at the next: a tick late by up to
// this much still finds them waiting; beyond it the link reads them as they come.
constexpr int TickLatenessMs = 20;
constexpr uint32_t DefaultActiveSeries = 65535;
constexpr int MotorPageStep = 10;
// Only marked for translation here; MotorTestToggled passes it to tr, which finds it as long as
// the context named here is the class's.
const char* const MotorSafetyQuestion = QT_TRANSLATE_NOOP(
    "DebugWindow", "Propeller entfernt? Die Motoren laufen mit den eingestellten Werten an.");
const QColor NameColour(0xC0, 0xC0, 0xC0);

// While the motor test runs, Space and Escape stop the motors wherever the focus is in
// the window: the one thing the debug window watches in the whole program, so it is
// watched on its own. Otherwise Space presses the focused control as everywhere, and
// Escape does nothing: it never leaves the window.
class MotorStopKeys : public QObject {
public:
    MotorStopKeys(QWidget* window, std::function<bool()> running, std::function<void()> stop)
        : QObject(window), window(window), running(std::move(running)), stop(std::move(stop)) {}

protected:
    // Returning true swallows the key. The application also sees key events for objects that are
    // not widgets and for other windows, a message box for instance; those pass untouched, so a
    // dialog keeps its Escape.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        const auto* widget = qobject_cast<QWidget*>(watched);
        if ((key != Qt::Key_Space && key != Qt::Key_Escape) || !widget || widget->window() != window)
            return false;
        // Releases never stop anything. The release of Escape is swallowed like its press, the
        // release of Space goes on to the focused control.
        if (e->type() == QEvent::KeyRelease) return key == Qt::Key_Escape;
        if (running()) {
            stop();
            return true;
        }
        // Without a running test Space passes, but Escape ends here: QDialog would otherwise take
        // it as reject and close the window.
        return key == Qt::Key_Escape;
    }

private:
    QWidget* window;
    std::function<bool()> running;
    std::function<void()> stop;
};

// A spin field that steps but takes no typed input.
void StepOnly(QSpinBox* box) {
    // Only the inner line edit is read-only. Setting the spin box itself read-only would block the
    // arrows and the wheel as well.
    if (auto* edit = box->findChild<QLineEdit*>()) edit->setReadOnly(true);
}

// A label naming field, for the eye and for the accessibility bus.
QLabel* Buddy(const QString& text, QWidget* field) {
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    return label;
}

// A control without a label beside it: its tooltip names it.
void NameByTip(QWidget* control, const QString& tip) {
    control->setToolTip(tip);
    control->setAccessibleName(tip);
}

QSlider* MakeSlider(Qt::Orientation o, int min, int max, const QString& name, QWidget* parent) {
    auto* s = new QSlider(o, parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setValue(0);
    s->setPageStep(16);
    return s;
}

QSpinBox* MakeSpin(int min, int max, int value, const QString& name, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // The range comes before the value: QSpinBox starts with 0 to 99 and would cut a first value
    // of 500 to 99.
    s->setRange(min, max);
    s->setValue(value);
    return s;
}
} // namespace

// The order matters: the layout creates the widgets, the bindings connect them, and only then are
// the stored values put in, so a restored point count reaches the scope through the field's
// signal. The board's signals are connected after that, so restoring the address cannot set off a
// reconnect.
DebugWindow::DebugWindow(qh::BoardSession& board)
    : QDialog(nullptr), board(board), debugSession([this](const OutFrame& f) { Send(f); }),
      pollTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("DebugWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    pollTimer->setObjectName(QStringLiteral("pollTimer"));
    pollTimer->setInterval(PollSchedule::TickMs);
    // Qt's default coarse timer may miss its interval by 5 percent, which would use up part of the
    // lateness PollTick allows for.
    pollTimer->setTimerType(Qt::PreciseTimer);
    connect(pollTimer, &QTimer::timeout, this, &DebugWindow::PollTick);

    BuildLayout();
    BindScope();
    BindStoredInputs();

    // Construction: analog source, first page, no address control, defaults before the stored values.
    analogRadio->setChecked(true);
    pages->setCurrentWidget(intervalsPage);
    versionGroup->show();
    editorGroup->show();
    setWindowTitle(QStringLiteral("Quendelhorn Tool"));
    RestoreSettings();
    connect(&board, &BoardSession::DeviceAddressChanged, this, [this](int address) {
        // The session answers false for the address it already has, so a repeated signal does not
        // restart the connection.
        if (debugSession.SetDeviceAddress(address)) DeviceAddressChanged();
    });
    // A port closed, lost, changed or opened again never carries a running motor test over.
    connect(&board.Link(), &SerialLink::OpenChanged, this, [this] { StopMotors(true); });
    connect(&board.Link(), &SerialLink::Reconnected, this, &DebugWindow::Reconnected);
    // Installed on the application, since a filter on the window would not see keys that go to its
    // child widgets.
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

// ---------------------------------------------------------------------------------
// Layout

void DebugWindow::BuildLayout() {
    resize(StartWidth, StartHeight);
    // Made first, so it goes first: it deletes its chart, which lies in the scroll area.
    scope = new ScopeView(this);
    scope->setObjectName(QStringLiteral("scope"));
    scope->ChartWidget()->setMinimumHeight(ChartMinimumHeight);
    // The content keeps its smallest size; on a screen too small for it, it scrolls.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("scroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(scroller);
    content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scope->ChartArea(), 1);
    bottomPanel = BuildPanel();
    outer->addWidget(bottomPanel, 0);
    // The designed width where the pages fit in it, wider where their texts need more
    // (a larger font): below the layout's minimum the pages' fields would lose their texts.
    content->setMinimumSize(outer->totalMinimumSize().expandedTo(QSize(MinimumWidth, 0)));
    scroller->setWidget(content);
    FitMinimumToScreen();
}

// The window's smallest size is its content's where that fits the available area of
// its screen, else that area: the window stays on the screen and its content scrolls.
void DebugWindow::FitMinimumToScreen() {
    // An example: a content minimum of 900 x 800 on an available area of 1366 x 728 with a title
    // bar of 30 gives 900 x 698. The width keeps the content's value and the height is cut, so the
    // content scrolls vertically.
    QSize smallest = content->minimumSize();
    if (const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
        smallest = smallest.boundedTo((shownOn->availableGeometry().size() - frame).expandedTo(QSize(1, 1)));
    }
    if (smallest != minimumSize()) setMinimumSize(smallest);
}

// The bottom panel, left to right: the channel rows, the receive mark, the display above
// the scope's controls and the pages, the version and the buttons that leave the window.
QWidget* DebugWindow::BuildPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    row->addWidget(BuildChannelGroup(panel), 0, Qt::AlignTop);
    row->addLayout(BuildReceiveColumn(panel));

    auto* middle = new QVBoxLayout;
    middle->setSpacing(4);
    middle->addWidget(BuildDisplayPanel(panel));
    auto* lower = new QHBoxLayout;
    lower->setSpacing(4);
    lower->addWidget(BuildScopeGroup(panel));
    lower->addWidget(BuildPages(panel), 1);
    middle->addLayout(lower, 1);
    row->addLayout(middle, 1);

    row->addWidget(BuildInfoColumn(panel));
    // The channel group's fixed height rules the whole panel; the 8 are the row layout's margins
    // of 4 above and 4 below. A taller column would be squeezed rather than make the panel grow.
    panel->setFixedHeight(channelGroup->height() + 8);
    return panel;
}

// 16 rows of name and value on a dark ground, as the chart; the labels themselves are
// made at the first paint, when the series have their colours (MakeRowLabels).
QWidget* DebugWindow::BuildChannelGroup(QWidget* panel) {
    channelGroup = new QGroupBox(QStringLiteral("Analog (click to switch)"), panel);
    channelGroup->setObjectName(QStringLiteral("channelGroup"));
    rowsPanel = new QWidget(channelGroup);
    rowsPanel->setObjectName(QStringLiteral("rowsPanel"));
    rowsPanel->setAutoFillBackground(true);
    QPalette dark = rowsPanel->palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, NameColour);
    rowsPanel->setPalette(dark);
    // A hidden sample label: its font is the rows' font, its height the row height and its
    // position their top, here and later in MakeRowLabels.
    rowsCaption = new QLabel(QStringLiteral("Analog0"), rowsPanel);
    rowsCaption->setObjectName(QStringLiteral("rowsCaption"));
    QFont rowFont = rowsCaption->font();
    rowFont.setStyleHint(QFont::Monospace);
    rowFont.setFamily(QStringLiteral("monospace"));
    rowFont.setBold(true);
    rowsCaption->setFont(rowFont);
    rowsCaption->move(0, 0);
    rowsCaption->hide();
    // Measured after the font is set, or the rows would get the height of the default font. With a
    // row height of 17 the group becomes 20 + 272 + 2 + 8 = 302 high and the rows panel 277,
    // enough for sixteen rows that start 2 below the top.
    const int rowHeight = rowsCaption->sizeHint().height();
    const int groupHeight = 20 + RowsShown * rowHeight + 2 + 8;
    channelGroup->setFixedSize(ChannelGroupWidth, groupHeight);
    rowsPanel->setGeometry(5, 20, ChannelGroupWidth - 10, groupHeight - 25);
    channelGroup->installEventFilter(this);
    rowsPanel->installEventFilter(this);
    return channelGroup;
}

QLayout* DebugWindow::BuildReceiveColumn(QWidget* panel) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    rxGroup = new QGroupBox(QString(), panel);
    rxGroup->setObjectName(QStringLiteral("rxGroup"));
    rxGroup->setFixedSize(28, 45);
    activityIndicator = new ActivityIndicator(QStringLiteral("|"), rxGroup);
    activityIndicator->setObjectName(QStringLiteral("activityIndicator"));
    QFont big = activityIndicator->font();
    big.setFamily(QStringLiteral("monospace"));
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    activityIndicator->setFont(big);
    activityIndicator->SetAlignment(Qt::AlignCenter);
    activityIndicator->setGeometry(2, 6, 24, 34);
    activityIndicator->setToolTip(tr("Empfangsaktivität"));
    column->addWidget(rxGroup, 0, Qt::AlignTop | Qt::AlignHCenter);
    // The link's state beside the mark that turns with its data.
    linkStateLabel = new QLabel(panel);
    linkStateLabel->setObjectName(QStringLiteral("linkStateLabel"));
    linkStateLabel->setWordWrap(true);
    linkStateLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    linkStateLabel->setFixedWidth(LinkStateWidth);
    QFont small = linkStateLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    linkStateLabel->setFont(small);
    column->addWidget(linkStateLabel, 1);
    return column;
}

// The board's display: four lines, each with its key at the right.
QWidget* DebugWindow::BuildDisplayPanel(QWidget* panel) {
    displayPanel = new QFrame(panel);
    displayPanel->setObjectName(QStringLiteral("displayPanel"));
    displayPanel->setFrameShape(QFrame::StyledPanel);
    displayPanel->setAutoFillBackground(true);
    QPalette lcd = displayPanel->palette();
    lcd.setColor(QPalette::Window, QColor(0x06, 0x12, 0x06));
    displayPanel->setPalette(lcd);
    auto* displayLayout = new QGridLayout(displayPanel);
    displayLayout->setContentsMargins(6, 6, 6, 6);
    displayLayout->setHorizontalSpacing(8);
    displayLayout->setVerticalSpacing(1);
    for (int i = 0; i < 4; ++i) {
        // The minimum width set below is 20 columns of 6 dots plus 1, that is 121 dots, at two
        // pixels each plus 4: 246 pixels.
        displayLines[size_t(i)] = new LedMatrix(channels::DisplayColumns, displayPanel);
        displayLines[size_t(i)]->setObjectName(QStringLiteral("displayLine%1").arg(i + 1));
        // Two pixels a dot still read well; the pages beside need the width more.
        displayLines[size_t(i)]->setMinimumWidth((channels::DisplayColumns * 6 + 1) * 2 + 4);
        displayLayout->addWidget(displayLines[size_t(i)], i, 0);
        auto* b = new QPushButton(QString::number(i + 1), displayPanel);
        b->setObjectName(QStringLiteral("displayKey%1").arg(i + 1));
        b->setProperty("tag", i);
        b->setToolTip(tr("Taste %1 des Boards").arg(i + 1));
        b->setFixedWidth(44);
        // Press and release are taken apart instead of clicked, because the latch for the key has
        // to stay set while the button is held down.
        connect(b, &QPushButton::pressed, this, [this, i] { DisplayKeyPressed(i); });
        connect(b, &QPushButton::released, this, [this, i] { DisplayKeyReleased(i); });
        displayKeys[size_t(i)] = b;
        displayLayout->addWidget(b, i, 1, Qt::AlignVCenter);
    }
    displayLayout->setColumnStretch(0, 1);
    // Only a sync reply enables the display and its keys; losing the connection or changing the
    // address disables them again.
    displayPanel->setEnabled(false);
    return displayPanel;
}

// START/STOPP and the visible width. (Recording the line to a file and replaying one sit
// beside the CSV buttons in the info column: below the X-axis field there is no room.)
QWidget* DebugWindow::BuildScopeGroup(QWidget* panel) {
    scopeGroup = new QGroupBox(QStringLiteral("Scope"), panel);
    scopeGroup->setObjectName(QStringLiteral("scopeGroup"));
    scopeControls = new QVBoxLayout(scopeGroup);
    scopeControls->setContentsMargins(6, 4, 6, 6);
    startButton = new QPushButton(QStringLiteral("START"), scopeGroup);
    startButton->setObjectName(QStringLiteral("startButton"));
    stopButton = new QPushButton(tr("STOPP"), scopeGroup);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    pointsField = MakeSpin(ScopeRecording::MinPoints, ScopeRecording::MaxPoints,
                           ScopeRecording::DefaultPoints, QStringLiteral("pointsField"), scopeGroup);
    pointsField->setToolTip(tr("Anzahl Punkte im sichtbaren Bereich"));
    analogRadio = new QRadioButton(QStringLiteral("Analog"), scopeGroup);
    analogRadio->setObjectName(QStringLiteral("analogRadio"));
    digitalRadio = new QRadioButton(QStringLiteral("Digital"), scopeGroup);
    digitalRadio->setObjectName(QStringLiteral("digitalRadio"));
    analogRadio->hide(); // only the analog source records; the choice is kept, not offered
    digitalRadio->hide();
    scopeControls->addWidget(startButton);
    scopeControls->addWidget(stopButton);
    scopeControls->addWidget(Buddy(tr("X-Achse:"), pointsField));
    scopeControls->addWidget(pointsField);
    scopeControls->addStretch(1);
    scopeGroup->setFixedWidth(104);
    return scopeGroup;
}

QWidget* DebugWindow::BuildPages(QWidget* panel) {
    pages = new QTabWidget(panel);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setDocumentMode(false);
    // At the smallest width all four tabs show.
    ShowAllTabs(pages);
    pages->addTab(BuildIntervalsPage(), tr("Intervall"));
    pages->addTab(BuildScopePage(), QStringLiteral("Scope"));
    pages->addTab(BuildMeasurePage(), tr("Messen"));
    pages->addTab(BuildMotorTestPage(), tr("Motortest"));
    pages->addTab(BuildControlPage(), QStringLiteral("Control"));
    return pages;
}

QWidget* DebugWindow::BuildIntervalsPage() {
    intervalsPage = new QWidget;
    intervalsPage->setObjectName(QStringLiteral("intervalsPage"));
    auto* intervals = new QGridLayout(intervalsPage);
    intervals->setContentsMargins(8, 8, 8, 8);
    debugIntervalField =
        MakeSpin(DebugSession::MinIntervalMs, DebugSession::MaxIntervalMs,
                 DebugSession::DefaultDebugIntervalMs, QStringLiteral("debugIntervalField"), intervalsPage);
    displayIntervalField = MakeSpin(DebugSession::MinIntervalMs, DebugSession::MaxIntervalMs,
                                    DebugSession::DefaultDisplayIntervalMs,
                                    QStringLiteral("displayIntervalField"), intervalsPage);
    for (QSpinBox* s : {debugIntervalField, displayIntervalField}) {
        s->setSingleStep(DebugSession::IntervalStepMs);
        StepOnly(s);
        s->setMinimumWidth(80);
    }
    intervals->addWidget(Buddy(tr("Analogdaten:"), debugIntervalField), 0, 0);
    intervals->addWidget(debugIntervalField, 0, 1);
    intervals->addWidget(new QLabel(tr("Intervall (ms)"), intervalsPage), 0, 2);
    intervals->addWidget(Buddy(tr("Remote-Display:"), displayIntervalField), 1, 0);
    intervals->addWidget(displayIntervalField, 1, 1);
    intervals->addWidget(new QLabel(tr("Intervall (ms)"), intervalsPage), 1, 2);
    intervals->setRowStretch(2, 1);
    intervals->setColumnStretch(3, 1);
    return intervalsPage;
}

// The markers, the statistics and the pictures of the chart.
QWidget* DebugWindow::BuildMeasurePage() {
    auto* panel = new qh::ScopeStatisticsPanel(scope, scope->Cursors(), nullptr);
    panel->intervalMs = [this] { return double(debugIntervalField->value()); };
    return panel;
}

// The chart's list box: the series' titles and which are shown.
QWidget* DebugWindow::BuildScopePage() {
    scopePage = new QWidget;
    scopePage->setObjectName(QStringLiteral("scopePage"));
    auto* scopePageLayout = new QVBoxLayout(scopePage);
    scopePageLayout->setContentsMargins(2, 2, 2, 2);
    scope->ListBox()->setParent(scopePage);
    scopePageLayout->addWidget(scope->ListBox());
    return scopePage;
}

QWidget* DebugWindow::BuildMotorTestPage() {
    motorTestPage = new QWidget;
    motorTestPage->setObjectName(QStringLiteral("motorTestPage"));
    auto* motor = new QGridLayout(motorTestPage);
    motor->setContentsMargins(6, 4, 6, 2);
    motor->setVerticalSpacing(2);
    motor->setHorizontalSpacing(3);
    motorTestCheck = new QCheckBox(tr("Motortest aktiv"), motorTestPage);
    motorTestCheck->setObjectName(QStringLiteral("motorTestCheck"));
    motor->addWidget(motorTestCheck, 0, 0, 1, 5);
    frontMotorSlider = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("frontMotorSlider"), motorTestPage);
    rearMotorSlider = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("rearMotorSlider"), motorTestPage);
    leftMotorSlider = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("leftMotorSlider"), motorTestPage);
    rightMotorSlider = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("rightMotorSlider"), motorTestPage);
    allMotorsSlider = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("allMotorsSlider"), motorTestPage);
    QPalette red = allMotorsSlider->palette();
    red.setColor(QPalette::Highlight, QColor(0xD0, 0x20, 0x20));
    red.setColor(QPalette::Button, QColor(0xF0, 0x90, 0x90));
    allMotorsSlider->setPalette(red);
    const QStringList motorNames = {tr("vorne"), tr("hinten"), tr("links"), tr("rechts"), tr("ALLE")};
    QSlider* const motorSliders[] = {frontMotorSlider, rearMotorSlider, leftMotorSlider, rightMotorSlider,
                                     allMotorsSlider};
    for (int i = 0; i < 5; ++i) {
        QSlider* s = motorSliders[i];
        // The slider is short: the box beside it takes typed values, the wheel moves by one.
        s->setSingleStep(1);
        s->setPageStep(MotorPageStep);
        s->installEventFilter(this);
        auto* value = MakeSpin(0, 255, 0, s->objectName() + QStringLiteral("Value"), motorTestPage);
        value->setSingleStep(1);
        value->setAccelerated(false);
        // The slider beside it steps; the box is for typing, so it spends its width on the digits.
        value->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Slider and box set each other. This ends by itself, as setValue signals only a change:
        // the slider moves to 40, the box follows, and its signal finds the slider at 40 already.
        connect(s, &QSlider::valueChanged, value, &QSpinBox::setValue);
        connect(value, &QSpinBox::valueChanged, s, &QSlider::setValue);
        motorFields[size_t(i)] = value;
        auto* name = Buddy(motorNames[i], s);
        NameByTip(value, tr("Motorwert %1").arg(motorNames[i]));
        name->setAlignment(Qt::AlignCenter);
        if (i == 4) name->setStyleSheet(QStringLiteral("color: #c01010; font-weight: bold"));
        // Motor i takes columns 2i and 2i + 1, so the five pairs fill columns 0 to 9 and the STOP
        // button stands in column 10.
        motor->addWidget(s, 1, 2 * i, 2, 1, Qt::AlignHCenter);
        motor->addWidget(value, 1, 2 * i + 1);
        motor->addWidget(name, 3, 2 * i, 1, 2);
    }
    motorStopButton = new QPushButton(QStringLiteral("STOP"), motorTestPage);
    motorStopButton->setObjectName(QStringLiteral("motorStopButton"));
    motorStopButton->setStyleSheet(
        QStringLiteral("background-color: #d02020; color: white; font-weight: bold; padding: 4px 12px"));
    motorStopButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    motor->addWidget(motorStopButton, 0, 10, 4, 1);
    motorPauseNote = new QLabel(tr("Live-Werte ruhen"), motorTestPage);
    motorPauseNote->setObjectName(QStringLiteral("motorPauseNote"));
    motorPauseNote->setToolTip(tr("Während des Motortests fragt das Programm keine Messwerte ab."));
    motorPauseNote->setWordWrap(true);
    // Beside the check box, in the room the sliders leave there; it widens nothing.
    motorPauseNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    motorPauseNote->setVisible(false);
    motor->addWidget(motorPauseNote, 0, 5, 1, 5);
    // Forgets the confirmation as well, so the next start of the test asks the safety question
    // again.
    connect(motorStopButton, &QPushButton::clicked, this, [this] { StopMotors(true); });
    connect(allMotorsSlider, &QSlider::valueChanged, this, [this](int) { AllMotorsSliderChanged(); });
    // Code that ticks or unticks the box blocks this signal; the handler is meant for the user's
    // click alone.
    connect(motorTestCheck, &QCheckBox::toggled, this, &DebugWindow::MotorTestToggled);
    return motorTestPage;
}

// An0..An3 on sliders, An4..An7 in fields: values the poll sends to the board.
QWidget* DebugWindow::BuildControlPage() {
    controlPage = new QWidget;
    controlPage->setObjectName(QStringLiteral("controlPage"));
    auto* control = new QGridLayout(controlPage);
    control->setContentsMargins(6, 4, 6, 2);
    control->setVerticalSpacing(2);
    for (int i = 0; i < 4; ++i) {
        // An0 to An2 are signed, An3 runs from 0 to 255. CurrentInputs reads all four by their
        // place in controlSliders, so this order has to stay.
        QSlider* s = i < 3 ? MakeSlider(Qt::Vertical, -127, 127, QStringLiteral("An%1").arg(i), controlPage)
                           : MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("An3"), controlPage);
        controlSliders[size_t(i)] = s;
        auto* value = new QLabel(QStringLiteral("0"), controlPage);
        value->setAlignment(Qt::AlignCenter);
        connect(s, &QSlider::valueChanged, value, [value](int v) { value->setNum(v); });
        control->addWidget(s, 0, i, Qt::AlignHCenter);
        control->addWidget(value, 1, i);
        auto* name = Buddy(QStringLiteral("An%1").arg(i), s);
        name->setAlignment(Qt::AlignCenter);
        control->addWidget(name, 2, i);
    }
    auto* fields = new QGridLayout;
    fields->setVerticalSpacing(2);
    for (int i = 0; i < 4; ++i) {
        controlFields[size_t(i)] =
            MakeSpin(DebugSession::MinAnalogField, DebugSession::MaxAnalogField, DebugSession::MinAnalogField,
                     QStringLiteral("An%1").arg(i + 4), controlPage);
        // Two by two: four rows do not fit the page's height.
        fields->addWidget(Buddy(QStringLiteral("An%1").arg(i + 4), controlFields[size_t(i)]), i / 2,
                          (i % 2) * 2);
        fields->addWidget(controlFields[size_t(i)], i / 2, (i % 2) * 2 + 1);
    }
    control->addLayout(fields, 0, 4, 3, 1);
    return controlPage;
}

// The version, the buttons that leave the window, the CSV files, the settings.
QWidget* DebugWindow::BuildInfoColumn(QWidget* panel) {
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    versionGroup = new QGroupBox(panel);
    versionGroup->setObjectName(QStringLiteral("versionGroup"));
    auto* info = new QVBoxLayout(versionGroup);
    info->setContentsMargins(6, 6, 6, 6);
    info->setSpacing(4);
    versionLabel = new QLabel(versionGroup);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setWordWrap(true);
    QFont bold = versionLabel->font();
    bold.setBold(true);
    versionLabel->setFont(bold);
    linkLabel = new QLabel(versionGroup);
    linkLabel->setObjectName(QStringLiteral("linkLabel"));
    linkLabel->setText(QStringLiteral("<a href=\"http://%1\">%1</a>").arg(qh::WebAddress));
    linkLabel->setOpenExternalLinks(true);
    linkLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut.
    terminalButton = new QPushButton(tr("Controller flashen && Terminal..."), versionGroup);
    terminalButton->setObjectName(QStringLiteral("terminalButton"));
    exitButton = new QPushButton(QStringLiteral("Exit"), versionGroup);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    exportCsvButton = new QPushButton(QStringLiteral("Export (.csv)"), versionGroup);
    exportCsvButton->setObjectName(QStringLiteral("exportCsvButton"));
    loadCsvButton = new QPushButton(QStringLiteral("Load (.csv)"), versionGroup);
    loadCsvButton->setObjectName(QStringLiteral("loadCsvButton"));
    info->addWidget(versionLabel);
    info->addWidget(linkLabel);
    info->addWidget(terminalButton);
    info->addWidget(exitButton);
    auto* csv = new QHBoxLayout;
    csv->addWidget(exportCsvButton);
    csv->addWidget(loadCsvButton);
    info->addLayout(csv);
    lineRecord = new LineRecordControls(board.Link(), versionGroup); // the line beside the scope's files
    // Clearing versionKnown and asking for the labels makes both pass over the line again while it
    // is recorded.
    lineRecord->onStarted = [this] {
        debugSession.poll.state.versionKnown = false;
        debugSession.poll.RequestLabels();
    };
    lineRecord->openRecording = [this](const QString& path) {
        if (openRecording) openRecording(path);
    };
    info->addWidget(lineRecord);
    info->addStretch(1);
    right->addWidget(versionGroup, 1);

    editorGroup = new QGroupBox(QStringLiteral("Quendelhorn-Parameter"), panel);
    editorGroup->setObjectName(QStringLiteral("editorGroup"));
    auto* params = new QVBoxLayout(editorGroup);
    params->setContentsMargins(6, 4, 6, 6);
    editorButton = new QPushButton(QStringLiteral("Settings..."), editorGroup);
    editorButton->setObjectName(QStringLiteral("editorButton"));
    editorButton->setToolTip(tr("Steer-Board Parametereinstellungen"));
    editorButton->setEnabled(false); // until a compatible board answered
    params->addWidget(editorButton);
    right->addWidget(editorGroup, 0);
    auto* rightBox = new QWidget(panel);
    rightBox->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    rightBox->setFixedWidth(210);

    connect(terminalButton, &QPushButton::clicked, this, &DebugWindow::BackToTerminal);
    connect(exitButton, &QPushButton::clicked, this, &DebugWindow::ExitProgram);
    connect(editorButton, &QPushButton::clicked, this, &DebugWindow::OpenParameterEditor);
    return rightBox;
}

void DebugWindow::BindScope() {
    scope->onTitlesChanged = [this] { RefreshNameLabels(); };
    scope->onRequestLabels = [this] { debugSession.poll.RequestLabels(); };
    scope->onCaption = [this](const QString& t) { setWindowTitle(t); };
    scope->onStartCaption = [this](const QString& t) { startButton->setText(t); };
    // In full chart mode the whole bottom panel goes, START, STOPP and the motor test controls
    // with it. Space and Escape still stop the motors, as their filter does not depend on what is
    // visible.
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

// Stored numbers are read by the session, which bounds them, and the fields are then filled from
// the session instead of from the store. A key that is missing leaves the present value, which at
// the first start is the default.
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
    SettingsStore& s = Settings();
    s.SetInt(Debug, PointsKey, pointsField->value());
    debugSession.Save(s);
    s.SetBool(Debug, AnalogKey, analogRadio->isChecked());
    // x and y count from the frame, width and height leave it out. showEvent restores them with
    // move and resize, which count the same way.
    s.SetInt(Debug, LeftKey, x());
    s.SetInt(Debug, TopKey, y());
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
        // A stored size of 300 x 200 is raised to the minimum width and to 400 in height before it
        // is fitted to the screens.
        const QRect fitted = FitToAvailableScreens(at, QSize(qMax(w, minimumWidth()), qMax(h, 400)));
        resize(fitted.size());
        if (placed)
            move(fitted.topLeft());
        else if (const QScreen* screen = QApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        // Each later show brings it back onto its screen, frame included.
        qh::FitWindowToScreen(this, size());
    }
    QDialog::showEvent(e);
    // Arms done again: after a close this flag stays set until the window is next shown.
    closing = false;
    PrepareShow();
}

// FirstPaint also runs from showing and from activation; whichever comes first builds the series,
// and later calls only refresh the caption.
void DebugWindow::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    FirstPaint();
}

void DebugWindow::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) FirstPaint();
}

// FirstPaint goes ahead of the timer, so rows and series exist before the first answer is read.
// keepMainWindow is reset for each show; only BackToTerminal sets it, so any other way out ends in
// closeProgram.
void DebugWindow::PrepareShow() {
    FirstPaint();
    pollTimer->start();
    keepMainWindow = false;
    debugSession.poll.RequestLabels();
    SetDisplayLines(channels::StartLines());
}

// Makes a label pair for each of the 32 channels but shows the first sixteen only. The second page
// does not show the others: it writes channels 16 to 31 into the first sixteen labels, which keep
// their places.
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
        np.setColor(QPalette::WindowText, NameColour);
        name->setPalette(np);
        name->setVisible(c < RowsShown);
        nameLabels[size_t(c)] = name;
    }
}

// Builds what depends on the series, once, in a fixed order: the rows need the series' titles and
// colours, and the link state needs the rows to colour them. seriesReady comes last, since it
// opens the way for received values and labels.
void DebugWindow::FirstPaint() {
    if (firstPaintPending) {
        // Cleared before the work, so that a paint or activation during it does not build
        // everything twice.
        firstPaintPending = false;
        // The mask is stored as an int; with bit 31 set it is negative there, and the cast back to
        // uint32_t gives the same bits.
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
        // FirstPaint runs with every paint, so the texts are touched only when the caption has
        // changed; a new text asks for a paint of its own.
        if (versionLabel->text() != caption) versionLabel->setText(caption);
        if (windowTitle() != caption) setWindowTitle(caption);
    }
}

void DebugWindow::SetDisplayLines(const std::array<QString, 4>& lines) {
    for (size_t i = 0; i < 4; ++i)
        displayLines[i]->SetText(lines[i]);
}

// Only the widgets the window installed itself on: the motor sliders and the rows.
bool DebugWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Wheel) {
        // A motor slider moves by one per wheel notch (the system would move three).
        if (auto* slider = qobject_cast<QSlider*>(watched)) {
            // One notch is 120. A delta of 240 gives 2 steps, and a fine wheel's 30, which divides
            // to 0, still gives 1 in its direction. setValue keeps the result within the slider's
            // range.
            const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
            const int steps = delta / 120 != 0 ? delta / 120 : (delta > 0) - (delta < 0);
            slider->setValue(slider->value() + steps);
            return true;
        }
        return false;
    }
    // Labels only: a click on the panel between them passes on. Among labels the filter is
    // installed on the rows alone, so no other label can switch the page.
    if (e->type() == QEvent::MouseButtonPress && qobject_cast<QLabel*>(watched) &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        ToggleLabelPage();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------
// Received frames

bool DebugWindow::Recording() const {
    return scope->Recording();
}

void DebugWindow::ScopeStep(const Payload&) {
    scope->ScopeStep();
}

void DebugWindow::ReceiveDebugData(const Payload& p) {
    if (!seriesReady) return;
    const auto values = channels::DebugValues(p);
    for (int c = 0; c < int(AnalogCount); ++c) {
        // On the second page channel 16 gives row 0 and channel 31 row 15; channels 0 to 15 become
        // negative and are left out. On the first page the upper half is left out by the test
        // against RowsShown.
        const int row = labelPage == 0 ? c : c - RowsShown;
        if (row >= 0 && row < RowsShown)
            valueLabels[size_t(row)]->setText(QString::number(values[size_t(c)]));
    }
    if (scope->Recording() && analogRadio->isChecked()) scope->AppendSample(values);
    activityIndicator->SetText(channels::ActivityCharacter(activityIndex));
    ++activityIndex;
}

// A wrong index is reported and taken no further, as it would reach past the titles and labels.
// Before the first paint the label is dropped without telling the session, so the poll does not
// count it as received.
void DebugWindow::ReceiveAnalogLabel(uint8_t index, const Payload& p) {
    if (!DebugSession::IsLabelIndex(index)) {
        TheDialogs().Message(tr("FEHLER"), tr("Titel-Index: %1").arg(index), MsgIcon::Error);
        return;
    }
    if (!seriesReady) return; // before the first paint there is no series to name
    scope->SetTitle(index, channels::LabelText(p));
    RefreshNameLabels();
    // Index 31 is the last label; the list box is reattached once after the whole run and not for
    // each title.
    if (index + 1u == AnalogCount) scope->ReattachListBox();
    debugSession.LabelReceived(index);
}

void DebugWindow::ReceiveDisplayLine(uint8_t line, const Payload& p) {
    if (line >= 4) return;
    displayLines[line]->SetText(channels::DisplayLine(p));
}

void DebugWindow::ReceiveSyncReply() {
    debugSession.SyncReplied();
    displayPanel->setEnabled(true);
    ShowLinkState();
}

// The version goes to the line recorder in either case. An incompatible board stops the poll
// before the message opens, as the message's event loop would otherwise let the timer go on.
// Polling starts again with a reconnect, a new address or the next show, for instance.
void DebugWindow::ReceiveVersion(const Payload& p) {
    const bool compatible = debugSession.VersionReceived(p);
    lineRecord->NoteBoardVersion(debugSession.BoardVersion().Text());
    if (compatible) {
        editorButton->setEnabled(true);
    } else {
        pollTimer->stop();
        editorButton->setEnabled(false);
        TheDialogs().Message(tr("WARNUNG"), debugSession.BoardVersion().Incompatible(), MsgIcon::Error);
    }
}

void DebugWindow::ReceiveRunState(const Payload&) {}

// The names change at once; the values follow with the next data frame, and until then show the
// other half's numbers.
void DebugWindow::ToggleLabelPage() {
    labelPage = labelPage == 0 ? 1 : 0;
    RefreshNameLabels();
}

// Label i - s shows title i. On page 0 the titles 16 to 31 also go into the hidden labels; on page
// 1 they go into labels 0 to 15. Before the rows exist there is nothing to fill, and the scope may
// report titles that early.
void DebugWindow::RefreshNameLabels() {
    if (!seriesReady && nameLabels[0] == nullptr) return;
    const int s = RowsShown * labelPage;
    for (int i = s; i < scope->SeriesCount(); ++i)
        if (QLabel* l = nameLabels[size_t(i - s)]) l->setText(scope->Title(i));
}

// Reached when the poll's watchdog runs out and when the window closes. The motor test ends with
// its confirmation, so a board that answers again does not find it still running. ShowLinkState
// comes once more at the end, after NoConnection has changed the state that StopMotors already
// displayed.
void DebugWindow::ShowNoConnection() {
    StopMotors(true);
    debugSession.NoConnection();
    displayPanel->setEnabled(false);
    SetDisplayLines(channels::NoConnectionLines());
    ShowLinkState();
}

// ---------------------------------------------------------------------------------
// Sending

void DebugWindow::Send(const OutFrame& f) {
    board.Send(f.letter, f.address, f.length, std::span<const uint8_t>(f.payload));
}

PollInputs DebugWindow::CurrentInputs() const {
    PollInputs in = debugSession.StoredInputs();
    in.motorTest = motorTestCheck->isChecked();
    // allMotorsSlider is absent because it acts through these four.
    const QSlider* motor[] = {frontMotorSlider, rearMotorSlider, leftMotorSlider, rightMotorSlider};
    for (size_t i = 0; i < 4; ++i)
        in.motor[i] = uint8_t(motor[i]->value());
    for (size_t i = 0; i < 4; ++i)
        in.analog[i] = controlSliders[i]->value();
    in.editorVisible = editorVisible && editorVisible();
    return in;
}

// The order carries the cycle. The answers to the last tick are read first, so the session decides
// on the present state; a motor stop goes out ahead of this tick's requests; only then may the
// watchdog report a loss. Display keys call this too, between timer ticks.
void DebugWindow::PollTick() {
    board.Link().ReadForCycle(PollSchedule::TickMs + TickLatenessMs);
    SendPendingMotorStop();
    if (debugSession.Tick(CurrentInputs())) ShowNoConnection();
    ShowLinkState();
}

void DebugWindow::ShowLinkState() {
    // The motor test outranks the link: while it runs, no measured values are asked for, so the
    // rows are not live even with the board connected.
    const LinkShown now = motorTestCheck->isChecked()  ? LinkShown::MotorTest
                          : LinkState().debugOutActive ? LinkShown::Live
                                                       : LinkShown::Lost;
    // Called on each tick, so the palettes are touched only when the state changes. FirstPaint
    // resets linkShown to None to get past this for new rows.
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

// The latch holds while the key is down; the release clears it but leaves keyClicked alone.
// Polling at once runs the cycle without waiting for the timer.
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

// Reached by a user's click. Unticking, or ticking after an earlier confirmation, only updates the
// state. Otherwise the box is unticked again, the question is asked, and only a yes that still
// applies ticks it for good. The poll takes the motor test from the box itself, so the box must
// not stay ticked meanwhile.
void DebugWindow::MotorTestToggled(bool on) {
    if (!on || motorTestConfirmed) {
        ShowLinkState();
        return;
    }
    // Unticked while the question is open, so that no poll in its event loop sends a motor value.
    {
        const QSignalBlocker quiet(motorTestCheck);
        motorTestCheck->setChecked(false);
    }
    // The question runs its own event loop, in which the box could be ticked again; that second
    // tick is undone above and opens no second question.
    if (askingMotorSafety) return;
    askingMotorSafety = true;
    // StopMotors(true) raises this number when the port changes or the connection is lost. Asked
    // at 5 and answered at 6, a yes no longer counts, as it was given for another connection.
    const quint64 askedOn = connectionSerial;
    const bool yes = TheDialogs().AskYesNo(tr("Motortest"), tr(MotorSafetyQuestion), MsgIcon::Warning);
    askingMotorSafety = false;
    if (!yes || askedOn != connectionSerial || !isVisible()) return;
    motorTestConfirmed = true;
    {
        const QSignalBlocker quiet(motorTestCheck);
        motorTestCheck->setChecked(true);
    }
    ShowLinkState();
}

// Unticks the test, zeroes the sliders and leaves a motor stop for the next tick to send; it sends
// nothing itself. With forgetConfirmation the next test asks the safety question again and an open
// question loses its effect.
void DebugWindow::StopMotors(bool forgetConfirmation) {
    {
        const QSignalBlocker quiet(motorTestCheck);
        motorTestCheck->setChecked(false);
    }
    // If this slider already stands at 0 it gives no signal, and a front slider moved to 80 by
    // hand would keep its value. So the four are set one by one as well.
    allMotorsSlider->setValue(0);
    for (QSlider* s : {frontMotorSlider, rearMotorSlider, leftMotorSlider, rightMotorSlider})
        s->setValue(0);
    motorStopPending = true;
    if (forgetConfirmation) {
        motorTestConfirmed = false;
        ++connectionSerial;
    }
    ShowLinkState();
}

// While the port is closed the stop stays pending and goes out with the first tick after it opens.
void DebugWindow::SendPendingMotorStop() {
    if (!motorStopPending || !board.Link().IsOpen()) return;
    motorStopPending = false;
    debugSession.SendMotorsOff();
}

// One way only: moving a single motor's slider leaves this one where it is, so its value does not
// tell what the motors get.
void DebugWindow::AllMotorsSliderChanged() {
    const int v = allMotorsSlider->value();
    for (QSlider* s : {frontMotorSlider, rearMotorSlider, leftMotorSlider, rightMotorSlider})
        s->setValue(v);
}

// ---------------------------------------------------------------------------------
// Closing and the buttons

void DebugWindow::done(int r) {
    // Closing waits and calls back into the program, which may close the window a second time. The
    // flag lets that second call through without sending the closing frames again, so it is set
    // before any of that work.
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
    // Without built series there is no valid mask, and storing one would overwrite the user's
    // choice.
    if (scope->Record().StoreActiveSeries() && scope->SeriesBuilt())
        Settings().SetInt(Debug, QStringLiteral("ActiveSeries"), int(scope->ActiveMask()));
    StopMotors(true);
    motorStopPending = false; // sent here
    // Sent directly, ahead of the idle frame; the timer is about to stop, so no later tick can be
    // counted on.
    debugSession.SendMotorsOff();
}

// The timer goes first, so no request follows the idle frame. The wait gives the frames time to
// leave before the port may be closed. The settings are saved before closeProgram, which may end
// the program.
void DebugWindow::FinishClose() {
    pollTimer->stop();
    lineRecord->Stop();
    debugSession.SendIdle();
    // This calls StopMotors and so leaves a motor stop pending again; it goes out with the first
    // tick on an open port when the window is next shown.
    ShowNoConnection();
    TheClock().WaitMs(CloseWaitMs);
    debugSession.poll.state.versionKnown = false;
    SaveSettings();
    if (closePortOnLeave && closePortOnLeave()) board.Link().SetTerminalConnected(false);
    if (!keepMainWindow && closeProgram) closeProgram();
}

// Reconnect clears the live flag, so ShowLinkState turns the rows grey until the board at the new
// address answers a sync. Starting the timer again begins a full interval after the idle frame.
void DebugWindow::DeviceAddressChanged() {
    pollTimer->stop();
    setWindowTitle(tr("Verbinde mit Quendelhorn..."));
    SetDisplayLines(channels::ConnectingLines());
    displayPanel->setEnabled(false);
    debugSession.Reconnect();
    ShowLinkState();
    pollTimer->start();
}

// Forgetting the version makes a board that was flashed meanwhile go through the compatibility
// check again. The start also revives a poll that an incompatible version had stopped, but not in
// a hidden window nor while the poll is paused.
void DebugWindow::Reconnected() {
    debugSession.LinkRestored();
    debugSession.poll.RequestLabels();
    if (isVisible() && !board.PollPaused()) pollTimer->start();
}

void DebugWindow::BackToTerminal() {
    // Set before close, which runs done and FinishClose before it returns.
    keepMainWindow = true;
    close();
}

// PrepareShow left keepMainWindow false, so closing ends in closeProgram.
void DebugWindow::ExitProgram() {
    close();
}

// The wait lets answers to the last tick arrive before the editor sends its own requests. The
// timer is not started here; the poll resumes when the board session signals the end of a pause.
void DebugWindow::OpenParameterEditor() {
    pollTimer->stop();
    TheClock().WaitMs(EditorWaitMs);
    if (showParameterEditor) showParameterEditor();
}
