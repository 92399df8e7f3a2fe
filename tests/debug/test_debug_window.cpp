#include "app/LedIndicator.h"
#include "app/MainWindow.h"
#include "app/TerminalWidget.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "debug/ActivityIndicator.h"
#include "debug/ChannelModel.h"
#include "debug/DebugWindow.h"
#include "debug/LedMatrix.h"
#include "debug/ScopeView.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/ShardedMain.h"
#include "tests/common/TestSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <memory>

using namespace qh;

namespace {

constexpr int SyncTimeoutMs = 15000;
constexpr int WatchdogTimeoutMs = 20000;

using test::P;

struct SeenFrame {
    char letter;
    uint8_t address;
    QByteArray payload;
};

// One scripted person for the whole run: every case starts with no answers and nothing shown.
std::unique_ptr<test::ScriptedDialogs> dialogs;

// The simulated board on a pseudo-terminal, reached through a link that follows it when it
// vanishes and returns; it outlives the programs made against it.
struct Board {
    test::TempSettings settings;
    sim::SimHost host{[] {
        sim::SimOptions o;
        o.throttle = false;
        return o;
    }()};
    QString linkPath = settings.Dir() + QStringLiteral("/board");
    int compat = 0;
    std::vector<SeenFrame> seen;
    QObject context;

    Board() {
        host.Run([&](sim::SimBoard& board) {
            board.SetLinkPath(linkPath);
            compat = board.State<sim::FirmwareState>().compat;
        });
        QString error;
        if (!host.Start(&error)) qFatal("simulated board: %s", qPrintable(error));
        QObject::connect(&host.Board(), &sim::SimBoard::FrameReceived, &context,
                         [this](char l, uint8_t a, const QByteArray& p) {
                             seen.push_back({l, a, p});
                         });
    }
    void SetCompat(int c) {
        host.Run([c](sim::SimBoard& board) { board.State<sim::FirmwareState>().compat = c; });
    }
    void SetSilent(bool on) {
        host.Run([on](sim::SimBoard& board) { board.SetSilent(on); });
    }
    bool SawLast(char letter) const { return !seen.empty() && seen.back().letter == letter; }
};
std::unique_ptr<Board> board;

// The program under test. Cases that need a board share one program, synchronised once;
// a case that leaves it changed retires it, and the next case makes a new one.
std::unique_ptr<qh::test::ProgramUnderTest> program;

template <class T> T* Child(const char* name) {
    return test::Control<T>(program->debug, name);
}
QTimer* PollTimer() {
    return Child<QTimer>("pollTimer");
}
ScopeView* Scope() {
    return Child<ScopeView>("scope");
}
QCheckBox* MotorTestCheck() {
    return Child<QCheckBox>("motorTestCheck");
}
QSlider* Slider(const char* name) {
    return Child<QSlider>(name);
}
QLabel* ValueLabel(int row) {
    return Child<QLabel>(qPrintable(QStringLiteral("valueLabel%1").arg(row)));
}
QLabel* NameLabel(int row) {
    return Child<QLabel>(qPrintable(QStringLiteral("nameLabel%1").arg(row)));
}
LedMatrix* DisplayLine(int line) { // 1..4
    return Child<LedMatrix>(qPrintable(QStringLiteral("displayLine%1").arg(line)));
}
QPushButton* DisplayKey(int key) { // 1..4
    return Child<QPushButton>(qPrintable(QStringLiteral("displayKey%1").arg(key)));
}
const char* const MotorSliders[] = {"frontMotorSlider", "rearMotorSlider", "leftMotorSlider",
                                    "rightMotorSlider", "allMotorsSlider"};

void Retire() {
    if (program && program->debug) PollTimer()->stop();
    program.reset();
}

// A program of its own with no board behind its port.
void Unconnected() {
    Retire();
    program = std::make_unique<qh::test::ProgramUnderTest>();
}

bool Synced() {
    const PollState& s = program->debug->LinkState();
    return s.debugOutActive && s.versionKnown && !s.labelRequestPending &&
           ValueLabel(0)->text() != QLatin1String("??");
}

bool MotorFrameSeen(const QByteArray& values) {
    return std::any_of(board->seen.begin(), board->seen.end(),
                       [&](const SeenFrame& f) { return f.letter == 't' && f.payload.startsWith(values); });
}

// The board's program, made when there is none; true once it is synchronised. Each case
// starts with the motor test off and asked for again, and nothing seen or shown.
bool Live(bool show = true) {
    if (!board) board = std::make_unique<Board>();
    board->SetSilent(false);
    if (!program) {
        program = std::make_unique<qh::test::ProgramUnderTest>();
        program->Link().SetPort(board->linkPath);
    } else {
        program->debug->StopMotors(true);
        // The stop's zeros go out with the next cycle; the case starts after them.
        board->seen.clear();
        if (program->Link().IsOpen())
            TheClock().WaitUntil([] { return MotorFrameSeen(QByteArray(4, '\0')); }, SyncTimeoutMs);
    }
    dialogs->shown.clear();
    dialogs->answers.clear();
    board->seen.clear();
    if (!show) return true;
    program->debug->show();
    return TheClock().WaitUntil(Synced, SyncTimeoutMs);
}

// The poll in virtual time, one cycle per step, until done() holds: the watchdog's
// seconds pass at once. Replies that were on their way still arrive meanwhile.
bool PollInVirtualTime(const std::function<bool()>& done, int timeoutMs) {
    PollTimer()->stop();
    VirtualClock clock;
    clock.stepMs = PollSchedule::TickMs;
    clock.onAdvance = [](qint64) { program->debug->PollTick(); };
    SetClock(&clock);
    const bool held = clock.WaitUntil(done, timeoutMs);
    SetClock(nullptr);
    PollTimer()->start();
    return held;
}

// The motor test on at 128 for all four, the propeller question answered Yes.
bool StartMotors() {
    Slider("allMotorsSlider")->setValue(128);
    dialogs->answers.push_back(true);
    MotorTestCheck()->setChecked(true);
    if (!MotorTestCheck()->isChecked()) return false;
    return TheClock().WaitUntil([] { return MotorFrameSeen(QByteArray("\x80\x80\x80\x80", 4)); },
                                SyncTimeoutMs);
}

// Motor frames seen since board->seen was cleared: a zero one arrives, and none but zeros
// follow it (a frame sent before the stop may still be on its way).
bool MotorFramesZeroFromHere(int watchMs = 700) {
    const QByteArray zeros(4, '\0');
    const std::vector<SeenFrame>& seen = board->seen;
    auto firstZero = [&]() -> qsizetype {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].letter == 't' && seen[i].payload.left(4) == zeros) return qsizetype(i);
        return -1;
    };
    if (!TheClock().WaitUntil([&] { return firstZero() >= 0; }, SyncTimeoutMs)) return false;
    TheClock().WaitMs(watchMs);
    for (size_t i = size_t(firstZero()); i < seen.size(); ++i)
        if (seen[i].letter == 't' && seen[i].payload.left(4) != zeros) return false;
    return true;
}

