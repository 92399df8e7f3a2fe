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
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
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

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;

constexpr int SyncTimeoutMs = 15000;
constexpr int WatchdogTimeoutMs = 20000;

using test::P;

struct SeenFrame {
    char letter;
    uint8_t address;
    QByteArray payload;
};

// The four windows against a simulated board on a pseudo-terminal.
struct Bench {
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    sim::SimHost host{[] {
        sim::SimOptions o;
        o.throttle = false;
        return o;
    }()};
    std::vector<SeenFrame> seen;
    QObject context;

    // viaLink: the board is reached through a link that follows it when it vanishes and returns.
    explicit Bench(bool viaLink = false) {
        const QString linkPath = settings.Dir() + QStringLiteral("/board");
        if (viaLink) host.Run([&](sim::SimBoard& board) { board.SetLinkPath(linkPath); });
        QString error;
        if (!host.Start(&error)) qFatal("simulated board: %s", qPrintable(error));
        QObject::connect(&host.Board(), &sim::SimBoard::FrameReceived, &context,
                         [this](char l, uint8_t a, const QByteArray& p) {
                             seen.push_back({l, a, p});
                         });
        program = std::make_unique<qh::test::ProgramUnderTest>();
        program->Link().SetPort(viaLink ? linkPath : host.DevicePath());
    }
    ~Bench() {
        if (program->debug) program->debug->pollTimer->stop();
        program.reset();
    }
    bool Synced() const {
        return program->debug->LinkState().debugOutActive && program->debug->LinkState().versionKnown &&
               !program->debug->LinkState().labelRequestPending && program->debug->valueLabels[0] &&
               program->debug->valueLabels[0]->text() != QLatin1String("??");
    }
    bool WaitSynced() {
        return TheClock().WaitUntil([this] { return Synced(); }, SyncTimeoutMs);
    }
    bool SawLast(char letter) const { return !seen.empty() && seen.back().letter == letter; }
};

// The motor test on at 128 for all four, the propeller question answered Yes.
bool StartMotors(Bench& b) {
    DebugWindow& d = *program->debug;
    d.allMotorsSlider->setValue(128);
    b.dialogs.answers.push_back(true);
    d.motorTestCheck->setChecked(true);
    if (!d.motorTestCheck->isChecked()) return false;
    return TheClock().WaitUntil(
        [&] {
            for (const SeenFrame& f : b.seen)
                if (f.letter == 't' && f.payload.startsWith(QByteArray("\x80\x80\x80\x80", 4))) return true;
            return false;
        },
        SyncTimeoutMs);
}

// Motor frames seen since b.seen was cleared: a zero one arrives, and none but zeros
// follow it (a frame sent before the stop may still be on its way).
bool MotorFramesZeroFromHere(Bench& b, int watchMs = 700) {
    const QByteArray zeros(4, '\0');
    auto firstZero = [&]() -> qsizetype {
        for (size_t i = 0; i < b.seen.size(); ++i)
            if (b.seen[i].letter == 't' && b.seen[i].payload.left(4) == zeros) return qsizetype(i);
        return -1;
    };
    if (!TheClock().WaitUntil([&] { return firstZero() >= 0; }, SyncTimeoutMs)) return false;
    TheClock().WaitMs(watchMs);
    for (size_t i = size_t(firstZero()); i < b.seen.size(); ++i)
        if (b.seen[i].letter == 't' && b.seen[i].payload.left(4) != zeros) return false;
    return true;
}

bool MotorsStopped() {
    const DebugWindow& d = *program->debug;
    return !d.motorTestCheck->isChecked() && d.frontMotorSlider->value() == 0 &&
           d.rearMotorSlider->value() == 0 && d.leftMotorSlider->value() == 0 &&
           d.rightMotorSlider->value() == 0 && d.allMotorsSlider->value() == 0;
}

QString Padded(const char* text) {
    return QString::fromUtf8(text).leftJustified(20, QLatin1Char(' '));
}

} // namespace

class DebugWindowTest : public QObject {
    Q_OBJECT
private slots:
    void receiveOperations() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        program = std::make_unique<qh::test::ProgramUnderTest>();
        DebugWindow& d = *program->debug;
        uint8_t buf[RxPayloadSize];
        std::vector<uint8_t> data(66, 0);
        data[2] = 0xFF, data[3] = 0xFF;      // channel 0: -1
        data[4] = 0x00, data[5] = 0x80;      // channel 1: -32768
        data[2 + 32] = 16, data[3 + 32] = 0; // channel 16: 16

