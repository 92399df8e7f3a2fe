/*
 * Runs the main window's ISP flashing from start to end against a simulated board and a fake
 * avrdude, then checks terminal text, button caption, port state and the recorded command. One
 * window and one board serve all tests from initTestCase to cleanupTestCase, while dialogs and
 * IspFixture are new for each test, so a test must leave the port as it found it. StartIspFlash
 * returns only when the run is over. What holds during a run is therefore read by a Watch, whose
 * timer fires inside the handler's event loop.
 */
#include "app/MainWindow.h"
#include "app/PortSelector.h"
#include "app/TerminalWidget.h"
#include "link/PortCatalog.h"
#include "sim/SimBoard.h"
#include "tests/common/IspFixture.h"
#include "tests/common/ProgramUnderTest.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

using namespace qh;
using qh::test::IspFixture;

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;

const QString Idle = QStringLiteral("FLASH Bootloader (ISP)...");
const QString Stop = QStringLiteral("! STOP !");

// Newlines stand only between lines, so a match that ends in a newline needs a further line after
// it.
QString TerminalText() {
    return qh::test::Control<TerminalWidget>(program->main, "terminal")->Lines().join(QLatin1Char('\n'));
}

// Runs check every few milliseconds while the handler under test runs its loop.
class Watch {
public:
    // The check usually captures locals by reference, so declare the Watch after them: it is then
    // destroyed first and no tick can reach a dead variable.
    explicit Watch(std::function<void()> check) {
        QObject::connect(&timer, &QTimer::timeout, std::move(check));
        timer.start(10);
    }

private:
    QTimer timer;
};

} // namespace

class IspWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempSettings> settings;
    // Replaced before each test, so queued files and recorded boxes start empty. With no file
    // queued, the file choice counts as cancelled.
    std::unique_ptr<test::ScriptedDialogs> dialogs;
    std::unique_ptr<sim::SimHost> board;