bool MotorsStopped() {
    if (MotorTestCheck()->isChecked()) return false;
    return std::all_of(std::begin(MotorSliders), std::end(MotorSliders),
                       [](const char* name) { return Slider(name)->value() == 0; });
}

QString Padded(const char* text) {
    return QString::fromUtf8(text).leftJustified(20, QLatin1Char(' '));
}

} // namespace

class DebugWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { dialogs = std::make_unique<test::ScriptedDialogs>(); }
    void cleanupTestCase() {
        Retire();
        board.reset();
        dialogs.reset();
    }
    void init() {
        dialogs->shown.clear();
        dialogs->answers.clear();
    }

    // Without a board ----------------------------------------------------------------

    void receiveOperations() {
        test::TempSettings settings;
        Unconnected();
        DebugWindow& d = *program->debug;
        uint8_t buf[RxPayloadSize];
        std::vector<uint8_t> data(66, 0);
        data[2] = 0xFF, data[3] = 0xFF;      // channel 0: -1
        data[4] = 0x00, data[5] = 0x80;      // channel 1: -32768
        data[2 + 32] = 16, data[3 + 32] = 0; // channel 16: 16

        auto* activity = Child<ActivityIndicator>("activityIndicator");
        d.Model().ReceiveDebugData(P(data, buf)); // before the first paint: nothing to show it in
        QCOMPARE(activity->Text(), QStringLiteral("|"));
        QVERIFY(!d.findChild<QLabel*>(QStringLiteral("valueLabel0")));
        d.FirstPaint();
        QCOMPARE(ValueLabel(0)->text(), QStringLiteral("??"));
        QCOMPARE(NameLabel(5)->text(), QStringLiteral("Analog5"));
        QWidget* rows = Child<QWidget>("rowsPanel");
        QVERIFY(NameLabel(15)->isVisibleTo(rows) && !NameLabel(16)->isVisibleTo(rows));
        // A value is written in its series' colour, channel 15's replacement included, while
        // the board answers; grey while it does not, the watchdog's verdict included.
        auto colour = [](int c) { return ValueLabel(c)->palette().color(QPalette::WindowText); };
        auto* linkState = Child<QLabel>("linkStateLabel");
        QCOMPARE(linkState->text(), QStringLiteral("Keine Verbindung"));
        const QColor stale = colour(0);
        d.Model().ReceiveSyncReply();
        QCOMPARE(linkState->text(), QStringLiteral("verbunden"));
        for (int c : {0, 3, 15, 31})
            QCOMPARE(colour(c), Scope()->SeriesColour(c));
        QVERIFY(stale != colour(0));
        for (uint32_t t = 0; t <= 2 * PollSchedule::WatchdogTicks + 1; ++t)
            d.PollTick();
        QCOMPARE(linkState->text(), QStringLiteral("Keine Verbindung"));
        QCOMPARE(colour(3), stale);
        d.Model().ReceiveSyncReply();

        QStringList marks;
        for (int i = 0; i < 5; ++i) {
            d.Model().ReceiveDebugData(P(data, buf));
            marks << activity->Text();
        }
        QCOMPARE(marks, (QStringList{"|", "/", "-", "\\", "|"}));
        QCOMPARE(ValueLabel(0)->text(), QStringLiteral("-1"));
        QCOMPARE(ValueLabel(1)->text(), QStringLiteral("-32768"));

        // The second page shows channels 16..31 in the rows; values wait for the next frame.
        d.ToggleLabelPage();
        QCOMPARE(NameLabel(0)->text(), QStringLiteral("Analog16"));
        QCOMPARE(ValueLabel(0)->text(), QStringLiteral("-1"));
        d.Model().ReceiveDebugData(P(data, buf));
        QCOMPARE(ValueLabel(0)->text(), QStringLiteral("16"));
        d.ToggleLabelPage();
        QCOMPARE(NameLabel(0)->text(), QStringLiteral("Analog0"));

        // Labels: trimmed, at most 16, and an index past the channels is refused.
        d.Model().ReceiveAnalogLabel(2, P({' ', ' ', 'G', 'a', 's', ' ', 0}, buf));
        QCOMPARE(Scope()->Title(2), QStringLiteral("Gas"));
        QCOMPARE(NameLabel(2)->text(), QStringLiteral("Gas"));
        d.Model().ReceiveAnalogLabel(3, P(std::vector<uint8_t>(20, 'x'), buf));
        QCOMPARE(Scope()->Title(3), QString(16, QLatin1Char('x')));
        QCOMPARE(d.LinkState().labelRequestIndex, uint8_t(2));
        // Its box waits until the read that brought the frame has returned.
        const size_t boxes = dialogs->shown.size();
        d.Model().ReceiveAnalogLabel(32, P({'N', 0}, buf));
        QCOMPARE(dialogs->shown.size(), boxes);
        QCoreApplication::processEvents();
        QCOMPARE(dialogs->shown.size(), boxes + 1);
        QCOMPARE(dialogs->shown.back().caption, QStringLiteral("FEHLER"));
        QCOMPARE(dialogs->shown.back().text, QStringLiteral("Titel-Index: 32"));
        QCOMPARE(d.LinkState().labelRequestIndex, uint8_t(2));
        d.Model().ReceiveAnalogLabel(31, P({'L', 'a', 's', 't'}, buf));
        QVERIFY(!d.LinkState().labelRequestPending);

        // Display lines in the board's character set; line 4 is not a line of this window.
        std::vector<uint8_t> line(20, ' ');
        line[0] = 'T', line[1] = 0xDF, line[2] = 0xE2, line[3] = 0xE4;
        d.Model().ReceiveDisplayLine(1, P(line, buf));
        QCOMPARE(DisplayLine(2)->Text(), QString::fromUtf8("T°ßä").leftJustified(20, QLatin1Char(' ')));
        d.Model().ReceiveDisplayLine(4, P(line, buf));

        // Version 1.05 with compatibility 7 enables the settings; 6 warns and stops the timer.
        auto* editorButton = Child<QPushButton>("editorButton");
        PollTimer()->start();
        d.Model().ReceiveVersion(P({1, 5, 7}, buf));
        QVERIFY(editorButton->isEnabled());
        QVERIFY(PollTimer()->isActive());
        d.Model().ReceiveVersion(P({1, 5, 6}, buf));
        QVERIFY(!editorButton->isEnabled());
        QVERIFY(!PollTimer()->isActive());
        QCOMPARE(dialogs->shown.back().caption, QStringLiteral("WARNUNG"));
        QVERIFY(dialogs->shown.back().text.startsWith(
            QStringLiteral("Steer-Board V1.05 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:7 != uC:6)")));

        // The channel mask and the fields survive the window.
        Scope()->SetActive(3, false);
        Child<QSpinBox>("debugIntervalField")->setValue(250);
        Child<QSpinBox>("An6")->setValue(77);
        d.PrepareClose();
        d.SaveSettings();
        QCOMPARE(Settings().Int(QStringLiteral("Debug"), QStringLiteral("ActiveSeries"), 0), 65535 & ~8);
        Unconnected();
        QCOMPARE(Child<QSpinBox>("debugIntervalField")->value(), 250);
        QCOMPARE(Child<QSpinBox>("An6")->value(), 77);
        program->debug->FirstPaint();
        QVERIFY(!Scope()->Active(3));
        QVERIFY(Scope()->Active(2));
        Retire();
    }

    // The editor's pause stops the poll where it runs and never starts one in a closed window.
    void pollPauseFollowsTheWindow() {
        test::TempSettings settings;
        Unconnected();
        program->session.PausePoll(true);
        program->session.PausePoll(false);
        QVERIFY(!PollTimer()->isActive());
        program->debug->show();
        QVERIFY(PollTimer()->isActive());
        program->session.PausePoll(true);
        QVERIFY(!PollTimer()->isActive());
        program->session.PausePoll(false);
        QVERIFY(PollTimer()->isActive());
        Retire();
    }

    // A click on a row switches the rows' page; a click on a label anywhere else (this
    // window's caption, another window) reaches that label and switches nothing.
    void rowClicksSwitchOnlyTheRows() {
        test::TempSettings settings;
        Unconnected();
        DebugWindow& d = *program->debug;
        d.show();
        d.FirstPaint();
        QWidget other;
        auto* label = new QLabel(QStringLiteral("anderswo"), &other);
        label->resize(100, 20);
        other.show();
        int presses = 0;
        struct Counter : QObject {
            int& n;
            explicit Counter(int& count) : n(count) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::MouseButtonPress) ++n;
                return false;
            }
        } counter(presses);
        label->installEventFilter(&counter);
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(presses, 1);
        QTest::mouseClick(Child<QLabel>("versionLabel"), Qt::LeftButton);
        QCOMPARE(NameLabel(0)->text(), QStringLiteral("Analog0"));
        QTest::mouseClick(NameLabel(3), Qt::LeftButton);
        QCOMPARE(NameLabel(0)->text(), QStringLiteral("Analog16"));
        Retire();
    }

    // The short sliders: a wheel notch moves one step, a page ten, and the box beside
    // each takes a typed value.
    void motorSliderSteps() {
        test::TempSettings settings;
        Unconnected();
        QSlider* s = Slider("leftMotorSlider");
        QWheelEvent wheel(QPointF(2, 2), s->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s, &wheel);
        QCOMPARE(s->value(), 1);
        QCOMPARE(s->pageStep(), 10);
        s->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(s->value(), 11);
        auto* leftValue = Child<QSpinBox>("leftMotorSliderValue");
        QCOMPARE(leftValue->value(), 11);
        leftValue->setValue(200);
        QCOMPARE(s->value(), 200);
        Child<QSpinBox>("allMotorsSliderValue")->setValue(42);
        for (const char* m : {"frontMotorSlider", "rearMotorSlider", "leftMotorSlider", "rightMotorSlider"})
            QCOMPARE(Slider(m)->value(), 42);
        Retire();
    }

    // Buttons answer the keyboard unless the motor test runs: then Space and Escape stop
    // it wherever the focus is, and the page says the live values pause.
    void keyboard() {
        test::TempSettings settings;
        Unconnected();
        DebugWindow& d = *program->debug;
        d.show();
        PollTimer()->stop();
        auto* start = Child<QPushButton>("startButton");
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Space);
        QVERIFY(Scope()->Recording());
        auto* stop = Child<QPushButton>("stopButton");
        stop->setFocus();
        QTest::keyClick(stop, Qt::Key_Return);
        QVERIFY(!Scope()->Recording());
        QTest::keyClick(stop, Qt::Key_Escape);
        QVERIFY(d.isVisible()); // Escape never leaves the window

        dialogs->answers.push_back(true);
        MotorTestCheck()->setChecked(true);
        Slider("allMotorsSlider")->setValue(50);
        QVERIFY(Child<QLabel>("motorPauseNote")->isVisibleTo(Child<QWidget>("motorTestPage")));
        QCOMPARE(Child<QLabel>("linkStateLabel")->text(), QStringLiteral("Motortest: Werte ruhen"));
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Space);
        QVERIFY(MotorsStopped());
        QVERIFY(!Scope()->Recording());
        QVERIFY(!Child<QLabel>("motorPauseNote")->isVisibleTo(Child<QWidget>("motorTestPage")));
        Retire();
    }

    // Tab reaches every control in the order it is seen, and every control has a name on
    // the accessibility bus: its label's or its tooltip's.
    void tabOrderAndNames() {
        test::TempSettings settings;
        Unconnected();
        DebugWindow& d = *program->debug;
        d.FirstPaint();
        QStringList chain;
        for (QWidget* w = d.nextInFocusChain(); w != &d; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()) chain << w->objectName();
        const QStringList seen = {
            "displayKey1",    "displayKey2", "displayKey3",     "displayKey4",          "startButton",
            "stopButton",     "pointsField", "motorTestCheck",  "allMotorsSliderValue", "motorStopButton",
            "terminalButton", "exitButton",  "exportCsvButton", "loadCsvButton",        "editorButton"};
        qsizetype at = -1;
        for (const QString& name : seen) {
            const qsizetype next = chain.indexOf(name);
            QVERIFY2(next > at, qPrintable(name + QStringLiteral(" in ") + chain.join(' ')));
            at = next;
        }

        QStringList unnamed;
        for (QWidget* w : d.findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                                 qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w);
            // Hidden on purpose (the kept source choice, the full-screen button) is no control.
            const bool hidden = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden();
            // A list's own scroll bars are read as part of the list.
            const bool part = w->parentWidget()->objectName().startsWith(QLatin1String("qt_scrollarea"));
            if (!control || hidden || part) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << w->objectName() + QLatin1Char(':') + QLatin1String(w->metaObject()->className()) +
                               QLatin1Char('<') + QLatin1String(w->parentWidget()->metaObject()->className());
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(' ')));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(Child<QSpinBox>("pointsField"))->text(QAccessible::Name),
            QStringLiteral("X-Achse:"));
        Retire();
    }

    // The activity mark paints from pictures of its own; it must look as a label in
    // the same group box does, for every character and after its colour changes.
    void activityMarkLooksLikeALabel() {
        QWidget window;
        window.resize(80, 60);
        auto* labelBox = new QGroupBox(&window);
        auto* markBox = new QGroupBox(&window);
        for (QGroupBox* box : {labelBox, markBox})
            box->setGeometry(box == labelBox ? 0 : 40, 0, 28, 45);
        auto* label = new QLabel(QStringLiteral("|"), labelBox);
        auto* mark = new ActivityIndicator(QStringLiteral("|"), markBox);
        QFont big = label->font();
        big.setBold(true);
        big.setPointSize(big.pointSize() + 4);
        label->setFont(big);
        mark->setFont(big);
        label->setAlignment(Qt::AlignCenter);
        mark->SetAlignment(Qt::AlignCenter);
        label->setGeometry(2, 6, 24, 34);
        mark->setGeometry(2, 6, 24, 34);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto same = [&](const char* what) {
            const QImage a = labelBox->grab().toImage(), b = markBox->grab().toImage();
            QVERIFY2(a == b, what);
        };
        for (const char* c : {"|", "/", "-", "\\", "|"}) {
            label->setText(QString::fromLatin1(c));
            mark->SetText(QString::fromLatin1(c));
            same(c);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{label, mark}) {
            QPalette p = w->palette();
            p.setColor(QPalette::WindowText, Qt::red);
            w->setPalette(p);
        }
        same("after a palette change");
        label->setEnabled(false);
        mark->setEnabled(false);
        same("disabled");
    }

    // Against the shared board -------------------------------------------------------

    void liveBoard() {
        QVERIFY(Live());
        QVERIFY(Child<QWidget>("displayPanel")->isEnabled());
        QVERIFY(Child<QPushButton>("editorButton")->isEnabled());
        for (int c = 0; c < 32; ++c)
            QCOMPARE(Scope()->Title(c), QString::fromLatin1(sim::SimChannelName(c)));
        QCOMPARE(NameLabel(7)->text(), QStringLiteral("Hoehe"));
        QVERIFY(TheClock().WaitUntil([] { return DisplayLine(1)->Text() == Padded("Steer-Board  (Sim)"); },
                                     SyncTimeoutMs));
        QCOMPARE(DisplayLine(4)->Text(), Padded("<1  2>  3:Menü"));

        // The control values and the keys reach the board and come back in its channels.
        Slider("An3")->setValue(200);
        QVERIFY(TheClock().WaitUntil([] { return ValueLabel(3)->text() == QLatin1String("200"); },
                                     SyncTimeoutMs));
        DisplayKey(2)->pressed();
        TheClock().WaitMs(250); // a finger's press spans several cycles
        DisplayKey(2)->released();
        QVERIFY(TheClock().WaitUntil([] { return DisplayLine(1)->Text() == Padded("Lage"); }, SyncTimeoutMs));

        // The motor test sends only the slider positions.
        Slider("allMotorsSlider")->setValue(128);
        QCOMPARE(Slider("rightMotorSlider")->value(), 128);
        dialogs->answers.push_back(true); // the propellers are off
        MotorTestCheck()->setChecked(true);
        QVERIFY(MotorTestCheck()->isChecked());
        board->seen.clear();
        QVERIFY(TheClock().WaitUntil([] { return MotorFrameSeen(QByteArray("\x80\x80\x80\x80", 4)); },
                                     SyncTimeoutMs));
        board->seen.clear(); // frames of the cycles before may have been on their way
        QVERIFY(TheClock().WaitUntil([] { return !board->seen.empty(); }, SyncTimeoutMs));
        for (const SeenFrame& f : board->seen)
            QCOMPARE(QString(QLatin1Char(f.letter)), QStringLiteral("t"));
        MotorTestCheck()->setChecked(false);

        // QH_SCREENSHOT_DIR=folder keeps a picture of each page, to look at the window.
        if (const QString dir = qEnvironmentVariable("QH_SCREENSHOT_DIR"); !dir.isEmpty()) {
            program->debug->resize(1100, 740);
            auto* pages = Child<QTabWidget>("pages");
            for (int page = 0; page < pages->count(); ++page) {
                pages->setCurrentIndex(page);
                TheClock().WaitMs(300);
                program->debug->grab().save(QStringLiteral("%1/debug-page%2.png").arg(dir).arg(page));
            }
            pages->setCurrentIndex(0);
        }
    }

    // A key clicked and released between two display requests still reaches the
    // board: the click waits for the next request to carry it.
    void quickKeyClickReachesBoard() {
        QVERIFY(Live());
        const auto presses = [&] {
            int n = 0;
            board->host.Run([&](sim::SimBoard& b) { n = b.State<sim::FirmwareState>().key4Presses; });
            return n;
        };
        const auto displayRequests = [&](int count) {
            board->seen.clear();
            return TheClock().WaitUntil(
                [&] {
                    return std::count_if(board->seen.begin(), board->seen.end(),
                                         [](const SeenFrame& f) { return f.letter == 'h'; }) >= count;
                },
                SyncTimeoutMs);
        };
        const int before = presses();
        constexpr int Clicks = 6;
        for (int i = 0; i < Clicks; ++i) {
            QVERIFY(displayRequests(1));
            DisplayKey(4)->pressed();
            DisplayKey(4)->released();
            QVERIFY(displayRequests(2));
        }
        QCOMPARE(presses() - before, Clicks);
    }

    // At its smallest the window keeps at least the designed width, a chart of usable
    // height, every page's tab on the screen (no scroll arrows) and on every page each
    // control at the size its text needs. On a screen narrower than that (the test
    // screen) the window takes the screen's width and its content scrolls.
    void smallestWindow() {
        QVERIFY(Live());
        DebugWindow& d = *program->debug;
        const QSize size = d.size();
        d.resize(1, 1);
        QTest::qWait(50);
        const QWidget* content = Child<QWidget>("content");
        QVERIFY(content->width() >= 862);
        const QSize screen = d.screen()->availableGeometry().size();
        const QSize frame = d.frameGeometry().size() - d.size();
        QCOMPARE(d.size(), content->minimumSize().boundedTo(screen - frame));
        const auto* scroller = Child<QScrollArea>("scroller");
        QCOMPARE(scroller->horizontalScrollBar()->isVisible(), content->width() > d.width());
        QCOMPARE(scroller->verticalScrollBar()->isVisible(),
                 content->height() > scroller->viewport()->height());
        QVERIFY2(Scope()->ChartWidget()->height() >= 150,
                 qPrintable(QString::number(Scope()->ChartWidget()->height())));
        auto* pages = Child<QTabWidget>("pages");
        const QTabBar* bar = pages->tabBar();
        QCOMPARE(bar->count(), 5);
        for (int i = 0; i < bar->count(); ++i)
            QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
        const QString dir = qEnvironmentVariable("QH_SCREENSHOT_DIR");
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QTest::qWait(20);
            if (!dir.isEmpty())
                d.grab().save(QStringLiteral("%1/debug-smallest-page%2.png").arg(dir).arg(page));
            for (QWidget* w : pages->currentWidget()->findChildren<QWidget*>()) {
                if (!w->isVisible() || w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored ||
                    !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                      qobject_cast<QAbstractSpinBox*>(w)))
                    continue;
                const QSize need = w->minimumSizeHint();
                QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                         qPrintable(QStringLiteral("%1 on %2: %3x%4 < %5x%6")
                                        .arg(w->objectName(), bar->tabText(page))
                                        .arg(w->width())
                                        .arg(w->height())
                                        .arg(need.width())
                                        .arg(need.height())));
            }
        }
        pages->setCurrentIndex(0);
        d.resize(size);
    }

    void boardFallsSilent() {
        QVERIFY(Live());
        board->SetSilent(true);
        QVERIFY(
            PollInVirtualTime([] { return !program->debug->LinkState().debugOutActive; }, WatchdogTimeoutMs));
        QCOMPARE(DisplayLine(3)->Text(), QStringLiteral("  Keine Verbindung  "));
        QVERIFY(!Child<QWidget>("displayPanel")->isEnabled());
        board->SetSilent(false);
        QVERIFY(
            TheClock().WaitUntil([] { return program->debug->LinkState().debugOutActive; }, SyncTimeoutMs));
    }

    // No motor value leaves before the propeller question is answered Yes; No leaves
    // the box unticked; the question comes once per connection.
    void motorTestAsksFirst() {
        QVERIFY(Live());
        Slider("allMotorsSlider")->setValue(90);
        board->seen.clear();
        MotorTestCheck()->setChecked(true); // no answer scripted: No
        QVERIFY(!MotorTestCheck()->isChecked());
        QCOMPARE(dialogs->Texts("question"),
                 QStringList{"Propeller entfernt? Die Motoren laufen mit den eingestellten Werten an."});
        QVERIFY(MotorFramesZeroFromHere());
        QVERIFY(StartMotors());
        MotorTestCheck()->setChecked(false);
        MotorTestCheck()->setChecked(true);
        QVERIFY(MotorTestCheck()->isChecked());
        QCOMPARE(dialogs->Texts("question").size(), 2);
        // A new connection asks again.
        program->Link().Close();
        QVERIFY(program->Link().Open());
        QVERIFY(MotorsStopped());
        MotorTestCheck()->setChecked(true);
        QVERIFY(!MotorTestCheck()->isChecked());
        QCOMPARE(dialogs->Texts("question").size(), 3);
    }

    void motorStops_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"STOP button", "Space on the check box", "Escape on a slider",
                                "Space in a value box", "port closed and opened", "port changed"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    // Every way to stop sets the values to zero, unticks the test, and the poll sends zeros.
    void motorStops() {
        QFETCH(QString, how);
        QVERIFY(Live());
        QVERIFY(StartMotors());
        board->seen.clear();
        if (how == "STOP button") {
            Child<QPushButton>("motorStopButton")->click();
        } else if (how == "Space on the check box") {
            QTest::keyClick(MotorTestCheck(), Qt::Key_Space);
        } else if (how == "Escape on a slider") {
            QTest::keyClick(Slider("frontMotorSlider"), Qt::Key_Escape);
            QVERIFY(program->debug->isVisible()); // Escape stops, it does not leave the window
        } else if (how == "Space in a value box") {
            QTest::keyClick(Child<QSpinBox>("leftMotorSliderValue"), Qt::Key_Space);
        } else if (how == "port closed and opened") {
            program->Link().Close();
            QVERIFY(MotorsStopped());
            QVERIFY(program->Link().Open());
        } else if (how == "port changed") {
            sim::SimHost other{[] {
                sim::SimOptions o;
                o.throttle = false;
                return o;
            }()};
            QVERIFY(other.Start());
            program->Link().SetPort(other.DevicePath());
            QVERIFY(MotorsStopped());
            program->Link().SetPort(board->linkPath);
        }
        QVERIFY(MotorsStopped());
        QVERIFY(MotorFramesZeroFromHere());
    }

    // The motor test runs as long as its box is ticked. While it runs only its frames go
    // out, so a board that answers only what it is asked sends nothing back: the watchdog
    // shows the link lost, and every motor frame of half a minute carries the sliders.
    void motorTestOutlastsTheWatchdog() {
        QVERIFY(Live());
        const QByteArray values("\x0b\x16\x21\x2c", 4);
        for (size_t i = 0; i < 4; ++i)
            Slider(MotorSliders[i])->setValue(values[qsizetype(i)]);
        dialogs->answers.push_back(true);
        MotorTestCheck()->setChecked(true);
        QVERIFY(TheClock().WaitUntil([&] { return MotorFrameSeen(values); }, SyncTimeoutMs));
        board->seen.clear(); // what went out before the test was on came before this frame
        constexpr int RunMs = 30000;
        bool unticked = false;
        PollInVirtualTime(
            [&] {
                unticked = unticked || !MotorTestCheck()->isChecked();
                return false;
            },
            RunMs);
        QVERIFY(!unticked);
        QVERIFY(!program->debug->LinkState().debugOutActive);
        QCOMPARE(DisplayLine(3)->Text(), QStringLiteral("  Keine Verbindung  "));
        // The frames of the virtual half minute arrive in real time.
        const auto motorFrames = [] {
            return std::count_if(board->seen.begin(), board->seen.end(),
                                 [](const SeenFrame& f) { return f.letter == 't'; });
        };
        constexpr int Expected = RunMs / (10 * PollSchedule::TickMs);
        QVERIFY(TheClock().WaitUntil([&] { return motorFrames() >= Expected; }, SyncTimeoutMs));
        for (const SeenFrame& f : board->seen) {
            QCOMPARE(QString(QLatin1Char(f.letter)), QStringLiteral("t"));
            QCOMPARE(f.payload.left(4), values);
        }
        // Unticked, the poll synchronises again.
        MotorTestCheck()->setChecked(false);
        QVERIFY(TheClock().WaitUntil(Synced, SyncTimeoutMs));
    }

    // Another address: 'i' to address 0, then synchronisation requests to the new one.
    void anotherAddress() {
        QVERIFY(Live());
        board->seen.clear();
        program->debug->SetDeviceAddress(2);
        QCOMPARE(DisplayLine(3)->Text(), QStringLiteral(" Verbinde...        "));
        // Frames of the cycle before may still arrive first.
        const auto idle = [] {
            return std::find_if(board->seen.begin(), board->seen.end(),
                                [](const SeenFrame& f) { return f.letter == 'i'; });
        };
        QVERIFY(TheClock().WaitUntil(
            [&] { return idle() != board->seen.end() && idle() + 1 != board->seen.end(); }, SyncTimeoutMs));
        QCOMPARE(idle()->address, uint8_t(0));
        // A motor stop still owed from before may go out first (zeros, harmless); then the
        // synchronisation to the new address.
        const auto firstAfterZeros = [&]() -> const SeenFrame* {
            for (auto f = idle() + 1; f != board->seen.end(); ++f)
                if (f->letter != 't' || f->payload.left(4) != QByteArray(4, '\0')) return &*f;
            return nullptr;
        };
        QVERIFY(TheClock().WaitUntil([&] { return firstAfterZeros() != nullptr; }, SyncTimeoutMs));
        QCOMPARE(firstAfterZeros()->letter, 'g');
        QCOMPARE(firstAfterZeros()->address, uint8_t(2));
        program->debug->SetDeviceAddress(0);
    }
    // Another address is another board: a running motor test stops, its zeros go to the
    // board it ran on, and no motor value reaches the new one.
    void anotherAddressStopsTheMotorTest() {
        QVERIFY(Live());
        QVERIFY(StartMotors());
        board->seen.clear();
        program->debug->SetDeviceAddress(2);
        QVERIFY(MotorsStopped());
        const QByteArray zeros(4, '\0');
        QVERIFY(TheClock().WaitUntil(
            [&] {
                return std::any_of(board->seen.begin(), board->seen.end(), [&](const SeenFrame& f) {
                    return f.letter == 't' && f.address == 0 && f.payload.left(4) == zeros;
                });
            },
            SyncTimeoutMs));
        QVERIFY(TheClock().WaitUntil(
            [] {
                return std::any_of(board->seen.begin(), board->seen.end(),
                                   [](const SeenFrame& f) { return f.letter == 'g' && f.address == 2; });
            },
            SyncTimeoutMs));
        for (const SeenFrame& f : board->seen)
            if (f.letter == 't' && f.address == 2) QCOMPARE(f.payload.left(4), zeros);
        program->debug->SetDeviceAddress(0);
    }
    // The board vanishes and returns while the window polls: the port opens again by
    // itself, the terminal says so, the poll synchronises and checks the version anew,
    // and a motor test that ran stays stopped.
    void healsAfterTheBoardVanished() {
        QVERIFY(Live());
        QVERIFY(StartMotors());
        const QString path = program->Link().Port();
        const int restoredBefore = qh::test::Control<TerminalWidget>(program->main, "terminal")
                                       ->Lines()
                                       .join('\n')
                                       .count(QStringLiteral("Verbindung wiederhergestellt: %1").arg(path));
        for (int cycle = 1; cycle <= 2; ++cycle) {
            const bool flashed = cycle == 2; // an incompatible firmware came on meanwhile
            board->host.Run([](sim::SimBoard& b) { b.Vanish(); });
            QVERIFY(TheClock().WaitUntil([] { return !program->Link().IsOpen(); }, SyncTimeoutMs));
            QVERIFY(!qh::test::Control<LedIndicator>(program->main, "portLed")->Lit());
            QVERIFY(MotorsStopped());
            if (flashed) board->SetCompat(6);
            QString error;
            board->host.Run([&](sim::SimBoard& b) { QVERIFY(b.Return(&error)); });
            board->seen.clear();
            QVERIFY(TheClock().WaitUntil([] { return program->Link().IsOpen(); }, SyncTimeoutMs));
            QVERIFY(qh::test::Control<LedIndicator>(program->main, "portLed")->Lit());
            QCOMPARE(qh::test::Control<TerminalWidget>(program->main, "terminal")
                         ->Lines()
                         .join('\n')
                         .count(QStringLiteral("Verbindung wiederhergestellt: %1").arg(path)),
                     restoredBefore + cycle);
            if (!flashed) {
                QVERIFY(TheClock().WaitUntil(Synced, SyncTimeoutMs));
                QVERIFY(std::any_of(board->seen.begin(), board->seen.end(),
                                    [](const SeenFrame& f) { return f.letter == 'v'; }));
                QVERIFY(MotorsStopped());
                QVERIFY(MotorFramesZeroFromHere());
            } else {
                QVERIFY(TheClock().WaitUntil([] { return program->debug->LinkState().versionKnown; },
                                             SyncTimeoutMs));
                QVERIFY(!Child<QPushButton>("editorButton")->isEnabled());
                QVERIFY(dialogs->Texts().join('\n').contains(QStringLiteral("NICHT kompatibel")));
            }
        }
        Retire();
        board->SetCompat(board->compat);
    }

    void incompatibleBoard() {
        Retire();
        QVERIFY(Live(false));
        board->SetCompat(6);
        program->debug->show();
        QVERIFY(TheClock().WaitUntil([] { return program->debug->LinkState().versionKnown; }, SyncTimeoutMs));
        QVERIFY(!PollTimer()->isActive());
        QVERIFY(!Child<QPushButton>("editorButton")->isEnabled());
        QCOMPARE(dialogs->Texts().count(QStringLiteral(
                     "Steer-Board V1.05 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:7 != uC:6)\n\r"
                     "SETTINGS deaktiviert !\n\rUpdatefunktionen noch aktiv !")),
                 1);
        // Minimising and restoring is not a new show: the timer stays stopped.
        program->debug->showMinimized();
        TheClock().WaitMs(100);
        program->debug->showNormal();
        TheClock().WaitMs(100);
        QVERIFY(!PollTimer()->isActive());
        Retire();
        board->SetCompat(board->compat);
    }

    void leaving_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("Exit") << "exitButton" << true;
        QTest::newRow("Controller flashen && Terminal...") << "terminalButton" << false;
    }
    void leaving() {
        QFETCH(QString, button);
        QFETCH(bool, programEnds);
        QVERIFY(Live(false));
        bool synced = false;
        QTimer::singleShot(0, program->debug, [&] {
            synced = TheClock().WaitUntil(Synced, SyncTimeoutMs);
            // A quiet board from here: a display line answering the last request
            // would otherwise land after the close has shown "Keine Verbindung".
            board->SetSilent(true);
            TheClock().WaitMs(150);
            Child<QPushButton>(qPrintable(button))->click();
        });
        program->debug->exec();
        QVERIFY(synced);
        QVERIFY(!program->debug->isVisible());
        QVERIFY(!PollTimer()->isActive());
        QCOMPARE(program->main->CloseRequested(), programEnds);
        QCOMPARE(DisplayLine(3)->Text(), QStringLiteral("  Keine Verbindung  "));
        QVERIFY(TheClock().WaitUntil([&] { return board->SawLast('i'); }, SyncTimeoutMs));
        TheClock().WaitMs(200); // nothing may follow
        const std::vector<SeenFrame>& seen = board->seen;
        QVERIFY(seen.size() >= 2);
        const SeenFrame& t = seen[seen.size() - 2];
        const SeenFrame& i = seen.back();
        QCOMPARE(t.letter, 't');
        QCOMPARE(t.address, uint8_t(0));
        QCOMPARE(t.payload.left(4), QByteArray(4, '\0'));
        QCOMPARE(i.letter, 'i');
        QCOMPARE(i.address, uint8_t(0));
        QCOMPARE(i.payload.left(4), QByteArray(4, '\0'));
        Retire();
    }
};

QH_SHARDED_TEST_MAIN(DebugWindowTest, QApplication)
#include "test_debug_window.moc"
