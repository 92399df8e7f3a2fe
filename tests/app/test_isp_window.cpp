/*
 * Tests the main window's ISP flash command end to end against a fake avrdude steered by
 * QH_FAKE_AVRDUDE_* variables, with scripted dialogs and the line of a simulated board as the
 * port. One program and one board serve the whole run, while the dialogs are made anew for each
 * test, so a test has to put back what it changes in the program. StartIspFlash returns only when
 * its run is over; what happens meanwhile is seen by a timer that fires inside the run's event
 * loop. Afterwards the tests compare the terminal's text, the dialogs shown and the calls the fake
 * recorded.
 */
#include "app/MainWindow.h"
#include "app/PortSelector.h"
#include "app/TerminalWidget.h"
#include "base/SettingsStore.h"
#include "link/PortCatalog.h"
#include "params/ParamBackup.h"
#include "sim/SimBoard.h"
#include "tests/common/IspFixture.h"
#include "tests/common/ProgramUnderTest.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <memory>

using namespace qh;
using qh::test::IspFixture;

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;

// The two captions of the ISP button. Tests compare them in full, so a changed caption in the
// window has to be changed here too.
const QString Idle = QStringLiteral("FLASH Bootloader (ISP)...");
const QString Stop = QStringLiteral("! STOP !");

// Joins the terminal's lines with line feeds, so that one search can span several lines, such as
// an empty line between two messages.
QString TerminalText() {
    return qh::test::Control<TerminalWidget>(program->main, "terminal")->Lines().join(QLatin1Char('\n'));
}

// Runs check every few milliseconds while the handler under test runs its loop.
class Watch {
public:
    // The check is called on each tick until the Watch goes out of scope, so it has to guard
    // itself with a flag if it is to act once. It usually captures locals by reference: declare
    // those before the Watch, so that the timer is gone before they are.
    explicit Watch(std::function<void()> check) {
        QObject::connect(&timer, &QTimer::timeout, std::move(check));
        timer.start(10);
    }

private:
    QTimer timer;
};

} // namespace

