/*
 * Runs the debug window: it builds the layout in code, polls the board from a timer and shows the
 * replies in value labels, display lines and the scope. On a tick the widgets' values go into a
 * PollInputs, and Poll calls back with the frames to send; answers come in through the Receive
 * methods. Series and row labels are built at the first paint, which then sets SeriesReady, so
 * debug values and titles arriving earlier are not shown. Closing runs through done(), which sends
 * the last frames, stops the poll and stores the settings before the window goes.
 */
#include "debug/Udebug.h"

#include "app/Dialogs.h"
#include "app/Forms.h"
#include "app/SettingsStore.h"
#include "app/Umain.h"
#include "app/Wait.h"
#include "debug/ChannelModel.h"
#include "debug/LedMatrix.h"
#include "debug/Scope.h"
#include "params/Uqh_config.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace qh;

namespace {
const QString Debug = QStringLiteral("Debug");
constexpr int MinimumWidth = 862;
constexpr int StartWidth = 1100;
constexpr int StartHeight = 740;
// Rows visible at once. On the second label page a channel sits in the row of its number minus
// RowsShown, so channel 20 appears in row 4.
constexpr int RowsShown = 16;
constexpr int GroupBox3Width = 236;
constexpr int CloseWaitMs = 100;
constexpr int EditorWaitMs = 50;
// 65535 is 0xFFFF, the low 16 bits set. FormPaint takes it as the series mask when no
// "ActiveSeries" value is stored.
constexpr uint32_t DefaultActiveSeries = 65535;
const QColor NameColour(0xC0, 0xC0, 0xC0);

// The window's colour rules for a series colour (also used for the value labels),
// the same as the chart's: 0x800000 (navy, 0x00BBGGRR) becomes 0x0080FF (orange),
// channel 15 is 0xC08080.
QColor Replaced(int channel, QColor c) {
    // QColor takes red, green, blue, the reverse of the 0x00BBGGRR notation above: 0xC08080 has
    // blue 0xC0, hence (0x80, 0x80, 0xC0). Channel 15 is tested first, so its colour does not
    // depend on the one passed in.
    if (channel == 15) return QColor(0x80, 0x80, 0xC0);
    if (c == QColor(0x00, 0x00, 0x80)) return QColor(0xFF, 0x80, 0x00);
    return c;
}

// A spin field that steps but takes no typed input.
void StepOnly(QSpinBox* box) {
    // The embedded line edit is made read-only, not the spin box itself: a read-only QSpinBox
    // would refuse to step as well.
    if (auto* edit = box->findChild<QLineEdit*>()) edit->setReadOnly(true);
}

QSlider* MakeSlider(Qt::Orientation o, int min, int max, const QString& name, QWidget* parent) {
    auto* s = new QSlider(o, parent);
    s->setObjectName(name);
    s->setRange(min, max);
    // Zero lies in both ranges used here, so a slider of 0 to 255 starts at its end and one of
    // -127 to 127 in its middle.
    s->setValue(0);
    s->setPageStep(16);
    return s;
}

QSpinBox* MakeSpin(int min, int max, int value, const QString& name, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // The range has to come before the value. A new QSpinBox allows 0 to 99, so setting 200 first
    // would leave 99 in the point count field.
    s->setRange(min, max);
    s->setValue(value);
    return s;
}
} // namespace