private slots:
    // The order matters: the board must run before its device path is known, and the settings and
    // port list must be in place before the window is built. A skip here skips every test of the
    // class.
    void initTestCase() {
        settings = std::make_unique<test::TempSettings>();
        board = std::make_unique<sim::SimHost>();
        QString error;
        if (!board->Start(&error)) QSKIP(qPrintable("no simulated board: " + error));
        // The board's line listed as an adapter, picked from the list as a user does:
        // the link and avrdude get the same device path.
        const QString path = board->DevicePath();
        // The path is captured by value because the port source outlives this function. The
        // board's entry is the second, hence index 1 below.
        SetPortSource([path] {
            PortEntry serial, usb;
            serial.name = QStringLiteral("ttyS0");
            serial.devicePath = QStringLiteral("/dev/ttyS0");
            usb.name = QStringLiteral("ttyUSB0");
            usb.devicePath = path;
            usb.description = QStringLiteral("FT232R USB UART");
            usb.usbAdapter = true;
            return QList<PortEntry>{serial, usb};
        });
        program = std::make_unique<qh::test::ProgramUnderTest>();
        qh::test::Control<PortSelector>(program->main, "portSelector")->showPopup();
        qh::test::Control<PortSelector>(program->main, "portSelector")->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the
        // signal is sent by hand.
        emit qh::test::Control<PortSelector>(program->main, "portSelector")->activated(1);
        qh::test::Control<PortSelector>(program->main, "portSelector")->hidePopup();
        QCOMPARE(program->Link().Port(), path);
    }
    void cleanupTestCase() {
        // The window goes first, while the port source and the board its link uses still exist.
        program.reset();
        SetPortSource({});
        board.reset();
    }
    void init() {
        dialogs = std::make_unique<test::ScriptedDialogs>();
        // Each run is expected to close an open port and open it again, so a test starts only if
        // this succeeds.
        QVERIFY(program->Link().SetTerminalConnected(true));
    }
    void cleanup() { dialogs.reset(); }

    // A whole run: the dialog, the closed port, the live output, the button's
    // states, and the port open again at the end.
    void flashRun() {
        IspFixture fx;
        qputenv("QH_FAKE_AVRDUDE_MODE", "gate");
        const QString file = fx.MakeFile("Boot_MEGA8.hex");
        dialogs->files.push_back(file);
        program->main->ispFileFolder = QStringLiteral("/start/folder");

        bool seen = false, portClosed = false;
        QString caption;
        Watch watch([&] {
            // Acts once, when the first output is in the terminal. If the process is not running
            // at that tick, seen stays false and a later tick tries again; the gate opens either
            // way, so the test fails instead of hanging.
            if (seen || !TerminalText().contains("chunk-1")) return;
            seen =
                program->main->avrdudeProcess && program->main->avrdudeProcess->state() == QProcess::Running;
            portClosed = !program->Link().IsOpen();
            caption = qh::test::Control<QPushButton>(program->main, "ispButton")->text();
            fx.OpenGate();
        });
        program->main->StartIspFlash();

        QCOMPARE(dialogs->Texts("open").size(), 1);
        QCOMPARE(dialogs->lastInitialDir, QString("/start/folder"));
        // The chosen file's folder replaces the start folder for the next choice.
        QCOMPARE(program->main->ispFileFolder, QFileInfo(file).absolutePath());
        QVERIFY(seen);
        QVERIFY(portClosed);
        QCOMPARE(caption, Stop);
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "ispButton")->text(), Idle);
        QVERIFY(program->Link().IsOpen());
        QVERIFY(!program->main->avrdudeProcess);

        const QStringList lines = qh::test::Control<TerminalWidget>(program->main, "terminal")->Lines();
        QVERIFY2(lines.contains("Datei: BOOTLOADER für Motorix"), qPrintable(lines.join('|')));
        // The whole line must match, including the double space before -p and the space at the
        // end. MEGA8 in the file name gives m8 here.
        QVERIFY2(lines.contains("avrdude -c ponyser -P " + board->DevicePath() +
                                "  -p m8 -U flash:w:Boot_MEGA8.hex -u -U lfuse:w:0x84:m -U hfuse:w:0xda:m "),
                 qPrintable(lines.join('|')));

        QVERIFY(lines.contains("chunk-3 done"));
        QVERIFY(!TerminalText().contains("stdout text"));
        const QStringList recorded = fx.Recorded();
        // Entry 0 is the tool folder and the arguments follow: -c, ponyser, -P, then the port at
        // 4, -p, m8, -U, then the flash text at 8. An empty argument made from the double space
        // would push that to 9.
        QCOMPARE(recorded.value(0), IspFixture::Canonical(fx.tool.path()));
        QCOMPARE(recorded.value(4), board->DevicePath()); // -P
        QCOMPARE(recorded.value(8), QString("flash:w:Boot_MEGA8.hex"));
        QVERIFY(QFileInfo::exists(fx.tool.filePath("Boot_MEGA8.hex")));
        QVERIFY(dialogs->shown.size() == 1); // nothing but the file choice
    }

    // "! STOP !" ends the process; the caption stays until the run's loop is over.
    void stopRequest() {
        IspFixture fx;
        qputenv("QH_FAKE_AVRDUDE_MODE", "hang");
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA644P.hex"));
        QStringList captions;
        bool stopped = false, portOpenAfterStop = false;
        Watch watch([&] {
            if (stopped || !TerminalText().contains("chunk-1")) return;
            // Set before the nested call, so a tick during that call cannot request a second stop.
            stopped = true;
            captions << qh::test::Control<QPushButton>(program->main, "ispButton")->text();
            program->main->StartIspFlash(); // the second click, inside the run
            captions << qh::test::Control<QPushButton>(program->main, "ispButton")->text();
            // Read inside the outer run: the port must be open as soon as the stop request
            // returns, not only at the end.
            portOpenAfterStop = program->Link().IsOpen();
        });
        program->main->StartIspFlash();
        captions << qh::test::Control<QPushButton>(program->main, "ispButton")->text();

        QVERIFY(stopped);
        QCOMPARE(captions, (QStringList{Stop, Stop, Idle}));
        QVERIFY(portOpenAfterStop);
        QVERIFY(program->Link().IsOpen());
        QVERIFY(!program->main->avrdudeProcess);
        const QString text = TerminalText();
        // The unfinished output line is closed and a blank line follows before the abort notice.
        QVERIFY2(text.contains("chunk-1 reading\n\nABBRUCH.\n"), qPrintable(text));
        QVERIFY(!text.contains("chunk-2"));
    }

    void missingAvrdude() {
        IspFixture fx(false);
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA8.hex"));
        program->main->StartIspFlash();
        // Entry 0 is the file choice, entry 1 the error box.
        QCOMPARE(dialogs->shown.size(), size_t(2));
        const auto& box = dialogs->shown[1];
        QCOMPARE(box.kind, QString("message"));
        QCOMPARE(box.caption, QString("FEHLER"));
        QCOMPARE(box.text, QString("Datei 'avrdude.exe' nicht gefunden!"));
        QCOMPARE(box.icon, MsgIcon::None);
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "ispButton")->text(), Idle);
        QVERIFY(program->Link().IsOpen());
    }

    void cancelledChoice() {
        IspFixture fx;
        program->main->StartIspFlash(); // no file scripted: cancelled
        QCOMPARE(dialogs->Texts("open").size(), 1);
        QVERIFY(program->Link().IsOpen());
        QVERIFY(fx.Recorded().isEmpty());
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "ispButton")->text(), Idle);
    }

    // A "Parameter" text that cannot be split is reported; avrdude does not run.
    void unreadableParameter() {
        IspFixture fx;
        // The file gets -C "C:\my conf with an opening quote and no closing one, so the text
        // cannot be split.
        fx.WriteConfig("[avrdude-config]\nParameter=-C \"C:\\my conf\n");
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA8.hex"));
        program->main->StartIspFlash();
        QVERIFY(
            qh::test::Control<TerminalWidget>(program->main, "terminal")
                ->Lines()
                .contains(
                    "FEHLER: 'Parameter' in 'avrdude_programmer.txt': Anführungszeichen nicht geschlossen."));
        QVERIFY(fx.Recorded().isEmpty());
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "ispButton")->text(), Idle);
        QVERIFY(program->Link().IsOpen());
    }

    // No port chosen: said at once; no file is asked for and avrdude does not run.
    void noPortChosen() {
        IspFixture fx;
        program->Link().SetPort(QString());
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA8.hex"));
        program->main->StartIspFlash();
        // Put back before the checks, because a failed check leaves the function at once and the
        // link is shared with the other tests.
        program->Link().SetPort(board->DevicePath());
        QVERIFY2(TerminalText().contains("Keine Schnittstelle gewählt"), qPrintable(TerminalText()));
        QVERIFY(dialogs->Texts("open").isEmpty());
        QVERIFY(fx.Recorded().isEmpty());
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "ispButton")->text(), Idle);
    }
};

QTEST_MAIN(IspWindowTest)
#include "test_isp_window.moc"
