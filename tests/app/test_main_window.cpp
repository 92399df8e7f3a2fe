#include "app/MainWindow.h"
#include "app/TerminalWidget.h"
#include "base/SettingsStore.h"
#include "debug/DebugWindow.h"
#include "sim/SimBoard.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace qh;

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;
const QString Setup = QStringLiteral("Setup");

// Four windows on a fresh settings file, as at program start.
struct Program {
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    explicit Program(const std::function<void()>& presets = {}) {
        Settings().SetString(Setup, "ComPort1_Port", "/dev/does-not-exist-qh");
        if (presets) presets();
        program = std::make_unique<qh::test::ProgramUnderTest>();
    }
    ~Program() { program.reset(); }
    QString Terminal() const { return program->main->terminal->Lines().join('\n'); }
};
} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // A port that does not exist: the error line, then the exception display of
    // the debug button's connect; no debug window, and the main window is shown.
    void firstShowWithMissingPort() {
        Program p;
        QVERIFY(program->main->Start());
        QVERIFY(program->main->isVisible());
        QVERIFY(p.Terminal().contains("FEHLER: Konnte COM-Port nicht öffnen !"));
        QVERIFY(p.Terminal().contains("---== " + qh::WebAddress + " ==---"));
        QCOMPARE(p.dialogs.Texts("exception").size(), 1);
        QVERIFY(program->main->windowTitle().startsWith("Quendelhorn-Tool V1.50"));
        QCOMPARE(program->main->size(), QSize(749, 496));
        // the button row of the first show
        QCOMPARE(program->main->ispButton->geometry(), QRect(539, 460, 200, 25));
        QCOMPARE(program->main->updateButton->geometry(), QRect(334, 460, 200, 25));
        QCOMPARE(program->main->eepromButton->geometry(), QRect(297, 460, 32, 25));
        QCOMPARE(program->main->versionsButton->geometry(), QRect(263, 460, 32, 25));
        QCOMPARE(program->main->debugButton->geometry(), QRect(142, 460, 95, 25));
        QCOMPARE(program->main->portSelector->geometry().left(), 27);
        QVERIFY(program->main->updateButton->isDefault());
        // later paints change nothing
        const QString title = program->main->windowTitle();
        program->main->FirstPaint();
        program->main->repaint();
        QCOMPARE(program->main->windowTitle(), title);
        QCOMPARE(program->main->size(), QSize(749, 496));
        QCOMPARE(p.Terminal().count("---== "), 1);
    }

    // With a board on the port the debug window is the first window on the screen;
    // leaving it through its return button puts the main window there, "Exit"
    // ends the program.
    void debugWindowComesFirst_data() {
        QTest::addColumn<bool>("returnToMain");
        QTest::newRow("Controller flashen && Terminal...") << true;
        QTest::newRow("Exit") << false;
    }
    void debugWindowComesFirst() {
        QFETCH(bool, returnToMain);
        sim::SimOptions options;
        options.throttle = false;
        sim::SimHost board(options);
        QVERIFY(board.Start());
        Program p([&] { Settings().SetString(Setup, "ComPort1_Port", board.DevicePath()); });
        bool debugFirst = false;
        QTimer::singleShot(300, [&] {
            debugFirst = program->debug->isVisible() && !program->main->isVisible();
            (returnToMain ? program->debug->terminalButton : program->debug->exitButton)->click();
        });
        const bool running = program->main->Start();
        QVERIFY(debugFirst);
        QCOMPARE(running, returnToMain);
        QCOMPARE(program->main->isVisible(), returnToMain);
        QVERIFY(p.dialogs.Texts("exception").isEmpty());
        if (returnToMain) QVERIFY(p.Terminal().contains("Debug-Mode aus."));
    }

    void closeComportSettingSkipsTheOpen() {
        Program p([] { Settings().SetBool(Setup, "CBCloseComport_Checked", true); });
        program->main->Start();
        QVERIFY(!p.Terminal().contains("Konnte COM-Port"));
        QCOMPARE(p.dialogs.Texts("exception").size(), 1); // the debug button's connect
    }

    // Reconnect is on unless the setting says otherwise, and is kept as it was.
    void reconnectSetting() {
        for (const bool stored : {true, false}) {
            Program p([stored] {
                if (!stored) Settings().SetBool(Setup, "CBReconnect_Checked", false);
            });
            program->main->RestoreSettings();
            QCOMPARE(program->Link().AutoReconnect(), stored);
            program->main->SaveSettings();
            QCOMPARE(Settings().Bool(Setup, "CBReconnect_Checked", !stored), stored);
        }
    }

    void storedPortIndexOutOfRangeLeavesSelector() {
        Program p([] { Settings().SetInt(Setup, "ComComboBox1_Tag", 9999); });
        const int before = program->main->portSelector->currentIndex();
        program->main->Start();
        QCOMPARE(program->main->portSelector->currentIndex(), before);
    }

    void closeSavesSettingsAndReleasesThePort() {
        Program p([] { Settings().SetBool(Setup, "CBVerify_Checked", false); });
        program->main->Start();
        program->main->firmwareFileFolder = "/tmp/firmware";
        program->main->close();
        QVERIFY(!program->Link().IsOpen());
        QVERIFY(!program->Link().TerminalAttached());
        QVERIFY(!program->Link().CollectorAttached());
        Settings().Sync();
        QCOMPARE(Settings().String(Setup, "OpenDialog2_InitialDir"), QString("/tmp/firmware"));
        QCOMPARE(Settings().String(Setup, "CBVerify_Checked"), QString("False"));
        QCOMPARE(Settings().String(Setup, "CBCloseComport_Checked"), QString("False"));
        QCOMPARE(Settings().String(Setup, "ComPort1_Port"), QString("/dev/does-not-exist-qh"));
    }

    // Enter starts the serial update through the default button; on another
    // focused push button Enter presses that button instead.
    void enterKey_data() {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("updateDialogs");
        QTest::addColumn<int>("exceptions");
        QTest::newRow("window") << "" << 1 << 0;
        QTest::newRow("Button2") << "Button2" << 1 << 0;
        QTest::newRow("BDebug") << "BDebug" << 0 << 1;   // its connect fails on the missing port
        QTest::newRow("Button1") << "Button1" << 0 << 0; // the ISP file choice, cancelled
    }
    void enterKey() {
        QFETCH(QString, focused);
        QFETCH(int, updateDialogs);
        QFETCH(int, exceptions);
        Program p;
        program->main->Start();
        p.dialogs.shown.clear();
        QWidget* target = focused.isEmpty() ? static_cast<QWidget*>(program->main)
                                            : program->main->findChild<QWidget*>(focused);
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_Return);
        int opened = 0;
        for (const auto& s : p.dialogs.shown)
            if (s.kind == "open" && s.caption == QString("Über Bootloader updaten...")) ++opened;
        QCOMPARE(opened, updateDialogs);
        QCOMPARE(p.dialogs.Texts("exception").size(), exceptions);
    }

    // Settings come back on every show: a port chosen during the run falls back to
    // the stored one when the window returns from the versions browser.
    void restoreOnShowFallsBackToStoredPort() {
        Program p;
        program->main->Start();
        program->Link().SetPort("/dev/other-qh");
        program->main->RestoreSettings();
        QCOMPARE(program->Link().Port(), QString("/dev/does-not-exist-qh"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