TFDebug::TFDebug() : QDialog(nullptr), Timer1(new QTimer(this)) {
    setObjectName(QStringLiteral("FDebug"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(PollSchedule::TickMs);
    // A precise timer keeps the tick close to TickMs; Qt's default coarse timer may stray by up to
    // 5 percent.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TFDebug::RxSwitch17Click);
    // FQH_Config is looked up at each call and not captured here, so the configuration window may
    // be created after this one.
    editorVisible = [] { return FQH_Config && FQH_Config->isVisible(); };

    BuildLayout();

    // Construction: analog source, first page, no address control, defaults before the stored values.
    RBAnalog->setChecked(true);
    // These defaults must precede RestoreSettings, which passes the current values as fallbacks
    // for settings that are not stored.
    PageControl1->setCurrentWidget(TabSheet1);
    seAdresse = 0;
    seAnzahlSPS = 1;
    GroupBox4->show();
    GroupBox6->show();
    qh::SetApplicationTitle(QStringLiteral("Quendelhorn Tool"));
    setWindowTitle(QStringLiteral("Quendelhorn Tool"));
    RestoreSettings();
}

TFDebug::~TFDebug() = default;

// ---------------------------------------------------------------------------------
// Layout

void TFDebug::BuildLayout() {
    setMinimumWidth(MinimumWidth);
    resize(StartWidth, StartHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The scope has to exist before the panel, because BuildPanel puts the scope's list box on a
    // tab page.
    Scope = new TScope(this);
    // The chart has stretch 1 and the panel 0, so extra window height goes to the chart.
    outer->addWidget(Scope->ChartArea(), 1);
    Panel1 = BuildPanel();
    outer->addWidget(Panel1, 0);

    // The hooks are set once the panel is built, since they reach widgets that BuildPanel creates,
    // such as BStart. Hiding Panel1 in full-screen mode leaves its space to the chart.
    Scope->onTitlesChanged = [this] { RefreshNameLabels(); };
    Scope->onRequestLabels = [this] { Poll.RequestLabels(); };
    Scope->onCaption = [this](const QString& t) { setWindowTitle(t); };
    Scope->onStartCaption = [this](const QString& t) { BStart->setText(t); };
    Scope->onFullScreen = [this](bool fullChart) { Panel1->setVisible(!fullChart); };
    connect(BStart, &QPushButton::clicked, this, [this] { Scope->BStartClick(); });
    connect(BStop, &QPushButton::clicked, this, [this] { Scope->BStopClick(); });
    // Connected before RestoreSettings runs, so a stored point count that differs from the field's
    // start value reaches the scope during construction.
    connect(SEAnzahlPunkte, &QSpinBox::valueChanged, this, [this](int p) { Scope->SEAnzahlPunkteChange(p); });
    // A change in An4 to An7 hands the scope the current point count again, not the value of the
    // changed field.
    for (QSpinBox* a : An47)
        connect(a, &QSpinBox::valueChanged, this,
                [this](int) { Scope->SEAnzahlPunkteChange(SEAnzahlPunkte->value()); });
    connect(BExportCSV, &QPushButton::clicked, this, [this] { Scope->BExportCSVClick(); });
    connect(BLoadCSV, &QPushButton::clicked, this, [this] { Scope->BLoadCSVClick(); });
}

QWidget* TFDebug::BuildPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);

    // Analog group: 16 rows of name and value on a dark ground, as the chart.
    GroupBox3 = new QGroupBox(QStringLiteral("Analog (click to switch)"), panel);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    RowsPanel = new QWidget(GroupBox3);
    RowsPanel->setObjectName(QStringLiteral("RowsPanel"));
    RowsPanel->setAutoFillBackground(true);
    QPalette dark = RowsPanel->palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, NameColour);
    RowsPanel->setPalette(dark);
    RowsCaption = new QLabel(QStringLiteral("Analog0"), RowsPanel);
    RowsCaption->setObjectName(QStringLiteral("RowsCaption"));
    QFont rowFont = RowsCaption->font();
    rowFont.setStyleHint(QFont::Monospace);
    rowFont.setFamily(QStringLiteral("monospace"));
    rowFont.setBold(true);
    RowsCaption->setFont(rowFont);
    RowsCaption->move(0, 0);
    // This label is not shown. It serves as the pattern from which MakeRowLabels takes font, row
    // height and top position.
    RowsCaption->hide();
    const int rowHeight = RowsCaption->sizeHint().height();
    // 20 pixels for the group title, 16 rows, 2 pixels above the first row and 8 below. With rows
    // of 18 pixels the group is 318 high and RowsPanel 293; the last row ends at 2 + 16 * 18 = 290
    // and still fits.
    const int groupHeight = 20 + RowsShown * rowHeight + 2 + 8;
    GroupBox3->setFixedSize(GroupBox3Width, groupHeight);
    RowsPanel->setGeometry(5, 20, GroupBox3Width - 10, groupHeight - 25);
    // Mouse presses on the group and on its dark panel go to eventFilter, which switches the label
    // page. The labels get the same filter when they are made.
    GroupBox3->installEventFilter(this);
    RowsPanel->installEventFilter(this);
    row->addWidget(GroupBox3, 0, Qt::AlignTop);

    RxD = new QGroupBox(QString(), panel);
    RxD->setObjectName(QStringLiteral("RxD"));
    RxD->setFixedSize(28, 45);
    LRxDaten = new QLabel(QStringLiteral("|"), RxD);
    LRxDaten->setObjectName(QStringLiteral("LRxDaten"));
    QFont big = LRxDaten->font();
    big.setFamily(QStringLiteral("monospace"));
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    LRxDaten->setFont(big);
    LRxDaten->setAlignment(Qt::AlignCenter);
    LRxDaten->setGeometry(2, 6, 24, 34);
    LRxDaten->setToolTip(QStringLiteral("Empfangsaktivität"));
    row->addWidget(RxD, 0, Qt::AlignTop);

    // Middle: the remote display above the scope group and the page control.
    auto* middle = new QVBoxLayout;
    middle->setSpacing(4);
    PDisplay = new QFrame(panel);
    PDisplay->setObjectName(QStringLiteral("PDisplay"));
    PDisplay->setFrameShape(QFrame::StyledPanel);
    PDisplay->setAutoFillBackground(true);
    QPalette lcd = PDisplay->palette();
    lcd.setColor(QPalette::Window, QColor(0x06, 0x12, 0x06));
    PDisplay->setPalette(lcd);
    // Four lines, each with its key at the right.
    auto* displayLayout = new QGridLayout(PDisplay);
    displayLayout->setContentsMargins(6, 6, 6, 6);
    displayLayout->setHorizontalSpacing(8);
    displayLayout->setVerticalSpacing(1);
    for (int i = 0; i < 4; ++i) {
        LCD_Zeile[size_t(i)] = new LedMatrix(channels::DisplayColumns, PDisplay);
        LCD_Zeile[size_t(i)]->setObjectName(QStringLiteral("LCD_Zeile%1").arg(i + 1));
        displayLayout->addWidget(LCD_Zeile[size_t(i)], i, 0);
        auto* b = new QPushButton(QString::number(i + 1), PDisplay);
        b->setObjectName(QStringLiteral("BTaste%1").arg(i + 1));
        b->setProperty("tag", i);
        b->setToolTip(QStringLiteral("Taste %1 des Boards").arg(i + 1));
        // Without focus, a click on a board key leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a spin
        // field could press one.
        b->setAutoDefault(false);
        b->setFixedWidth(44);
        // Press and release are handled apart, where clicked would report just the end, so
        // KeyLatch stays set for as long as the button is held.
        connect(b, &QPushButton::pressed, this, [this, i] { BTaste1MouseDown(i); });
        connect(b, &QPushButton::released, this, [this, i] { BTaste1MouseUp(i); });
        BTaste[size_t(i)] = b;
        displayLayout->addWidget(b, i, 1, Qt::AlignVCenter);
    }
    displayLayout->setColumnStretch(0, 1);
    // Disabling the frame disables the four key buttons in it too. ReceiveSyncReply enables it
    // once the board has answered.
    PDisplay->setEnabled(false);
    middle->addWidget(PDisplay);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(4);
    GroupBox2 = new QGroupBox(QStringLiteral("Scope"), panel);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* scopeLayout = new QVBoxLayout(GroupBox2);
    scopeLayout->setContentsMargins(6, 4, 6, 6);
    BStart = new QPushButton(QStringLiteral("START"), GroupBox2);
    BStart->setObjectName(QStringLiteral("BStart"));
    BStop = new QPushButton(QStringLiteral("STOPP"), GroupBox2);
    BStop->setObjectName(QStringLiteral("BStop"));
    SEAnzahlPunkte = MakeSpin(10, 1000, 200, QStringLiteral("SEAnzahlPunkte"), GroupBox2);
    SEAnzahlPunkte->setToolTip(QStringLiteral("Anzahl Punkte im sichtbaren Bereich"));
    RBAnalog = new QRadioButton(QStringLiteral("Analog"), GroupBox2);
    RBAnalog->setObjectName(QStringLiteral("RBAnalog"));
    RBDigital = new QRadioButton(QStringLiteral("Digital"), GroupBox2);
    RBDigital->setObjectName(QStringLiteral("RBDigital"));
    RBAnalog->hide(); // only the analog source records; the choice is kept, not offered
    RBDigital->hide();
    for (QPushButton* b : {BStart, BStop})
        b->setAutoDefault(false);
    scopeLayout->addWidget(BStart);
    scopeLayout->addWidget(BStop);
    scopeLayout->addWidget(new QLabel(QStringLiteral("X-Achse:"), GroupBox2));
    scopeLayout->addWidget(SEAnzahlPunkte);
    scopeLayout->addStretch(1);
    GroupBox2->setFixedWidth(104);
    lower->addWidget(GroupBox2);

    PageControl1 = new QTabWidget(panel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(false);

    // The pages are created without a parent; addTab hands them to the tab widget, which then owns
    // them.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* intervals = new QGridLayout(TabSheet1);
    intervals->setContentsMargins(8, 8, 8, 8);
    REDebugIntervall = MakeSpin(50, 10000, 100, QStringLiteral("REDebugIntervall"), TabSheet1);
    RERemoteDisplayIntervall =
        MakeSpin(50, 10000, 150, QStringLiteral("RERemoteDisplayIntervall"), TabSheet1);
    // With typing blocked and steps of 50, the intervals stay on multiples of 50, unless a stored
    // value off that grid was restored.
    for (QSpinBox* s : {REDebugIntervall, RERemoteDisplayIntervall}) {
        s->setSingleStep(50);
        StepOnly(s);
        s->setMinimumWidth(80);
    }
    intervals->addWidget(new QLabel(QStringLiteral("Analogdaten:"), TabSheet1), 0, 0);
    intervals->addWidget(REDebugIntervall, 0, 1);
    intervals->addWidget(new QLabel(QStringLiteral("Intervall (ms)"), TabSheet1), 0, 2);
    intervals->addWidget(new QLabel(QStringLiteral("Remote-Display:"), TabSheet1), 1, 0);
    intervals->addWidget(RERemoteDisplayIntervall, 1, 1);
    intervals->addWidget(new QLabel(QStringLiteral("Intervall (ms)"), TabSheet1), 1, 2);
    intervals->setRowStretch(2, 1);
    intervals->setColumnStretch(3, 1);
    PageControl1->addTab(TabSheet1, QStringLiteral("Intervall"));

    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    auto* scopePage = new QVBoxLayout(TabSheet4);
    scopePage->setContentsMargins(2, 2, 2, 2);
    // The scope creates the list box, but from here on the tab page is its parent and places it
    // through the page's layout.
    Scope->ListBox()->setParent(TabSheet4);
    scopePage->addWidget(Scope->ListBox());
    PageControl1->addTab(TabSheet4, QStringLiteral("Scope"));

    TabSheet10 = new QWidget;
    TabSheet10->setObjectName(QStringLiteral("TabSheet10"));
    auto* motor = new QGridLayout(TabSheet10);
    motor->setContentsMargins(6, 4, 6, 2);
    motor->setVerticalSpacing(2);
    ChkMotorTest = new QCheckBox(QStringLiteral("Motortest aktiv"), TabSheet10);
    ChkMotorTest->setObjectName(QStringLiteral("ChkMotorTest"));
    motor->addWidget(ChkMotorTest, 0, 0, 1, 5);
    Slider_Vorne = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("Slider_Vorne"), TabSheet10);
    Slider_Hinten = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("Slider_Hinten"), TabSheet10);
    Slider_Links = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("Slider_Links"), TabSheet10);
    Slider_Rechts = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("Slider_Rechts"), TabSheet10);
    Slider_ALLE = MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("Slider_ALLE"), TabSheet10);
    QPalette red = Slider_ALLE->palette();
    red.setColor(QPalette::Highlight, QColor(0xD0, 0x20, 0x20));
    red.setColor(QPalette::Button, QColor(0xF0, 0x90, 0x90));
    Slider_ALLE->setPalette(red);
    const QStringList motorNames = {QStringLiteral("vorne"), QStringLiteral("hinten"),
                                    QStringLiteral("links"), QStringLiteral("rechts"),
                                    QStringLiteral("ALLE")};
    // The order must match motorNames, because the index joins slider and caption. Index 4, the
    // common slider, is also the one whose caption is coloured red.
    const QSlider* motorSliders[] = {Slider_Vorne, Slider_Hinten, Slider_Links, Slider_Rechts, Slider_ALLE};
    for (int i = 0; i < 5; ++i) {
        QSlider* s = const_cast<QSlider*>(motorSliders[i]);
        auto* value = new QLabel(QStringLiteral("0"), TabSheet10);
        value->setAlignment(Qt::AlignCenter);
        // The label is the context object of the connection, so Qt drops the connection when the
        // label is destroyed and the captured pointer is not used afterwards.
        connect(s, &QSlider::valueChanged, value, [value](int v) { value->setNum(v); });
        auto* name = new QLabel(motorNames[i], TabSheet10);
        name->setAlignment(Qt::AlignCenter);
        if (i == 4) name->setStyleSheet(QStringLiteral("color: #c01010; font-weight: bold"));
        motor->addWidget(s, 1, i, Qt::AlignHCenter);
        motor->addWidget(value, 2, i);
        motor->addWidget(name, 3, i);
    }
    connect(Slider_ALLE, &QSlider::valueChanged, this, [this](int) { Slider_ALLEChange(); });
    PageControl1->addTab(TabSheet10, QStringLiteral("Motortest"));

    Control = new QWidget;
    Control->setObjectName(QStringLiteral("Control"));
    auto* control = new QGridLayout(Control);
    control->setContentsMargins(6, 4, 6, 2);
    control->setVerticalSpacing(2);
    for (int i = 0; i < 4; ++i) {
        // The first three sliders are signed and centred on 0; the fourth runs from 0 to 255.
        // CurrentInputs passes these values on as int, so the sign is kept.
        QSlider* s = i < 3 ? MakeSlider(Qt::Vertical, -127, 127, QStringLiteral("An%1").arg(i), Control)
                           : MakeSlider(Qt::Vertical, 0, 255, QStringLiteral("An3"), Control);
        An03[size_t(i)] = s;
        auto* value = new QLabel(QStringLiteral("0"), Control);
        value->setAlignment(Qt::AlignCenter);
        connect(s, &QSlider::valueChanged, value, [value](int v) { value->setNum(v); });
        control->addWidget(s, 0, i, Qt::AlignHCenter);
        control->addWidget(value, 1, i);
        auto* name = new QLabel(QStringLiteral("An%1").arg(i), Control);
        name->setAlignment(Qt::AlignCenter);
        control->addWidget(name, 2, i);
    }
    auto* fields = new QGridLayout;
    fields->setVerticalSpacing(2);
    for (int i = 0; i < 4; ++i) {
        // Index i stands for field An(i + 4): An47[0] is An4 and An47[3] is An7. The keys in the
        // settings follow the same numbering.
        An47[size_t(i)] = MakeSpin(0, 255, 0, QStringLiteral("An%1").arg(i + 4), Control);
        fields->addWidget(new QLabel(QStringLiteral("An%1").arg(i + 4), Control), i, 0);
        fields->addWidget(An47[size_t(i)], i, 1);
    }
    // The fields take column 4 beside the sliders and span three rows: slider, value and name.
    control->addLayout(fields, 0, 4, 3, 1);
    PageControl1->addTab(Control, QStringLiteral("Control"));
    lower->addWidget(PageControl1, 1);
    middle->addLayout(lower, 1);
    row->addLayout(middle, 1);

    // Right: version, the buttons that leave the window, the CSV files, the settings.
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    GroupBox4 = new QGroupBox(panel);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    auto* info = new QVBoxLayout(GroupBox4);
    info->setContentsMargins(6, 6, 6, 6);
    info->setSpacing(4);
    LVersion = new QLabel(GroupBox4);
    LVersion->setObjectName(QStringLiteral("LVersion"));
    LVersion->setWordWrap(true);
    QFont bold = LVersion->font();
    bold.setBold(true);
    LVersion->setFont(bold);
    LinkLabel = new QLabel(GroupBox4);
    LinkLabel->setObjectName(QStringLiteral("LinkLabel"));
    LinkLabel->setText(QStringLiteral("<a href=\"http://%1\">%1</a>").arg(TFMain::WebAddress));
    LinkLabel->setOpenExternalLinks(true);
    LinkLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Qt reads a single ampersand as the mark of a shortcut key; the doubled one appears as one
    // "&".
    BitBtn4 = new QPushButton(QStringLiteral("Controller flashen && Terminal..."), GroupBox4);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn5 = new QPushButton(QStringLiteral("Exit"), GroupBox4);
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    BExportCSV = new QPushButton(QStringLiteral("Export (.csv)"), GroupBox4);
    BExportCSV->setObjectName(QStringLiteral("BExportCSV"));
    BLoadCSV = new QPushButton(QStringLiteral("Load (.csv)"), GroupBox4);
    BLoadCSV->setObjectName(QStringLiteral("BLoadCSV"));
    for (QPushButton* b : {BitBtn4, BitBtn5, BExportCSV, BLoadCSV})
        b->setAutoDefault(false);
    info->addWidget(LVersion);
    info->addWidget(LinkLabel);
    info->addWidget(BitBtn4);
    info->addWidget(BitBtn5);
    auto* csv = new QHBoxLayout;
    csv->addWidget(BExportCSV);
    csv->addWidget(BLoadCSV);
    info->addLayout(csv);
    info->addStretch(1);
    right->addWidget(GroupBox4, 1);

    GroupBox6 = new QGroupBox(QStringLiteral("Quendelhorn-Parameter"), panel);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    auto* params = new QVBoxLayout(GroupBox6);
    params->setContentsMargins(6, 4, 6, 6);
    QH_WriteParam = new QPushButton(QStringLiteral("Settings..."), GroupBox6);
    QH_WriteParam->setObjectName(QStringLiteral("QH_WriteParam"));
    QH_WriteParam->setToolTip(QStringLiteral("Steer-Board Parametereinstellungen"));
    QH_WriteParam->setAutoDefault(false);
    QH_WriteParam->setEnabled(false); // until a compatible board answered
    params->addWidget(QH_WriteParam);
    right->addWidget(GroupBox6, 0);
    auto* rightBox = new QWidget(panel);
    rightBox->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    rightBox->setFixedWidth(210);
    row->addWidget(rightBox);

    connect(BitBtn4, &QPushButton::clicked, this, &TFDebug::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFDebug::BitBtn5Click);
    connect(QH_WriteParam, &QPushButton::clicked, this, &TFDebug::QH_WriteParamClick);
    // The 8 pixels are the row's margins of 4 above and 4 below, so the analog group just fits.
    panel->setFixedHeight(groupHeight + 8);
    return panel;
}

