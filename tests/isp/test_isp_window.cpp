#include "app/Forms.h"
#include "app/TerminalWidget.h"
#include "app/Umain.h"
#include "sim/SimBoard.h"
#include "tests/isp/IspFixture.h"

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

const QString Idle = QStringLiteral("FLASH Bootloader (ISP)...");
const QString Stop = QStringLiteral("! STOP !");

// Joined with line feeds, so a test can search for text that spans several lines.
QString TerminalText() {
    return FMain->ComTerminal1->Lines().join(QLatin1Char('\n'));
}

// Runs check every few milliseconds while the handler under test runs its loop.
class Watch {
public:
    // Ticks arrive only while an event loop runs, here the one inside Button1Click. The check may
    // capture locals by reference as long as they are declared before the Watch, which is then
    // destroyed first and stops the timer.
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
    std::unique_ptr<test::ScriptedDialogs> dialogs;
    std::unique_ptr<sim::SimHost> board;

private slots:
    void initTestCase() {
        settings = std::make_unique<test::TempSettings>();
        board = std::make_unique<sim::SimHost>();
        QString error;
        // A skip in initTestCase skips the test functions too, as they need the forms and the port
        // made below.
        if (!board->Start(&error)) QSKIP(qPrintable("no simulated board: " + error));
        CreateForms();
        FMain->ComPort1->SetPort(board->DevicePath());
        // The port box names the port avrdude is given.
        FMain->ComComboBox1->setEditText(QStringLiteral("COM7"));
    }
    void cleanupTestCase() {
        // The forms go first, since their port is connected to the board's device.
        DestroyForms();
        board.reset();
    }
    void init() {
        dialogs = std::make_unique<test::ScriptedDialogs>();
        // Each test starts with the port open, so that it can tell whether the run closed it and
        // opened it again.
        QVERIFY(FMain->ComPort1->SetTerminalConnected(true));
    }
    void cleanup() { dialogs.reset(); }

    // A whole run: the dialog, the closed port, the live output, the button's
    // states, and the port open again at the end.
    void flashRun() {
        IspFixture fx;
        qputenv("QH_FAKE_AVRDUDE_MODE", "gate");
        const QString file = fx.MakeFile("Boot_MEGA8.hex");
        dialogs->files.push_back(file);
        FMain->OpenDialog1_InitialDir = QStringLiteral("/start/folder");

        bool seen = false, portClosed = false;
        QString caption;
        Watch watch([&] {
            // The check acts once: after the first output has reached the terminal it samples the
            // state, and later ticks return at once.
            if (seen || !TerminalText().contains("chunk-1")) return;
            seen = FMain->AvrdudeProcess && FMain->AvrdudeProcess->state() == QProcess::Running;
            portClosed = !FMain->ComPort1->IsOpen();
            caption = FMain->Button1->text();
            // Opened only after sampling, so the process cannot finish before its running state
            // has been seen.
            fx.OpenGate();
        });
        FMain->Button1Click();

        QCOMPARE(dialogs->Texts("open").size(), 1);
        QCOMPARE(dialogs->lastInitialDir, QString("/start/folder"));
        // The chosen file's folder replaces the start folder for the next dialog.
        QCOMPARE(FMain->OpenDialog1_InitialDir, QFileInfo(file).absolutePath());
        QVERIFY(seen);
        QVERIFY(portClosed);
        QCOMPARE(caption, Stop);
        QCOMPARE(FMain->Button1->text(), Idle);
        QVERIFY(FMain->ComPort1->IsOpen());
        QVERIFY(!FMain->AvrdudeProcess);

        const QStringList lines = FMain->ComTerminal1->Lines();
        QVERIFY2(lines.contains("Datei: BOOTLOADER für Motorix"), qPrintable(lines.join('|')));
        QVERIFY(
            lines.contains("avrdude -c ponyser -P COM7  -p m8 -U flash:w:Boot_MEGA8.hex -u -U lfuse:w:0x84:m "
                           "-U hfuse:w:0xda:m "));
        QVERIFY(lines.contains("chunk-3 done"));
        QVERIFY(!TerminalText().contains("stdout text"));
        // Entry 0 is compared with the tool folder and the arguments follow from entry 1, which
        // makes the flash argument number 8: -c, ponyser, -P, COM7, -p, m8, -U, flash. The double
        // space after COM7 must not yield an empty argument.
        const QStringList recorded = fx.Recorded();
        QCOMPARE(recorded.value(0), IspFixture::Canonical(fx.tool.path()));
        QCOMPARE(recorded.value(8), QString("flash:w:Boot_MEGA8.hex"));
        // The command names the file without a folder, so the file has to lie in the tool folder.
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
            // Set before the click, so that a tick arriving during it cannot click again.
            stopped = true;
            captions << FMain->Button1->text();
            FMain->Button1Click(); // the second click, inside the run
            captions << FMain->Button1->text();
            // Taken before the outer Button1Click has returned: the stop itself opens the port,
            // not only the end of the run.
            portOpenAfterStop = FMain->ComPort1->IsOpen();
        });
        FMain->Button1Click();
        captions << FMain->Button1->text();

        QVERIFY(stopped);
        // The captions in order: during the run, right after the second click, and after the outer
        // click has returned.
        QCOMPARE(captions, (QStringList{Stop, Stop, Idle}));
        QVERIFY(portOpenAfterStop);
        QVERIFY(FMain->ComPort1->IsOpen());
        QVERIFY(!FMain->AvrdudeProcess);
        const QString text = TerminalText();
        QVERIFY2(text.contains("chunk-1 reading\n\nABBRUCH.\n"), qPrintable(text));
        QVERIFY(!text.contains("chunk-2"));
    }

    void missingAvrdude() {
        IspFixture fx(false);
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA8.hex"));
        FMain->Button1Click();
        // The file choice comes first and the error box second; the missing program is reported
        // only after a file has been chosen.
        QCOMPARE(dialogs->shown.size(), size_t(2));
        const auto& box = dialogs->shown[1];
        QCOMPARE(box.kind, QString("message"));
        QCOMPARE(box.caption, QString("FEHLER"));
        QCOMPARE(box.text, QString("Datei 'avrdude.exe' nicht gefunden!"));
        QCOMPARE(box.icon, MsgIcon::None);
        QCOMPARE(FMain->Button1->text(), Idle);
        QVERIFY(FMain->ComPort1->IsOpen());
    }

    void cancelledChoice() {
        IspFixture fx;
        FMain->Button1Click(); // no file scripted: cancelled
        QCOMPARE(dialogs->Texts("open").size(), 1);
        QVERIFY(FMain->ComPort1->IsOpen());
        QVERIFY(fx.Recorded().isEmpty());
        QCOMPARE(FMain->Button1->text(), Idle);
    }

    // A "Parameter" text that cannot be split is reported; avrdude does not run.
    void unreadableParameter() {
        IspFixture fx;
        // The quotation mark before C: is never closed, which makes the text impossible to split
        // into arguments.
        fx.WriteConfig("[avrdude-config]\nParameter=-C \"C:\\my conf\n");
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA8.hex"));
        FMain->Button1Click();
        QVERIFY(FMain->ComTerminal1->Lines().contains(
            "FEHLER: 'Parameter' in 'avrdude_programmer.txt': Anführungszeichen nicht geschlossen."));
        QVERIFY(fx.Recorded().isEmpty());
        QCOMPARE(FMain->Button1->text(), Idle);
        QVERIFY(FMain->ComPort1->IsOpen());
    }
};

QTEST_MAIN(IspWindowTest)
#include "test_isp_window.moc"