// Shares one program, board and settings among its tests; only the dialogs live for a single test.
// A setting or field changed by one test is still there in the next unless init() or the test
// itself resets it.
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
        // A skip in initTestCase leaves out the tests of the whole class: each of them needs the
        // board's line as its port.
        if (!board->Start(&error)) QSKIP(qPrintable("no simulated board: " + error));
        // The board's line listed as an adapter, picked from the list as a user does:
        // the link and avrdude get the same device path.
        const QString path = board->DevicePath();
        // The path is captured by value because the source stays installed, and may be called,
        // after this function has returned.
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
        // Made after the settings and the port source, so that the program finds both in place
        // from its start.
        program = std::make_unique<qh::test::ProgramUnderTest>();
        qh::test::Control<PortSelector>(program->main, "portSelector")->showPopup();
        // Index 1 is the second entry, the USB adapter; the comparison of the port below would
        // fail if the list were ordered otherwise.
        qh::test::Control<PortSelector>(program->main, "portSelector")->setCurrentIndex(1);
        // Qt emits activated() only when a user picks an entry, not for setCurrentIndex(), so the
        // signal is sent by hand.
        emit qh::test::Control<PortSelector>(program->main, "portSelector")->activated(1);
        qh::test::Control<PortSelector>(program->main, "portSelector")->hidePopup();
        QCOMPARE(program->Link().Port(), path);
    }
    void cleanupTestCase() {
        // The program goes first, while the board whose line it uses still exists; the port source
        // is emptied before the board's path goes out of use.
        program.reset();
        SetPortSource({});
        board.reset();
    }
    // Gives each test an open port, which the runs have to close and open again, and a backup
    // policy of Off, whatever the test before it had set.
    void init() {
        dialogs = std::make_unique<test::ScriptedDialogs>();
        QVERIFY(program->Link().SetTerminalConnected(true));
        // The runs below are about the write alone; the backup has tests of its own.
        SetBackupPolicySetting(BackupPolicy::Off, IspBackupPolicyKey);
    }
    void cleanup() { dialogs.reset(); }

    // A whole run: the dialog, the closed port, the live output, the button's
    // states, and the port open again at the end.
    void flashRun() {
        IspFixture fx;
        qputenv("QH_FAKE_AVRDUDE_MODE", "gate");
        const QString file = fx.MakeFile("Boot_MEGA8.hex");
        dialogs->files.push_back(file);
        // A folder that can't come from elsewhere: the dialog has to start in it, and after the
        // choice the field has to hold the chosen file's own folder.
        program->main->ispFileFolder = QStringLiteral("/start/folder");

        bool seen = false, portClosed = false;
        QString caption;
        Watch watch([&] {
            // Waits for the first piece of output. Finding it while the process still runs shows
            // that output reaches the terminal live and not only at the end.
            if (seen || !TerminalText().contains("chunk-1")) return;
            seen =
                program->main->avrdudeProcess && program->main->avrdudeProcess->state() == QProcess::Running;
            portClosed = !program->Link().IsOpen();
            caption = qh::test::Control<QPushButton>(program->main, "ispButton")->text();
            // Opened last, after the port and the caption have been sampled, because the run may
            // go on to its end from here.
            fx.OpenGate();
        });
        program->main->StartIspFlash();

        QCOMPARE(dialogs->Texts("open").size(), 1);
        QCOMPARE(dialogs->lastInitialDir, QString("/start/folder"));
        QCOMPARE(program->main->ispFileFolder, QFileInfo(file).absolutePath());
        QVERIFY(seen);
        QVERIFY(portClosed);
        QCOMPARE(caption, Stop);
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "ispButton")->text(), Idle);
        QVERIFY(program->Link().IsOpen());
        // The process object has to be gone after the run.
        QVERIFY(!program->main->avrdudeProcess);

        const QStringList lines = qh::test::Control<TerminalWidget>(program->main, "terminal")->Lines();
        QVERIFY2(lines.contains("Datei: BOOTLOADER für Motorix"), qPrintable(lines.join('|')));
        // contains() on a string list compares whole lines, so the two spaces before -p and the
        // one at the end count as well.
        QVERIFY2(lines.contains("avrdude -c ponyser -P " + board->DevicePath() +
                                "  -p m8 -U flash:w:Boot_MEGA8.hex -u -U lfuse:w:0x84:m -U hfuse:w:0xda:m "),
                 qPrintable(lines.join('|')));

        QVERIFY(lines.contains("chunk-3 done"));
        QVERIFY(!TerminalText().contains("stdout text"));
        const QStringList recorded = fx.Recorded();
        // Entry 0 is the working directory and the arguments follow from 1: -c, ponyser, -P, then
        // the port as 4, -p, m8, -U, and the flash operation as 8.
        QCOMPARE(recorded.value(0), IspFixture::Canonical(fx.tool.path()));
        QCOMPARE(recorded.value(4), board->DevicePath()); // -P
        QCOMPARE(recorded.value(8), QString("flash:w:Boot_MEGA8.hex"));
        // The -U argument names the file without a folder, so the file has to be present in the
        // directory avrdude runs in.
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
            // Set before the nested call, so that a further tick during or after it doesn't ask
            // for a stop again.
            stopped = true;
            captions << qh::test::Control<QPushButton>(program->main, "ispButton")->text();
            // The same command serves as start and stop: called while a run is active, it ends
            // that run instead of opening the file dialog. The outer StartIspFlash below has not
            // returned yet at this point.
            program->main->StartIspFlash(); // the second click, inside the run
            captions << qh::test::Control<QPushButton>(program->main, "ispButton")->text();
            portOpenAfterStop = program->Link().IsOpen();
        });
        program->main->StartIspFlash();
        captions << qh::test::Control<QPushButton>(program->main, "ispButton")->text();

        QVERIFY(stopped);
        // Taken in order at the first output, right after the stop request, and after the outer
        // call returned. The second Stop shows that the caption is not reset by the request
        // itself.
        QCOMPARE(captions, (QStringList{Stop, Stop, Idle}));
        // Sampled inside the run: the port is open again as soon as the stop request returns, not
        // only at the end of the outer call.
        QVERIFY(portOpenAfterStop);
        QVERIFY(program->Link().IsOpen());
        QVERIFY(!program->main->avrdudeProcess);
        const QString text = TerminalText();
        QVERIFY2(text.contains("chunk-1 reading\n\nABBRUCH.\n"), qPrintable(text));
        QVERIFY(!text.contains("chunk-2"));
    }

    // The backup's reads come first (in the new backup folder), then the write, then the
    // EEPROM written back from that folder; the question's default is Yes.
    void backupWriteRestore() {
        IspFixture fx;
        qputenv("QH_FAKE_AVRDUDE_EXIT", "0");
        SetBackupPolicySetting(BackupPolicy::On, IspBackupPolicyKey);
        program->main->backupsFolder = fx.Backups();
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA644P.hex"));
        program->main->StartIspFlash();
        // Cleared before the checks, because a failing check leaves the function at once and the
        // shared program would keep this fixture's folder.
        program->main->backupsFolder.clear();

        const QString part = "-c ponyser -P " + board->DevicePath() + " -p m644p";
        const QStringList calls = fx.Calls();
        // One call each for the read, the write and the restore, compared in that order below.
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0], part + " -U eeprom:r:eeprom.hex:i -U flash:r:flash.hex:i -U lfuse:r:lfuse.hex:h "
                                  "-U hfuse:r:hfuse.hex:h -U efuse:r:efuse.hex:h -U lock:r:lock.hex:h");
        QVERIFY2(calls[1].contains(" -U flash:w:Boot_MEGA644P.hex -u "), qPrintable(calls[1]));
        QCOMPARE(calls[2], part + " -U eeprom:w:eeprom.hex:i");

        // Hidden entries are listed too, so a leftover folder with a dot name would make the count
        // 2 and fail the test.
        const QStringList folders =
            QDir(fx.Backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(folders.size(), 1);
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_ISP-m644p$")
                     .match(folders[0])
                     .hasMatch(),
                 qPrintable(folders[0]));
        const QDir backup(fx.Backups() + "/" + folders[0]);
        // QFileInfo::size() is 0 for a file that doesn't exist, so this one check covers both
        // missing and empty files.
        for (const char* f :
             {"eeprom.hex", "flash.hex", "lfuse.hex", "hfuse.hex", "efuse.hex", "lock.hex", "isp.txt"})
            QVERIFY2(QFileInfo(backup.filePath(f)).size() > 0, f);
        // The restore ran in the backup's folder, with the EEPROM file read there.
        QCOMPARE(fx.Recorded().value(0), IspFixture::Canonical(backup.path()));

        // No answer was scripted, so the restore went ahead on the question's default. The
        // question has to name the folder it would restore from.
        QCOMPARE(dialogs->Texts("question-yes").size(), 1);
        QVERIFY(dialogs->Texts("question-yes")[0].contains(QDir::toNativeSeparators(backup.path())));
        const QString text = TerminalText();
        QVERIFY2(
            text.contains("ISP gelesen: eeprom.hex, flash.hex, lfuse.hex, hfuse.hex, efuse.hex, lock.hex"),
            qPrintable(text));
        // The number in brackets is the exit code set for the fake above.
        QVERIFY(text.contains("ISP geschrieben: flash:w:Boot_MEGA644P.hex (avrdude: 0)"));
        QVERIFY(text.contains("EEPROM zurückgeschrieben: " +
                              QDir::toNativeSeparators(backup.filePath("eeprom.hex"))));
        // The run ends with its one result line, as the update does.
        QVERIFY2(QRegularExpression("\nISP-Flash: fertig in [0-9.,]+ s\n").match(text).hasMatch(),
                 qPrintable(text));
        QVERIFY(program->Link().IsOpen());
    }

    // A read that fails is said and asked about (default No): under "on" and "ask" the run
    // stops there, nothing written and no folder left; going on writes without a restore.
    void failedRead_data() {
        // The answers are used up in the order of the questions, and a question without one takes
        // its default. Under "ask" the single true agrees to the backup, so the question after the
        // failed read falls to No and 1 call remains. Under "on" the first question is already the
        // one about the failure: true there gives 2 calls, the read and the write.
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("calls");
        QTest::newRow("on") << "on" << QList<bool>{} << 1;
        QTest::newRow("ask") << "ask" << QList<bool>{true} << 1;
        QTest::newRow("on, written anyway") << "on" << QList<bool>{true} << 2;
    }
    void failedRead() {
        QFETCH(QString, policy);
        QFETCH(QList<bool>, answers);
        QFETCH(int, calls);
        IspFixture fx;
        qputenv("QH_FAKE_AVRDUDE_READ", "fail");
        // Written as raw text, since the data rows hold the policy in the form the settings store
        // it.
        Settings().SetString("Setup", IspBackupPolicyKey, policy);
        program->main->backupsFolder = fx.Backups();
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA8.hex"));
        for (bool a : answers)
            dialogs->answers.push_back(a);
        program->main->StartIspFlash();
        program->main->backupsFolder.clear();

        const QStringList made = fx.Calls();
        QCOMPARE(made.size(), calls);
        // The m8 read has no efuse operation, unlike the m644p read in backupWriteRestore: that
        // chip has no extended fuse byte.
        QVERIFY(
            made[0].endsWith("-p m8 -U eeprom:r:eeprom.hex:i -U flash:r:flash.hex:i -U lfuse:r:lfuse.hex:h "
                             "-U hfuse:r:hfuse.hex:h -U lock:r:lock.hex:h"));
        // Files and hidden entries count as well, so nothing of the failed backup may stay behind.
        QVERIFY(
            QDir(fx.Backups()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        const QStringList questions = dialogs->Texts("question");
        // The last question is looked at because "ask" puts one about the backup before it.
        QVERIFY2(
            questions.last().startsWith("Die Sicherung von EEPROM, Flash und Fuses ist misslungen: avrdude "
                                        "endete mit 1"),
            qPrintable(questions.join('|')));
        // Without a backup there is nothing to restore, so that question must not come up, even
        // when the write went ahead.
        QVERIFY(dialogs->Texts("question-yes").isEmpty());
        const QString text = TerminalText();
        QVERIFY(text.contains("FEHLER: die Sicherung über ISP ist misslungen (avrdude endete mit 1)."));
        if (calls == 1)
            QVERIFY(text.contains("ABBRUCH: nichts geschrieben."));
        else
            QVERIFY(text.contains("EEPROM zurückgeschrieben: nein (keine Sicherung)"));
        QVERIFY2(text.contains("\nISP-Flash: FEHLER nach "), qPrintable(text));
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "ispButton")->text(), Idle);
        QVERIFY(program->Link().IsOpen());
    }

    // qhtool isp calls avrdude with the very arguments the window does, each call.
    void qhtoolMakesTheWindowsCalls() {
        IspFixture fx;
        qputenv("QH_FAKE_AVRDUDE_EXIT", "0");
        SetBackupPolicySetting(BackupPolicy::On, IspBackupPolicyKey);
        program->main->backupsFolder = fx.Backups();
        // Here only the folder names the chip, not the file, so the window and qhtool both have to
        // work from the path.
        const QString file = fx.MakeFile("MEGA8/firmware.hex");
        dialogs->files.push_back(file);
        program->main->StartIspFlash();
        program->main->backupsFolder.clear();
        const QStringList windowCalls = fx.Calls();
        QCOMPARE(windowCalls.size(), 3);
        // Empties the record of calls; otherwise the list read after qhtool would hold the
        // window's 3 calls as well and could not equal windowCalls.
        QFile::remove(fx.Log() + ".calls");

        QProcess qhtool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The fixture's folder comes first in PATH, so that qhtool finds the fake before an
        // installed avrdude.
        env.insert("PATH", fx.tool.path() + ":" + env.value("PATH"));
        env.insert("XDG_DATA_HOME", fx.scratch.path() + "/xdg");
        qhtool.setProcessEnvironment(env);
        qhtool.setProcessChannelMode(QProcess::MergedChannels);
        // A settings file of its own keeps qhtool apart from the window's settings.
        // "--restore-eeprom yes" stands for the answer the window gets from its question's
        // default.
        qhtool.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                     {"--settings", fx.scratch.path() + "/qhtool.ini", "isp", file, "--port",
                      board->DevicePath(), "--restore-eeprom", "yes"});
        QVERIFY(qhtool.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(qhtool.readAll());
        QVERIFY2(qhtool.exitCode() == 0, qPrintable(out));
        // Compares the whole lists, so the number of calls, their order and each argument have to
        // agree.
        QCOMPARE(fx.Calls(), windowCalls);
        QVERIFY2(out.contains("chunk-3 done"), qPrintable(out));
    }

    void missingAvrdude() {
        IspFixture fx(false);
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA8.hex"));
        program->main->StartIspFlash();
        // The file choice is entry 0 and the message entry 1: the missing program is reported only
        // after a file was chosen.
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
        // The quotation mark before C: is never closed, which is what makes the text impossible to
        // split.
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
        // Takes the port from the shared program; the scripted file below would be used if the
        // dialog opened after all.
        program->Link().SetPort(QString());
        dialogs->files.push_back(fx.MakeFile("Boot_MEGA8.hex"));
        program->main->StartIspFlash();
        // Put back before the checks, because a failing one returns at once and would leave the
        // shared program without its port.
        program->Link().SetPort(board->DevicePath());
        QVERIFY2(TerminalText().contains("Keine Schnittstelle gewählt"), qPrintable(TerminalText()));
        QVERIFY(dialogs->Texts("open").isEmpty());
        QVERIFY(fx.Recorded().isEmpty());
        QCOMPARE(qh::test::Control<QPushButton>(program->main, "ispButton")->text(), Idle);
    }
};

// Runs the test slots in the order of their declaration, in one process, which is what lets them
// share the program and the board.
QTEST_MAIN(IspWindowTest)
#include "test_isp_window.moc"