// ---------------------------------------------------------------------------------
// Settings of subkey "Debug"

void TFDebug::RestoreSettings() {
    SettingsStore& s = Settings();
    // The field's present value is the fallback, so a missing entry changes nothing. A stored
    // number outside the field's range is clamped by setValue, for example 5000 points to 1000.
    SEAnzahlPunkte->setValue(s.Int(Debug, QStringLiteral("SEAnzahlPunkte_Value"), SEAnzahlPunkte->value()));
    REDebugIntervall->setValue(
        s.Int(Debug, QStringLiteral("REDebugIntervall_Value"), REDebugIntervall->value()));
    RERemoteDisplayIntervall->setValue(
        s.Int(Debug, QStringLiteral("RERemoteDisplayIntervall_Value"), RERemoteDisplayIntervall->value()));
    // One flag is enough for both buttons: they share a parent, so checking one unchecks the
    // other.
    const bool analog = s.Bool(Debug, QStringLiteral("RBAnalog_Checked"), RBAnalog->isChecked());
    (analog ? RBAnalog : RBDigital)->setChecked(true);
    // The members are set directly and not through SetSEAdresse, which would send a frame and
    // start the poll timer while the window is still being constructed. The bounds repeat those of
    // the two setters.
    seAdresse = qBound(0, s.Int(Debug, QStringLiteral("SEAdresse_Value"), seAdresse), 26);
    seAnzahlSPS = qBound(1, s.Int(Debug, QStringLiteral("SEAnzahlSPS_Value"), seAnzahlSPS), 26);
    for (int i = 0; i < 4; ++i)
        An47[size_t(i)]->setValue(
            s.Int(Debug, QStringLiteral("An%1_Value").arg(i + 4), An47[size_t(i)]->value()));
}

