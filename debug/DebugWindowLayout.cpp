// The debug window's layout: its parts built once, left to right along the bottom
// panel, below the chart. What the controls do is bound in DebugWindow.cpp.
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
constexpr int MinimumWidth = 862;
// Below this the chart's axis labels run into each other.
constexpr int ChartMinimumHeight = 200;
constexpr int StartWidth = 1100;
constexpr int StartHeight = 740;
constexpr int ChannelGroupWidth = 236;
constexpr int LinkStateWidth = 64;
constexpr int MotorPageStep = 10;

// A spin field that steps but takes no typed input.
void StepOnly(QSpinBox* box) {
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
    s->setRange(min, max);
    s->setValue(value);
    return s;
}
} // namespace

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
    QSize smallest = content->minimumSize();
    if (const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QMargins m = qh::ExpectedFrameMargins(this);
        const QSize frame(m.left() + m.right(), m.top() + m.bottom());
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
    dark.setColor(QPalette::WindowText, QColor(NameRgb));
    rowsPanel->setPalette(dark);
    rowsCaption = new QLabel(QStringLiteral("Analog0"), rowsPanel);
    rowsCaption->setObjectName(QStringLiteral("rowsCaption"));
    QFont rowFont = rowsCaption->font();
    rowFont.setStyleHint(QFont::Monospace);
    rowFont.setFamily(QStringLiteral("monospace"));
    rowFont.setBold(true);
    rowsCaption->setFont(rowFont);
    rowsCaption->move(0, 0);
    rowsCaption->hide();
    const int rowHeight = rowsCaption->sizeHint().height();
    const int groupHeight = 20 + RowsShown * rowHeight + 2 + 8;
    channelGroup->setFixedSize(ChannelGroupWidth, groupHeight);
    rowsPanel->setGeometry(5, 20, ChannelGroupWidth - 10, groupHeight - 25);
    channelGroup->installEventFilter(this);
    rowsPanel->installEventFilter(this);
    // Reached by Tab as well as by the mouse.
    channelGroup->setFocusPolicy(Qt::StrongFocus);
    channelGroup->setToolTip(tr("Schaltet zwischen den Kanälen 1–16 und 17–32 um: Klick, Leertaste oder "
                                "Eingabetaste"));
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
        displayLines[size_t(i)] = new LedMatrix(channels::DisplayColumns, displayPanel);
        displayLines[size_t(i)]->setObjectName(QStringLiteral("displayLine%1").arg(i + 1));
        displayLines[size_t(i)]->setAccessibleDescription(tr("Anzeige des Boards, Zeile %1").arg(i + 1));
        // Two pixels a dot still read well; the pages beside need the width more.
        displayLines[size_t(i)]->setMinimumWidth((channels::DisplayColumns * 6 + 1) * 2 + 4);
        displayLayout->addWidget(displayLines[size_t(i)], i, 0);
        auto* b = new QPushButton(QString::number(i + 1), displayPanel);
        b->setObjectName(QStringLiteral("displayKey%1").arg(i + 1));
        b->setProperty("tag", i);
        b->setToolTip(tr("Taste %1 des Boards").arg(i + 1));
        b->setFixedWidth(44);
        connect(b, &QPushButton::pressed, this, [this, i] { DisplayKeyPressed(i); });
        connect(b, &QPushButton::released, this, [this, i] { DisplayKeyReleased(i); });
        displayKeys[size_t(i)] = b;
        displayLayout->addWidget(b, i, 1, Qt::AlignVCenter);
    }
    displayLayout->setColumnStretch(0, 1);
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
        connect(s, &QSlider::valueChanged, value, &QSpinBox::setValue);
        connect(value, &QSpinBox::valueChanged, s, &QSlider::setValue);
        motorFields[size_t(i)] = value;
        auto* name = Buddy(motorNames[i], s);
        NameByTip(value, tr("Motorwert %1").arg(motorNames[i]));
        name->setAlignment(Qt::AlignCenter);
        if (i == 4) name->setStyleSheet(QStringLiteral("color: #c01010; font-weight: bold"));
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
    // Tab as seen: each slider, then its field, left to right, then STOP.
    QWidget* previous = motorTestCheck;
    for (size_t i = 0; i < 5; ++i) {
        setTabOrder(previous, motorSliders[i]);
        setTabOrder(motorSliders[i], motorFields[i]);
        previous = motorFields[i];
    }
    setTabOrder(previous, motorStopButton);
    motorPauseNote = new QLabel(tr("Live-Werte ruhen"), motorTestPage);
    motorPauseNote->setObjectName(QStringLiteral("motorPauseNote"));
    motorPauseNote->setToolTip(tr("Während des Motortests fragt das Programm keine Messwerte ab."));
    motorPauseNote->setWordWrap(true);
    // Beside the check box, in the room the sliders leave there; it widens nothing.
    motorPauseNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    motorPauseNote->setVisible(false);
    motor->addWidget(motorPauseNote, 0, 5, 1, 5);
    connect(motorStopButton, &QPushButton::clicked, this, [this] { StopMotors(true); });
    connect(allMotorsSlider, &QSlider::valueChanged, this, [this](int) { AllMotorsSliderChanged(); });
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
    // A label with a link keeps Tab and Shift+Tab to move between its links: with one link
    // that traps Shift+Tab. The window's order takes them (eventFilter).
    linkLabel->installEventFilter(this);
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