        d.ReceiveDebugData(P(data, buf)); // before the first paint: nothing to show it in
        QCOMPARE(d.activityIndicator->Text(), QStringLiteral("|"));
        d.FirstPaint();
        QVERIFY(d.seriesReady);
        QCOMPARE(d.valueLabels[0]->text(), QStringLiteral("??"));
        QCOMPARE(d.nameLabels[5]->text(), QStringLiteral("Analog5"));
        QVERIFY(d.nameLabels[15]->isVisibleTo(d.rowsPanel) && !d.nameLabels[16]->isVisibleTo(d.rowsPanel));
        // A value is written in its series' colour, channel 15's replacement included.
        for (int c : {3, 15, 31})
            QCOMPARE(d.valueLabels[size_t(c)]->palette().color(QPalette::WindowText),
                     d.scope->SeriesColour(c));

        QStringList activity;
        for (int i = 0; i < 5; ++i) {
            d.ReceiveDebugData(P(data, buf));
            activity << d.activityIndicator->Text();
        }
        QCOMPARE(activity, (QStringList{"|", "/", "-", "\\", "|"}));
        QCOMPARE(d.valueLabels[0]->text(), QStringLiteral("-1"));
        QCOMPARE(d.valueLabels[1]->text(), QStringLiteral("-32768"));

        // The second page shows channels 16..31 in the rows; values wait for the next frame.
        d.ToggleLabelPage();
        QCOMPARE(d.nameLabels[0]->text(), QStringLiteral("Analog16"));
        QCOMPARE(d.valueLabels[0]->text(), QStringLiteral("-1"));
        d.ReceiveDebugData(P(data, buf));
        QCOMPARE(d.valueLabels[0]->text(), QStringLiteral("16"));
        d.ToggleLabelPage();
        QCOMPARE(d.nameLabels[0]->text(), QStringLiteral("Analog0"));

        // Labels: trimmed, at most 16, and an index past the channels is refused.
        d.ReceiveAnalogLabel(2, P({' ', ' ', 'G', 'a', 's', ' ', 0}, buf));
        QCOMPARE(d.scope->Title(2), QStringLiteral("Gas"));
        QCOMPARE(d.nameLabels[2]->text(), QStringLiteral("Gas"));
        d.ReceiveAnalogLabel(3, P(std::vector<uint8_t>(20, 'x'), buf));
        QCOMPARE(d.scope->Title(3), QString(16, QLatin1Char('x')));
        QCOMPARE(d.LinkState().labelRequestIndex, uint8_t(2));
        d.ReceiveAnalogLabel(32, P({'N', 0}, buf));
        QCOMPARE(dialogs.shown.back().caption, QStringLiteral("FEHLER"));
        QCOMPARE(dialogs.shown.back().text, QStringLiteral("Titel-Index: 32"));
        QCOMPARE(d.LinkState().labelRequestIndex, uint8_t(2));
        d.ReceiveAnalogLabel(31, P({'L', 'a', 's', 't'}, buf));
        QVERIFY(!d.LinkState().labelRequestPending);

        // Display lines in the board's character set; line 4 is not a line of this window.
        std::vector<uint8_t> line(20, ' ');
        line[0] = 'T', line[1] = 0xDF, line[2] = 0xE2, line[3] = 0xE4;
        d.ReceiveDisplayLine(1, P(line, buf));
        QCOMPARE(d.displayLines[1]->Text(), QString::fromUtf8("T°ßä").leftJustified(20, QLatin1Char(' ')));
        d.ReceiveDisplayLine(4, P(line, buf));

        // Version 1.05 with compatibility 7 enables the settings; 6 warns and stops the timer.
        d.pollTimer->start();
        d.ReceiveVersion(P({1, 5, 7}, buf));
        QVERIFY(d.editorButton->isEnabled());
        QVERIFY(d.pollTimer->isActive());
        d.ReceiveVersion(P({1, 5, 6}, buf));
        QVERIFY(!d.editorButton->isEnabled());
        QVERIFY(!d.pollTimer->isActive());
        QCOMPARE(dialogs.shown.back().caption, QStringLiteral("WARNUNG"));
        QVERIFY(dialogs.shown.back().text.startsWith(
            QStringLiteral("Steer-Board V1.05 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:7 != uC:6)")));