void TFDebug::SaveSettings() {
    SettingsStore& s = Settings();
    s.SetInt(Debug, QStringLiteral("SEAnzahlPunkte_Value"), SEAnzahlPunkte->value());
    s.SetInt(Debug, QStringLiteral("REDebugIntervall_Value"), REDebugIntervall->value());
    s.SetInt(Debug, QStringLiteral("RERemoteDisplayIntervall_Value"), RERemoteDisplayIntervall->value());
    s.SetBool(Debug, QStringLiteral("RBAnalog_Checked"), RBAnalog->isChecked());
    s.SetInt(Debug, QStringLiteral("SEAdresse_Value"), seAdresse);
    s.SetInt(Debug, QStringLiteral("SEAnzahlSPS_Value"), seAnzahlSPS);
    for (int i = 0; i < 4; ++i)
        s.SetInt(Debug, QStringLiteral("An%1_Value").arg(i + 4), An47[size_t(i)]->value());
    // x() and y() include the window frame, as move() expects, while width() and height() exclude
    // it, as resize() expects. showEvent relies on these pairs when it restores the window.
    s.SetInt(Debug, QStringLiteral("FDebug_Left"), x());
    s.SetInt(Debug, QStringLiteral("FDebug_Top"), y());
    s.SetInt(Debug, QStringLiteral("FDebug_Width"), width());
    s.SetInt(Debug, QStringLiteral("FDebug_Height"), height());
    s.Sync();
}

