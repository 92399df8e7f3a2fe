#include "app/LedIndicator.h"
#include "app/MainWindow.h"
#include "app/PortSelector.h"
#include "app/StatusLine.h"
#include "app/TerminalWidget.h"
#include "base/SettingsStore.h"
#include "debug/DebugWindow.h"
#include "link/PortCatalog.h"
#include "params/ParamCompareDialog.h"
#include "sim/SimBoard.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/TestSupport.h"
#include "update/VersionsWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace qh;

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;
const QString Setup = QStringLiteral("Setup");

PortEntry Listed(const QString& name, bool usb, const QString& description = {}, const QString& maker = {}) {
    PortEntry e;
    e.name = name;
    e.devicePath = "/dev/" + name;
    e.description = description;
    e.manufacturer = maker;
    e.serialNumber = usb ? "SN-" + name : QString();
    e.usbAdapter = usb;
    return e;
}

// The computer's ports as the selector reads them; changeable while the test runs.
struct FakePorts {
    QList<PortEntry> ports{Listed("ttyQHS0", false)};
    FakePorts() {
        SetPortSource([this] { return ports; });
    }
    ~FakePorts() { SetPortSource({}); }
};

// Four windows on a fresh settings file, as at program start.
struct Program {
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    FakePorts ports;
    explicit Program(const std::function<void()>& presets = {}, const QList<PortEntry>& listed = {}) {
        Settings().SetString(Setup, "ComPort1_Port", "/dev/does-not-exist-qh");
        if (!listed.isEmpty()) ports.ports = listed;
        if (presets) presets();
        program = std::make_unique<qh::test::ProgramUnderTest>();
    }
    ~Program() { program.reset(); }
    QString Terminal() const {
        return qh::test::Control<TerminalWidget>(program->main, "terminal")->Lines().join('\n');
    }
    QString Status() const { return qh::test::Control<StatusLine>(program->main, "statusLine")->Text(); }
};
} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The link reports a failed write; the window shows it as the error box.
    void failedWriteShowsTheBox() {
        Program p;
        emit program->Link().WriteFailed(qh::SerialLink::WriteErrorText);
        QCOMPARE(p.dialogs.Texts("message"), QStringList{qh::SerialLink::WriteErrorText});
        QCOMPARE(p.dialogs.shown.back().caption, QString("FEHLER"));
    }

    // A port that does not exist: the error line, then the exception display of
    // the debug button's connect; no debug window, and the main window is shown.
    void firstShowWithMissingPort() {
        Program p;
        QVERIFY(program->main->Start());
        QVERIFY(program->main->isVisible());
        QVERIFY(p.Terminal().contains("FEHLER: Konnte COM-Port nicht öffnen !"));
        QVERIFY(p.Terminal().contains("---== " + qh::WebAddress + " ==---"));
        QCOMPARE(p.dialogs.Texts("exception").size(), 1);
        // the box names the port and the reason
        QVERIFY(p.dialogs.Texts("exception").value(0).startsWith("/dev/does-not-exist-qh: "));
        QVERIFY(program->main->windowTitle().startsWith("Quendelhorn-Tool V1.50"));
        QCOMPARE(program->main->size(), QSize(749, 496));
        // the button row of the first show
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "ispButton")->geometry(),
                 QRect(539, 460, 200, 25));
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "updateButton")->geometry(),
                 QRect(334, 460, 200, 25));
        QCOMPARE(qh::test::Control<QToolButton>(program->main, "eepromButton")->geometry(),
                 QRect(297, 460, 32, 25));
        QCOMPARE(qh::test::Control<QToolButton>(program->main, "versionsButton")->geometry(),
                 QRect(263, 460, 32, 25));
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "debugButton")->geometry(),
                 QRect(142, 460, 95, 25));
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->geometry().left(), 27);
        // No default button: Return elsewhere starts no update.
        for (const QPushButton* b : program->main->findChildren<QPushButton*>())
            QVERIFY2(!b->isDefault(), qPrintable(b->objectName()));
        // later paints change nothing
        const QString title = program->main->windowTitle();
        program->main->FirstPaint();
        program->main->repaint();
        QCOMPARE(program->main->windowTitle(), title);
        QCOMPARE(program->main->size(), QSize(749, 496));
        QCOMPARE(p.Terminal().count("---== "), 1);
        QCOMPARE(p.Status(), QString("/dev/does-not-exist-qh: geschlossen – Keine Verbindung"));
    }

    // With a board on the port the debug window is the first window on the screen;
    // leaving it through its return button puts the main window there, "Exit"
    // ends the program. On a first start the board's USB adapter is found.
    void debugWindowComesFirst_data() {
        QTest::addColumn<bool>("returnToMain");
        QTest::addColumn<bool>("firstStart");
        QTest::newRow("Controller flashen && Terminal...") << true << false;
        QTest::newRow("Exit") << false << false;
        QTest::newRow("first start") << true << true;
    }
    void debugWindowComesFirst() {
        QFETCH(bool, returnToMain);
        QFETCH(bool, firstStart);
        sim::SimOptions options;
        options.throttle = false;
        sim::SimHost board(options);
        QVERIFY(board.Start());
        PortEntry adapter = Listed("ttyQHUSB0", true, "FT232R USB UART", "FTDI");
        adapter.devicePath = board.DevicePath();
        Program p(
            [&] {
                if (firstStart)
                    Settings().Remove(Setup, "ComPort1_Port");
                else
                    Settings().SetString(Setup, "ComPort1_Port", board.DevicePath());
            },
            {Listed("ttyQHS0", false), adapter});
        bool debugFirst = false;
        QString terminalBehind;
        QTimer::singleShot(300, [&] {
            debugFirst = program->debug->isVisible() && !program->main->isVisible();
            terminalBehind = p.Terminal();
            program->debug->findChild<QPushButton*>(returnToMain ? "terminalButton" : "exitButton")->click();
        });
        const bool running = program->main->Start();
        QVERIFY(debugFirst);
        // The board's greeting on a line of its own.
        QVERIFY2(terminalBehind.contains("\nSteer-Board (Sim) V1.05 - bereit\n"), qPrintable(terminalBehind));
        QCOMPARE(terminalBehind.contains("der erste USB-Seriell-Adapter"), firstStart);
        QCOMPARE(running, returnToMain);
        QCOMPARE(program->main->isVisible(), returnToMain);
        QVERIFY(p.dialogs.Texts("exception").isEmpty());
        if (returnToMain) {
            QVERIFY(p.Terminal().contains("Debug-Mode aus."));
            // What the debug window learned of the board stays in the status line.
            QCOMPARE(p.Status(), board.DevicePath() + ": offen – Board V1.05 – verbunden");
            program->Link().SetTerminalConnected(false);
            QCOMPARE(p.Status(), board.DevicePath() + ": geschlossen – Keine Verbindung");
        }
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->currentText(),
                 QString("ttyQHUSB0"));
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

    // The menu entry switches the link and the stored setting together, so a later
    // read of the settings (every show of the window) keeps the choice.
    void reconnectMenuEntry() {
        Program p;
        program->main->Start();
        auto* entry = program->main->findChild<QAction*>("reconnectAction");
        QVERIFY(entry);
        QCOMPARE(entry->text(), QString("Automatisch wieder verbinden"));
        QVERIFY(
            qh::test::Control<QToolButton>(program->main, "backupButton")->menu()->actions().contains(entry));
        QVERIFY(qh::test::Control<LedIndicator>(program->main, "portLed")->actions().contains(entry));
        QVERIFY(entry->isChecked());
        for (const bool on : {false, true}) {
            entry->trigger();
            QCOMPARE(entry->isChecked(), on);
            QCOMPARE(program->Link().AutoReconnect(), on);
            QCOMPARE(Settings().Bool(Setup, "CBReconnect_Checked", !on), on);
            program->main->RestoreSettings();
            QCOMPARE(program->Link().AutoReconnect(), on);
        }
        // A setting read from the file shows in the entry.
        Settings().SetBool(Setup, "CBReconnect_Checked", false);
        program->main->RestoreSettings();
        QVERIFY(!entry->isChecked());
    }

    // After start-up the field shows the port the link uses, whatever the stored
    // index says; without a stored port the first USB adapter is taken, or none,
    // and the terminal says which; a box only for a port the user chose.
    void selectorAfterStartUp_data() {
        QTest::addColumn<QString>("stored"); // "-" for none
        QTest::addColumn<int>("storedIndex");
        QTest::addColumn<bool>("withUsb");
        QTest::addColumn<QString>("linkPort");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("shownIndex");
        QTest::addColumn<QString>("terminalSays");
        QTest::addColumn<int>("boxes");
        QTest::newRow("stored listed port, index 0")
            << "/dev/ttyQHUSB3" << 0 << true << "/dev/ttyQHUSB3"
            << "ttyQHUSB3" << 1 << "FEHLER: Konnte COM-Port nicht öffnen !" << 1;
        QTest::newRow("stored short name") << "ttyQHUSB3" << 0 << true << "/dev/ttyQHUSB3"
                                           << "ttyQHUSB3" << 1 << "/dev/ttyQHUSB3: " << 1;
        QTest::newRow("stored index out of range") << "ttyQHS0" << 9999 << true << "/dev/ttyQHS0"
                                                   << "ttyQHS0" << 0 << "/dev/ttyQHS0: " << 1;
        QTest::newRow("stored typed path")
            << "/dev/serial/by-id/usb-qh-if00" << 1 << true << "/dev/serial/by-id/usb-qh-if00"
            << "/dev/serial/by-id/usb-qh-if00" << -1 << "FEHLER: Konnte COM-Port nicht öffnen !" << 1;
        QTest::newRow("first start, USB adapter") << "-" << 0 << true << "/dev/ttyQHUSB3"
                                                  << "ttyQHUSB3" << 1
                                                  << "Schnittstelle: ttyQHUSB3 — FT232R USB UART (FTDI) "
                                                     "(/dev/ttyQHUSB3), der erste USB-Seriell-Adapter"
                                                  << 0;
        QTest::newRow("first start, no adapter") << "-" << 0 << false << ""
                                                 << "" << -1 << "Keine Schnittstelle gewählt" << 0;
    }
    void selectorAfterStartUp() {
        QFETCH(QString, stored);
        QFETCH(int, storedIndex);
        QFETCH(bool, withUsb);
        QFETCH(QString, linkPort);
        QFETCH(QString, shown);
        QFETCH(int, shownIndex);
        QFETCH(QString, terminalSays);
        QFETCH(int, boxes);
        QList<PortEntry> listed{Listed("ttyQHS0", false)};
        if (withUsb) listed << Listed("ttyQHUSB3", true, "FT232R USB UART", "FTDI");
        Program p(
            [&] {
                if (stored == "-")
                    Settings().Remove(Setup, "ComPort1_Port");
                else
                    Settings().SetString(Setup, "ComPort1_Port", stored);
                Settings().SetInt(Setup, "ComComboBox1_Tag", storedIndex);
            },
            listed);
        program->main->Start();
        QCOMPARE(program->Link().Port(), linkPort);
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->currentText(), shown);
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->currentIndex(), shownIndex);
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->ShownPort(), linkPort);
        QVERIFY2(p.Terminal().contains(terminalSays), qPrintable(p.Terminal()));
        QCOMPARE(p.dialogs.Texts("exception").size(), boxes);
    }

    // A typed path is what the link uses, is stored, and comes back on the next start.
    void typedPathComesBack() {
        Program p;
        program->main->Start();
        qh::test::Control<PortSelector>(program->main, "portSelector")->setEditText("/dev/qh-typed-port");
        emit qh::test::Control<PortSelector>(program->main, "portSelector")->lineEdit()->editingFinished();
        QCOMPARE(program->Link().Port(), QString("/dev/qh-typed-port"));
        program->main->close();
        program.reset();
        program = std::make_unique<qh::test::ProgramUnderTest>();
        program->main->Start();
        QCOMPARE(program->Link().Port(), QString("/dev/qh-typed-port"));
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->currentText(),
                 QString("/dev/qh-typed-port"));
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->toolTip(),
                 QString("/dev/qh-typed-port"));
    }

    // The field keeps the short name; the list shows each entry in full, is wide
    // enough for it, and is read afresh when it opens (an adapter plugged in later).
    void dropDownList() {
        Program p([] { Settings().SetString(Setup, "ComPort1_Port", "/dev/ttyQHS0"); });
        program->main->Start();
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->count(), 1);
        p.ports.ports << Listed("ttyQHUSB0", true, "FT232R USB UART", "FTDI");
        program->main->show();
        qh::test::Control<PortSelector>(program->main, "portSelector")->showPopup();
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->count(), 2);
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->currentText(),
                 QString("ttyQHS0")); // still the port in use
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")
                     ->itemData(1, PortSelector::ListTextRole)
                     .toString(),
                 QString("ttyQHUSB0 — FT232R USB UART (FTDI)"));
        const QAbstractItemView* view =
            qh::test::Control<PortSelector>(program->main, "portSelector")->view();
        QVERIFY(view->width() >= view->fontMetrics().horizontalAdvance("ttyQHUSB0 — FT232R USB UART (FTDI)"));
        qh::test::Control<PortSelector>(program->main, "portSelector")->hidePopup();
        program->main->SelectPort(1);
        QCOMPARE(program->Link().Port(), QString("/dev/ttyQHUSB0"));
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->currentText(),
                 QString("ttyQHUSB0"));
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->toolTip(),
                 QString("/dev/ttyQHUSB0\nFT232R USB UART\nFTDI\nS/N SN-ttyQHUSB0"));
        QCOMPARE(qh::test::Control<PortSelector>(program->main, "portSelector")->geometry().width(), 99);
    }

    // A stored placement that does not fit the screens any more (a removed monitor,
    // a smaller screen, an edited file) is brought back onto the screen at start-up.
    void storedPlacementOffScreen_data() {
        QTest::addColumn<QRect>("debug"); // stored left, top, width, height
        QTest::newRow("off every screen") << QRect(-4000, 3000, 5000, 4000);
        // the largest widget size: a window of that size cannot even be painted
        QTest::newRow("largest widget size") << QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    void storedPlacementOffScreen() {
        QFETCH(QRect, debug);
        Program p([&] {
            Settings().SetInt(Setup, "FMain_Left", 5000);
            Settings().SetInt(Setup, "FMain_Top", -3000);
            Settings().SetInt("Debug", "FDebug_Left", debug.x());
            Settings().SetInt("Debug", "FDebug_Top", debug.y());
            Settings().SetInt("Debug", "FDebug_Width", debug.width());
            Settings().SetInt("Debug", "FDebug_Height", debug.height());
        });
        program->main->Start();
        program->debug->show();
        program->debug->repaint();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const auto onScreen = [&](const QWidget* w) {
            const QSize fits = w->minimumSize().expandedTo(screen.size());
            return screen.contains(w->frameGeometry().topLeft()) && w->width() <= fits.width() &&
                   w->height() <= fits.height();
        };
        QVERIFY2(onScreen(program->main),
                 qPrintable(QString("%1,%2").arg(program->main->x()).arg(program->main->y())));
        QVERIFY2(onScreen(program->debug), qPrintable(QString("%1,%2 %3x%4")
                                                          .arg(program->debug->x())
                                                          .arg(program->debug->y())
                                                          .arg(program->debug->width())
                                                          .arg(program->debug->height())));
        program->debug->findChild<QTimer*>("pollTimer")->stop();
        program->debug->hide();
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

    // Return presses the focused push button; in a field (the port's, the terminal) it
    // confirms that field and starts no update: the window has no default button.
    void enterKey_data() {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("updateDialogs");
        QTest::addColumn<int>("exceptions");
        QTest::newRow("window") << "" << 0 << 0;
        QTest::newRow("terminal") << "terminal" << 0 << 0;
        QTest::newRow("port field") << "portSelector" << 0 << 0;
        QTest::newRow("update") << "updateButton" << 1 << 0;
        QTest::newRow("debug") << "debugButton" << 0 << 1; // its connect fails on the missing port
        QTest::newRow("isp") << "ispButton" << 0 << 0;     // the ISP file choice, cancelled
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
        if (auto* box = qobject_cast<QComboBox*>(target); box && box->lineEdit()) target = box->lineEdit();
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

    // Tab walks the window as it is seen: the terminal, then the row left to right. The
    // focused lamp opens the port on Space or Return (here the missing port: the box
    // says why), and Return there does not start the update.
    void keyboardReachesEveryControl_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void keyboardReachesEveryControl() {
        QFETCH(int, key);
        Program p;
        program->main->Start();
        QApplication::setActiveWindow(program->main);
        QVERIFY(QTest::qWaitForWindowActive(program->main));
        qh::test::Control<TerminalWidget>(program->main, "terminal")->setFocus();
        QStringList chain;
        for (int i = 0; i < 9; ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            // The selector's edit field stands for the selector.
            if (qobject_cast<QComboBox*>(focused->parentWidget())) focused = focused->parentWidget();
            chain << focused->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(chain, (QStringList{"terminal", "portLed", "portSelector", "debugButton", "backupButton",
                                     "versionsButton", "eepromButton", "updateButton", "ispButton"}));

        qh::test::Control<LedIndicator>(program->main, "portLed")->setFocus();
        p.dialogs.shown.clear();
        QTest::keyClick(qh::test::Control<LedIndicator>(program->main, "portLed"), Qt::Key(key));
        QCOMPARE(p.dialogs.Texts("exception").size(), 1);
        QVERIFY(p.dialogs.Texts("exception").value(0).startsWith("/dev/does-not-exist-qh"));
        QCOMPARE(p.dialogs.Texts("open").size(), 0);
    }

    // Nothing chosen, the field says what to do; the simulated board is "simuliert" in
    // the field, its tooltip and the list, and leaving the field keeps it.
    void selectorPlaceholderAndSimulatedBoard() {
        Program p([] { Settings().Remove(Setup, "ComPort1_Port"); });
        PortSelector* selector = qh::test::Control<PortSelector>(program->main, "portSelector");
        selector->ShowPort(QString());
        QVERIFY(selector->currentText().isEmpty());
        QVERIFY(!selector->lineEdit()->placeholderText().isEmpty());

        selector->SetSimulatedPort("/dev/pts/qh-sim");
        selector->ShowPort("/dev/pts/qh-sim");
        QCOMPARE(selector->currentText(), QString("simuliert"));
        QVERIFY(selector->toolTip().contains("simuliert"));
        QVERIFY(selector->toolTip().contains("/dev/pts/qh-sim"));
        selector->showPopup();
        QVERIFY(selector->itemData(selector->count() - 1, PortSelector::ListTextRole)
                    .toString()
                    .startsWith("simuliert"));
        selector->hidePopup();
        QCOMPARE(selector->ShownPort(), QString("/dev/pts/qh-sim"));
        QString chosen;
        connect(selector, &PortSelector::PortChosen, this, [&](const QString& path, int) { chosen = path; });
        emit selector->lineEdit()->editingFinished();
        QCOMPARE(chosen, QString("/dev/pts/qh-sim"));
    }

    // Windows whose designed size is larger than the screen take the screen's available
    // area and lie on it, title bar included (here the versions window and the compare
    // view, wider than the test screen; the main window at its designed size).
    void windowsLieOnTheScreen() {
        Program p;
        program->main->Start();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        ParamRecord record;
        ParamCompareDialog compare(record, record);
        for (QWidget* w : {static_cast<QWidget*>(program->main), static_cast<QWidget*>(program->versions),
                           static_cast<QWidget*>(&compare)}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QVERIFY2(screen.contains(w->frameGeometry()),
                     qPrintable(w->objectName() + QString(" at %1,%2 %3x%4")
                                                      .arg(w->frameGeometry().x())
                                                      .arg(w->frameGeometry().y())
                                                      .arg(w->frameGeometry().width())
                                                      .arg(w->frameGeometry().height())));
        }
        QCOMPARE(program->main->size(), QSize(749, 496).boundedTo(screen.size()));
        compare.hide();
        program->versions->hide();
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