        // The channel mask and the fields survive the window.
        d.scope->SetActive(3, false);
        d.debugIntervalField->setValue(250);
        d.controlFields[2]->setValue(77);
        d.PrepareClose();
        d.SaveSettings();
        QCOMPARE(Settings().Int(QStringLiteral("Debug"), QStringLiteral("ActiveSeries"), 0), 65535 & ~8);
        program.reset();
        BoardSession session;
        DebugWindow again(session);
        QCOMPARE(again.debugIntervalField->value(), 250);
        QCOMPARE(again.controlFields[2]->value(), 77);
        again.FirstPaint();
        QVERIFY(!again.scope->Active(3));
        QVERIFY(again.scope->Active(2));
    }

    // The editor's pause stops the poll where it runs and never starts one in a closed window.
    void pollPauseFollowsTheWindow() {
        Bench b;
        program->session.PausePoll(true);
        program->session.PausePoll(false);
        QVERIFY(!program->debug->pollTimer->isActive());
        program->debug->show();
        QVERIFY(program->debug->pollTimer->isActive());
        program->session.PausePoll(true);
        QVERIFY(!program->debug->pollTimer->isActive());
        program->session.PausePoll(false);
        QVERIFY(program->debug->pollTimer->isActive());
    }

    void liveBoard() {
        Bench b;
        program->debug->show();
        QVERIFY(b.WaitSynced());
        QVERIFY(program->debug->displayPanel->isEnabled());
        QVERIFY(program->debug->editorButton->isEnabled());
        for (int c = 0; c < 32; ++c)
            QCOMPARE(program->debug->scope->Title(c), QString::fromLatin1(sim::SimChannelName(c)));
        QCOMPARE(program->debug->nameLabels[7]->text(), QStringLiteral("Hoehe"));
        QVERIFY(TheClock().WaitUntil(
            [] { return program->debug->displayLines[0]->Text() == Padded("Steer-Board  (Sim)"); },
            SyncTimeoutMs));
        QCOMPARE(program->debug->displayLines[3]->Text(), Padded("<1  2>  3:Menü"));

        // The control values and the keys reach the board and come back in its channels.
        program->debug->controlSliders[3]->setValue(200);
        QVERIFY(TheClock().WaitUntil(
            [] { return program->debug->valueLabels[3]->text() == QLatin1String("200"); }, SyncTimeoutMs));
        program->debug->displayKeys[1]->pressed();
        TheClock().WaitMs(250); // a finger's press spans several cycles
        program->debug->displayKeys[1]->released();
        QVERIFY(TheClock().WaitUntil([] { return program->debug->displayLines[0]->Text() == Padded("Lage"); },
                                     SyncTimeoutMs));

        // The motor test sends only the slider positions.
        program->debug->allMotorsSlider->setValue(128);
        QCOMPARE(program->debug->rightMotorSlider->value(), 128);
        b.dialogs.answers.push_back(true); // the propellers are off
        program->debug->motorTestCheck->setChecked(true);
        QVERIFY(program->debug->motorTestCheck->isChecked());
        b.seen.clear();
        QVERIFY(TheClock().WaitUntil(
            [&] {
                for (const SeenFrame& f : b.seen)
                    if (f.letter == 't' && f.payload.startsWith(QByteArray("\x80\x80\x80\x80", 4)))
                        return true;
                return false;
            },
            SyncTimeoutMs));
        b.seen.clear(); // frames of the cycles before may have been on their way
        QVERIFY(TheClock().WaitUntil([&] { return !b.seen.empty(); }, SyncTimeoutMs));
        for (const SeenFrame& f : b.seen)
            QCOMPARE(QString(QLatin1Char(f.letter)), QStringLiteral("t"));
        program->debug->motorTestCheck->setChecked(false);

        // QH_SCREENSHOT_DIR=folder keeps a picture of each page, to look at the window.
        if (const QString dir = qEnvironmentVariable("QH_SCREENSHOT_DIR"); !dir.isEmpty()) {
            program->debug->resize(1100, 740);
            for (int page = 0; page < program->debug->pages->count(); ++page) {
                program->debug->pages->setCurrentIndex(page);
                TheClock().WaitMs(300);
                program->debug->grab().save(QStringLiteral("%1/debug-page%2.png").arg(dir).arg(page));
            }
        }

        // Another address: 'i' to address 0, then synchronisation requests to the new one.
        b.seen.clear();
        program->debug->SetDeviceAddress(2);
        QCOMPARE(program->debug->displayLines[2]->Text(), QStringLiteral(" Verbinde...        "));
        QVERIFY(TheClock().WaitUntil([&] { return b.seen.size() >= 2; }, SyncTimeoutMs));
        QCOMPARE(b.seen[0].letter, 'i');
        QCOMPARE(b.seen[0].address, uint8_t(0));
        QCOMPARE(b.seen[1].letter, 'g');
        QCOMPARE(b.seen[1].address, uint8_t(2));
    }

    // A key clicked and released between two display requests still reaches the
    // board: the click waits for the next request to carry it.
    void quickKeyClickReachesBoard() {
        Bench b;
        program->debug->show();
        QVERIFY(b.WaitSynced());
        const auto presses = [&] {
            int n = 0;
            b.host.Run([&](sim::SimBoard& board) { n = board.State<sim::FirmwareState>().key4Presses; });
            return n;
        };
        const auto displayRequests = [&](int count) {
            b.seen.clear();
            return TheClock().WaitUntil(
                [&] {
                    return std::count_if(b.seen.begin(), b.seen.end(),
                                         [](const SeenFrame& f) { return f.letter == 'h'; }) >= count;
                },
                SyncTimeoutMs);
        };
        const int before = presses();
        constexpr int Clicks = 6;
        for (int i = 0; i < Clicks; ++i) {
            QVERIFY(displayRequests(1));
            program->debug->displayKeys[3]->pressed();
            program->debug->displayKeys[3]->released();
            QVERIFY(displayRequests(2));
        }
        QCOMPARE(presses() - before, Clicks);
    }

    // At its smallest the window keeps the described width, a chart of usable
    // height, and every page's tab on the screen (no scroll arrows).
    void smallestWindow() {
        Bench b;
        program->debug->show();
        program->debug->resize(1, 1);
        QTest::qWait(50);
        if (const QString dir = qEnvironmentVariable("QH_SCREENSHOT_DIR"); !dir.isEmpty())
            program->debug->grab().save(dir + QStringLiteral("/debug-smallest.png"));
        QCOMPARE(program->debug->width(), 862);
        QVERIFY2(program->debug->scope->ChartWidget()->height() >= 150,
                 qPrintable(QString::number(program->debug->scope->ChartWidget()->height())));
        const QTabBar* bar = program->debug->pages->tabBar();
        QCOMPARE(bar->count(), 4);
        for (int i = 0; i < bar->count(); ++i)
            QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
        program->debug->close();
    }

    // A click on a row switches the rows' page; a click on a label anywhere else (this
    // window's caption, another window) reaches that label and switches nothing.
    void rowClicksSwitchOnlyTheRows() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        program = std::make_unique<qh::test::ProgramUnderTest>();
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
        QTest::mouseClick(d.versionLabel, Qt::LeftButton);
        QCOMPARE(d.labelPage, uint8_t(0));
        QTest::mouseClick(d.nameLabels[3], Qt::LeftButton);
        QCOMPARE(d.labelPage, uint8_t(1));
        program.reset();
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

    void incompatibleBoard() {
        Bench b;
        b.host.Run([](sim::SimBoard& board) { board.State<sim::FirmwareState>().compat = 6; });
        program->debug->show();
        QVERIFY(TheClock().WaitUntil([] { return program->debug->LinkState().versionKnown; }, SyncTimeoutMs));
        QVERIFY(!program->debug->pollTimer->isActive());
        QVERIFY(!program->debug->editorButton->isEnabled());
        QCOMPARE(b.dialogs.Texts().count(QStringLiteral(
                     "Steer-Board V1.05 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:7 != uC:6)\n\r"
                     "SETTINGS deaktiviert !\n\rUpdatefunktionen noch aktiv !")),
                 1);
        // Minimising and restoring is not a new show: the timer stays stopped.
        program->debug->showMinimized();
        TheClock().WaitMs(100);
        program->debug->showNormal();
        TheClock().WaitMs(100);
        QVERIFY(!program->debug->pollTimer->isActive());
    }

    void boardFallsSilent() {
        Bench b;
        program->debug->show();
        QVERIFY(b.WaitSynced());
        b.host.Run([](sim::SimBoard& board) { board.SetSilent(true); });
        QVERIFY(TheClock().WaitUntil([] { return !program->debug->LinkState().debugOutActive; },
                                     WatchdogTimeoutMs));
        QCOMPARE(program->debug->displayLines[2]->Text(), QStringLiteral("  Keine Verbindung  "));
        QVERIFY(!program->debug->displayPanel->isEnabled());
        b.host.Run([](sim::SimBoard& board) { board.SetSilent(false); });
        QVERIFY(
            TheClock().WaitUntil([] { return program->debug->LinkState().debugOutActive; }, SyncTimeoutMs));
    }

    // No motor value leaves before the propeller question is answered Yes; No leaves
    // the box unticked; the question comes once per connection.
    void motorTestAsksFirst() {
        Bench b;
        program->debug->show();
        QVERIFY(b.WaitSynced());
        DebugWindow& d = *program->debug;
        d.allMotorsSlider->setValue(90);
        b.seen.clear();
        d.motorTestCheck->setChecked(true); // no answer scripted: No
        QVERIFY(!d.motorTestCheck->isChecked());
        QCOMPARE(b.dialogs.Texts("question"),
                 QStringList{"Propeller entfernt? Die Motoren laufen mit den eingestellten Werten an."});
        QVERIFY(MotorFramesZeroFromHere(b));
        QVERIFY(StartMotors(b));
        d.motorTestCheck->setChecked(false);
        d.motorTestCheck->setChecked(true);
        QVERIFY(d.motorTestCheck->isChecked());
        QCOMPARE(b.dialogs.Texts("question").size(), 2);
        // A new connection asks again.
        program->Link().Close();
        QVERIFY(program->Link().Open());
        QVERIFY(MotorsStopped());
        d.motorTestCheck->setChecked(true);
        QVERIFY(!d.motorTestCheck->isChecked());
        QCOMPARE(b.dialogs.Texts("question").size(), 3);
    }

    void motorStops_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"STOP button", "Space on the check box", "Escape on a slider",
                                "Space in a value box", "port closed and opened", "port changed", "watchdog"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    // Every way to stop sets the values to zero, unticks the test, and the poll sends zeros.
    void motorStops() {
        QFETCH(QString, how);
        Bench b;
        program->debug->show();
        QVERIFY(b.WaitSynced());
        DebugWindow& d = *program->debug;
        QVERIFY(StartMotors(b));
        b.seen.clear();
        if (how == "STOP button") {
            d.motorStopButton->click();
        } else if (how == "Space on the check box") {
            QTest::keyClick(d.motorTestCheck, Qt::Key_Space);
        } else if (how == "Escape on a slider") {
            QTest::keyClick(d.frontMotorSlider, Qt::Key_Escape);
            QVERIFY(d.isVisible()); // Escape stops, it does not leave the window
        } else if (how == "Space in a value box") {
            QTest::keyClick(d.motorFields[2], Qt::Key_Space);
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
            program->Link().SetPort(b.host.DevicePath());
        } else if (how == "watchdog") {
            b.host.Run([](sim::SimBoard& board) { board.SetSilent(true); });
            QVERIFY(TheClock().WaitUntil([&] { return !d.motorTestCheck->isChecked(); }, WatchdogTimeoutMs));
        }
        QVERIFY(MotorsStopped());
        QVERIFY(MotorFramesZeroFromHere(b));
    }

    // The short sliders: a wheel notch moves one step, a page ten, and the box beside
    // each takes a typed value.
    void motorSliderSteps() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        program = std::make_unique<qh::test::ProgramUnderTest>();
        DebugWindow& d = *program->debug;
        QSlider* s = d.leftMotorSlider;
        QWheelEvent wheel(QPointF(2, 2), s->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s, &wheel);
        QCOMPARE(s->value(), 1);
        QCOMPARE(s->pageStep(), 10);
        s->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(s->value(), 11);
        QCOMPARE(d.motorFields[2]->value(), 11);
        d.motorFields[2]->setValue(200);
        QCOMPARE(s->value(), 200);
        d.motorFields[4]->setValue(42); // ALLE
        for (QSlider* m : {d.frontMotorSlider, d.rearMotorSlider, d.leftMotorSlider, d.rightMotorSlider})
            QCOMPARE(m->value(), 42);
        program.reset();
    }

    // The board vanishes and returns while the window polls: the port opens again by
    // itself, the terminal says so, the poll synchronises and checks the version anew,
    // and a motor test that ran stays stopped.
    void healsAfterTheBoardVanished() {
        Bench b(true);
        program->debug->show();
        QVERIFY(b.WaitSynced());
        QVERIFY(StartMotors(b));
        const QString path = program->Link().Port();
        for (int cycle = 1; cycle <= 2; ++cycle) {
            const bool flashed = cycle == 2; // an incompatible firmware came on meanwhile
            b.host.Run([](sim::SimBoard& board) { board.Vanish(); });
            QVERIFY(TheClock().WaitUntil([] { return !program->Link().IsOpen(); }, SyncTimeoutMs));
            QVERIFY(!qh::test::Control<LedIndicator>(program->main, "portLed")->Lit());
            QVERIFY(MotorsStopped());
            if (flashed)
                b.host.Run([](sim::SimBoard& board) { board.State<sim::FirmwareState>().compat = 6; });
            QString error;
            b.host.Run([&](sim::SimBoard& board) { QVERIFY(board.Return(&error)); });
            b.seen.clear();
            QVERIFY(TheClock().WaitUntil([] { return program->Link().IsOpen(); }, SyncTimeoutMs));
            QVERIFY(qh::test::Control<LedIndicator>(program->main, "portLed")->Lit());
            QCOMPARE(qh::test::Control<TerminalWidget>(program->main, "terminal")
                         ->Lines()
                         .join('\n')
                         .count(QStringLiteral("Verbindung wiederhergestellt: %1").arg(path)),
                     cycle);
            if (!flashed) {
                QVERIFY(b.WaitSynced());
                QVERIFY(std::any_of(b.seen.begin(), b.seen.end(),
                                    [](const SeenFrame& f) { return f.letter == 'v'; }));
                QVERIFY(MotorsStopped());
                QVERIFY(MotorFramesZeroFromHere(b));
            } else {
                QVERIFY(TheClock().WaitUntil([] { return program->debug->LinkState().versionKnown; },
                                             SyncTimeoutMs));
                QVERIFY(!program->debug->editorButton->isEnabled());
                QVERIFY(b.dialogs.Texts().join('\n').contains(QStringLiteral("NICHT kompatibel")));
            }
        }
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
        Bench b;
        bool synced = false;
        QTimer::singleShot(0, program->debug, [&] {
            synced = b.WaitSynced();
            // A quiet board from here: a display line answering the last request
            // would otherwise land after the close has shown "Keine Verbindung".
            b.host.Run([](sim::SimBoard& board) { board.SetSilent(true); });
            TheClock().WaitMs(150);
            program->debug->findChild<QPushButton*>(button)->click();
        });
        program->debug->exec();
        QVERIFY(synced);
        QVERIFY(!program->debug->isVisible());
        QVERIFY(!program->debug->pollTimer->isActive());
        QCOMPARE(program->main->CloseRequested(), programEnds);
        QCOMPARE(program->debug->displayLines[2]->Text(), QStringLiteral("  Keine Verbindung  "));
        QVERIFY(TheClock().WaitUntil([&] { return b.SawLast('i'); }, SyncTimeoutMs));
        TheClock().WaitMs(200); // nothing may follow
        QVERIFY(b.seen.size() >= 2);
        const SeenFrame& t = b.seen[b.seen.size() - 2];
        const SeenFrame& i = b.seen.back();
        QCOMPARE(t.letter, 't');
        QCOMPARE(t.address, uint8_t(0));
        QCOMPARE(t.payload.left(4), QByteArray(4, '\0'));
        QCOMPARE(i.letter, 'i');
        QCOMPARE(i.address, uint8_t(0));
        QCOMPARE(i.payload.left(4), QByteArray(4, '\0'));
    }
};

QTEST_MAIN(DebugWindowTest)
#include "test_debug_window.moc"