void TFDebug::SetSEAdresse(int address) {
    // The address is clamped before it is compared: 40 becomes 26, and if 26 is already set
    // nothing happens. Without the early return, setting the same address again would drop the
    // running connection and start over.
    address = qBound(0, address, 26);
    if (address == seAdresse) return;
    seAdresse = address;
    SEAdresseChange();
}

void TFDebug::SetSEAnzahlSPS(int count) {
    // Nothing is sent here; the next tick picks up the count through CurrentInputs.
    seAnzahlSPS = qBound(1, count, 26);
}

// ---------------------------------------------------------------------------------
// Show and paint

void TFDebug::showEvent(QShowEvent* e) {
    // Restoring a minimised window is no new show: the poll and the display carry on.
    if (e->spontaneous()) {
        QDialog::showEvent(e);
        return;
    }
    // The stored geometry is applied at the first show only. After that, closing and reopening
    // leaves the window where the user put it.
    if (!positioned) {
        positioned = true;
        SettingsStore& s = Settings();
        const int w = s.Int(Debug, QStringLiteral("FDebug_Width"), width());
        const int h = s.Int(Debug, QStringLiteral("FDebug_Height"), height());
        // Stored sizes have a lower limit, so a tiny or damaged entry cannot open a window too
        // small to use: a width of 300 becomes 862.
        resize(qMax(w, MinimumWidth), qMax(h, 400));
        // Both coordinates must be stored; with one alone the window is centred on the primary
        // screen, as on a first start.
        if (s.Contains(Debug, QStringLiteral("FDebug_Left")) &&
            s.Contains(Debug, QStringLiteral("FDebug_Top")))
            move(s.Int(Debug, QStringLiteral("FDebug_Left"), x()),
                 s.Int(Debug, QStringLiteral("FDebug_Top"), y()));
        else if (const QScreen* screen = QApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(e);
    // Lets done() run its closing steps again; without this, a reopened window would close without
    // stopping the timer or saving.
    closing = false;
    FormShow();
}

void TFDebug::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    // Any repaint of the window comes through here, so FormPaint must stay cheap and change
    // widgets just when their content differs.
    FormPaint();
}

void TFDebug::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // The scope's onCaption hook can overwrite the window title; regaining the focus brings the
    // main window's caption back through FormPaint.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormPaint();
}

void TFDebug::FormShow() {
    // Called directly and not left to the first paint event, so that series and labels exist
    // before the timer starts asking for data.
    FormPaint();
    Timer1->start();
    // A choice made at an earlier close must not carry over: unless BitBtn4 sets the flag again,
    // closing also closes the main window.
    KeepMainWindow = false;
    Poll.RequestLabels();
    SetDisplayLines(channels::StartLines);
}

void TFDebug::MakeRowLabels() {
    // Makes a value and a name label for each channel, though just the first 16 rows are visible.
    // The second page does not show the hidden labels; it writes its texts into the visible ones.
    // With a panel 226 pixels wide, names run from 5 to 126 and values from 126 to 221.
    const int top = RowsCaption->y();
    const int rowHeight = RowsCaption->sizeHint().height();
    const int panelWidth = RowsPanel->width();
    for (int c = 0; c < int(AnalogCount); ++c) {
        auto* value = new QLabel(QStringLiteral("??"), RowsPanel);
        value->setFont(RowsCaption->font());
        value->setGeometry(panelWidth - 100, top + c * rowHeight + 2, 95, rowHeight);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setObjectName(QStringLiteral("ValueLabel%1").arg(c));
        // Labels lie on top of RowsPanel and receive the mouse first, so they need the filter
        // themselves.
        value->installEventFilter(this);
        QPalette vp = value->palette();
        // Asks the scope for the series colour, so BuildSeries must have run before.
        vp.setColor(QPalette::WindowText, Replaced(c, Scope->SeriesColour(c)));
        value->setPalette(vp);
        value->setVisible(c < RowsShown);
        ValueLabels[size_t(c)] = value;

        auto* name = new QLabel(Scope->Title(c), RowsPanel);
        name->setFont(RowsCaption->font());
        name->setGeometry(5, top + c * rowHeight + 2, panelWidth - 5 - 100, rowHeight);
        name->setObjectName(QStringLiteral("NameLabel%1").arg(c));
        name->installEventFilter(this);
        QPalette np = name->palette();
        np.setColor(QPalette::WindowText, NameColour);
        name->setPalette(np);
        name->setVisible(c < RowsShown);
        NameLabels[size_t(c)] = name;
    }
}

void TFDebug::FormPaint() {
    if (FirstPaint) {
        // Cleared before the work starts, so a paint set off from inside this block cannot build
        // the series a second time.
        FirstPaint = false;
        Scope->SampleCounter = 1;
        // The mask is stored as a signed number, so a set bit 31 reads back as negative; the cast
        // to uint32_t restores the bits. With all 32 bits set, -1 is stored and becomes
        // 0xFFFFFFFF.
        const int mask = Settings().Int(Debug, QStringLiteral("ActiveSeries"), int(DefaultActiveSeries));
        Scope->BuildSeries(uint32_t(mask));
        // Runs between BuildSeries, which supplies titles and colours, and SeriesReady, which lets
        // the Receive methods write into the labels.
        MakeRowLabels();
        Scope->ReattachListBox();
        if (FMain) FMain->ComPort1->SetTerminalConnected(true);
        SeriesReady = true;
    }
    Scope->ApplyColourReplacements();
    if (FMain) {
        const QString caption = FMain->windowTitle();
        // Setting a text schedules a repaint, and painting leads back here. Comparing first ends
        // that cycle once the caption matches.
        if (LVersion->text() != caption) LVersion->setText(caption);
        if (windowTitle() != caption) setWindowTitle(caption);
    }
}

void TFDebug::SetDisplayLines(const std::array<QString, 4>& lines) {
    for (size_t i = 0; i < 4; ++i)
        LCD_Zeile[i]->SetText(lines[i]);
}

bool TFDebug::eventFilter(QObject* watched, QEvent* e) {
    // A left press on any watched widget switches the page. Returning true ends the event there;
    // otherwise a press on a label would travel on to RowsPanel and GroupBox3, whose filters would
    // switch the page again.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        GroupBox3Click();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------
// Received frames

bool TFDebug::Recording() const {
    return Scope->Recording;
}

void TFDebug::ScopeStep(const Payload&) {
    Scope->ScopeStep();
}

void TFDebug::ReceiveDebugData(const Payload& p) {
    // The labels written below are created at the first paint; until then their pointers lead
    // nowhere.
    if (!SeriesReady) return;
    const auto values = channels::DebugValues(p);
    for (int c = 0; c < int(AnalogCount); ++c) {
        // On the first page channel 5 goes to row 5. On the second page channel 21 goes to row 5,
        // while channel 5 gives -11 and is skipped.
        const int row = LabelPage == 0 ? c : c - RowsShown;
        if (row >= 0 && row < RowsShown)
            ValueLabels[size_t(row)]->setText(QString::number(values[size_t(c)]));
    }
    // The scope gets the values of all channels whichever label page is showing, so switching
    // pages does not affect a recording.
    if (Scope->Recording && RBAnalog->isChecked()) Scope->AppendSample(values);
    // The character moves on with each debug frame shown, so a still character tells the user that
    // no data arrives.
    LRxDaten->setText(channels::ActivityCharacter(ActivityIndex));
    ++ActivityIndex;
}

void TFDebug::ReceiveAnalogLabel(uint8_t index, const Payload& p) {
    if (index >= AnalogCount) {
        TheDialogs().Message(QStringLiteral("FEHLER"), QStringLiteral("Titel-Index: %1").arg(index),
                             MsgIcon::Error);
        return;
    }
    if (!SeriesReady) return; // before the first paint there is no series to name
    Scope->SetTitle(index, channels::LabelText(p));
    RefreshNameLabels();
    // Titles arrive one by one; the list box is refilled after the last channel's title and not
    // for each of them.
    if (index + 1u == AnalogCount) Scope->ReattachListBox();
    // Reached only when the title was taken over. A rejected index or a title before the first
    // paint is not reported to Poll.
    Poll.LabelReceived(index);
}

void TFDebug::ReceiveDisplayLine(uint8_t line, const Payload& p) {
    // The display has four lines, 0 to 3; a higher number would index past LCD_Zeile.
    if (line >= 4) return;
    LCD_Zeile[line]->SetText(channels::DisplayLine(p));
}

void TFDebug::ReceiveSyncReply() {
    // Marks the connection as up and frees the display with its keys. ShowNoConnection and
    // SEAdresseChange take both back.
    DebugOutActive = true;
    PDisplay->setEnabled(true);
}

void TFDebug::ReceiveVersion(const Payload& p) {
    const auto v = channels::Version::From(p);
    if (v.Compatible()) {
        // A compatible board is asked to synchronise; its answer arrives in ReceiveSyncReply,
        // which enables the display.
        BSyncClick();
        QH_WriteParam->setEnabled(true);
    } else {
        // The poll stops before the message appears, so no tick sends to an incompatible board
        // while the user reads it.
        Timer1->stop();
        QH_WriteParam->setEnabled(false);
        TheDialogs().Message(QStringLiteral("WARNUNG"), v.Incompatible(), MsgIcon::Error);
    }
    // Set for an incompatible board too: the flag says that a version came in, not that it fits.
    // Closing and a change of address clear it.
    VersionKnown = true;
}

void TFDebug::ReceiveRunState(const Payload&) {}

void TFDebug::GroupBox3Click() {
    // Names change at once, values with the next debug frame, so for a moment the old page's
    // numbers stand beside the new names.
    LabelPage = LabelPage == 0 ? 1 : 0;
    RefreshNameLabels();
}

void TFDebug::RefreshNameLabels() {
    // During the first paint the labels exist before SeriesReady is set, and a title hook called
    // in between may pass. Before the labels exist there is nothing to write.
    if (!SeriesReady && NameLabels[0] == nullptr) return;
    // On the second page s is 16, so channel 16 fills label 0 and channel 31 label 15. On the
    // first page the loop also fills the hidden labels.
    const int s = RowsShown * LabelPage;
    for (int i = s; i < Scope->SeriesCount(); ++i)
        if (QLabel* l = NameLabels[size_t(i - s)]) l->setText(Scope->Title(i));
}

void TFDebug::ShowNoConnection() {
    // Used both when a tick reports a lost connection and when the window closes, so it sends
    // nothing and leaves the timer alone.
    DebugOutActive = false;
    PDisplay->setEnabled(false);
    SetDisplayLines(channels::NoConnectionLines);
    Poll.NoConnection();
}

// ---------------------------------------------------------------------------------
// Sending

void TFDebug::Send(const OutFrame& f) {
    // Without a main window there is no port to send through, and the frame is dropped silently.
    if (FMain) FMain->SendFrame(f.letter, f.address, f.length, std::span<const uint8_t>(f.payload));
}

PollInputs TFDebug::CurrentInputs() const {
    // Takes a snapshot of the controls, so Poll works on plain values and does not touch widgets.
    // Address (0 to 26) and motor sliders (0 to 255) fit in a byte, so their casts lose nothing.
    PollInputs in;
    in.address = uint8_t(seAdresse);
    in.busDeviceCount = seAnzahlSPS;
    in.debugIntervalMs = REDebugIntervall->value();
    in.displayIntervalMs = RERemoteDisplayIntervall->value();
    in.motorTest = ChkMotorTest->isChecked();
    // The order fixes the motor's index: front, rear, left, right. Slider_ALLE is absent because
    // it acts by moving these four.
    const QSlider* motor[] = {Slider_Vorne, Slider_Hinten, Slider_Links, Slider_Rechts};
    for (size_t i = 0; i < 4; ++i)
        in.motor[i] = uint8_t(motor[i]->value());
    for (size_t i = 0; i < 4; ++i)
        in.analog[i] = An03[i]->value();
    for (size_t i = 0; i < 4; ++i)
        in.analogFields[i] = An47[i]->value();
    // An empty std::function counts as false, so a missing hook means that the editor is not
    // visible; calling it would throw.
    in.editorVisible = editorVisible && editorVisible();
    return in;
}

void TFDebug::RxSwitch17Click() {
    // One poll step, run by the timer and also by the key handlers. Tick returns true when the
    // connection counts as lost.
    if (Poll.Tick(CurrentInputs(), [this](const OutFrame& f) { Send(f); })) ShowNoConnection();
}

void TFDebug::BSyncClick() {
    Send(PollSchedule::SyncRequest(uint8_t(seAdresse)));
}

void TFDebug::BTaste1MouseDown(int tag) {
    if (tag < 0 || tag > 3) return;
    KeyLatch[size_t(tag)] = true;
    // Runs a tick at once, so the key press does not wait for the timer.
    RxSwitch17Click();
}

void TFDebug::BTaste1MouseUp(int tag) {
    if (tag < 0 || tag > 3) return;
    KeyLatch[size_t(tag)] = false;
    // The release gets its own tick as well, so Poll is also run promptly when a key is let go.
    RxSwitch17Click();
}

void TFDebug::Slider_ALLEChange() {
    // Nothing is sent from here; the next tick reads the four sliders. Moving one of them
    // afterwards leaves Slider_ALLE where it is.
    const int v = Slider_ALLE->value();
    for (QSlider* s : {Slider_Vorne, Slider_Hinten, Slider_Links, Slider_Rechts})
        s->setValue(v);
}

// ---------------------------------------------------------------------------------
// Closing and the buttons

void TFDebug::done(int r) {
    // close(), Escape and the title bar's button end up here, since QDialog turns them into
    // reject() and that into done(). The closing flag keeps the steps below from running twice if
    // another close arrives while FormClose is still waiting.
    if (closing || !isVisible()) {
        QDialog::done(r);
        return;
    }
    closing = true;
    FormCloseQuery();
    FormClose();
    QDialog::done(r);
}

void TFDebug::FormCloseQuery() {
    // The mask is stored only once the series exist; a window closed before that would replace the
    // user's selection with one that was never loaded.
    if (Scope->StoreActiveSeries && Scope->SeriesBuilt())
        Settings().SetInt(Debug, QStringLiteral("ActiveSeries"), int(Scope->ActiveMask()));
    // Goes out whether or not the motor test is ticked, and ahead of the idle frame that FormClose
    // sends.
    Send(PollSchedule::MotorValues(uint8_t(seAdresse), {}));
}

void TFDebug::FormClose() {
    // The timer stops first, so that no poll frame can follow the idle frame.
    Timer1->stop();
    Send(PollSchedule::Idle());
    ShowNoConnection();
    // Leaves the last frames time to go out before the port may be disconnected below.
    TheClock().WaitMs(CloseWaitMs);
    VersionKnown = false;
    SaveSettings();
    if (FMain && FMain->CBCloseComport_Checked) FMain->ComPort1->SetTerminalConnected(false);
    // Closing this window normally closes the program's main window too; BitBtn4Click sets
    // KeepMainWindow to prevent that.
    if (!KeepMainWindow && FMain) FMain->RequestClose();
}

void TFDebug::SEAdresseChange() {
    // No tick may run between the old address and the new one. Display and version state are reset
    // as for a fresh connection, and the poll then restarts with seAdresse, which SetSEAdresse has
    // already updated.
    Timer1->stop();
    setWindowTitle(QStringLiteral("Verbinde mit Quendelhorn..."));
    SetDisplayLines(channels::ConnectingLines);
    DebugOutActive = false;
    PDisplay->setEnabled(false);
    NoDataTicks = 0;
    Send(PollSchedule::Idle());
    VersionKnown = false;
    Timer1->start();
}

void TFDebug::BitBtn4Click() {
    // Must be set before close(), because FormClose reads it during that call.
    KeepMainWindow = true;
    close();
}

void TFDebug::BitBtn5Click() {
    close();
}

void TFDebug::QH_WriteParamClick() {
    // Stopped before the wait, so no tick sends a new request in the 50 ms before the editor
    // opens.
    Timer1->stop();
    TheClock().WaitMs(EditorWaitMs);
    if (FQH_Config) FQH_Config->exec();
}
