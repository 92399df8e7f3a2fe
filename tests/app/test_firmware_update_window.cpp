// The main window's update and EEPROM commands, with scripted dialogs and the
// simulated board.
#include "app/LedIndicator.h"
#include "app/MainWindow.h"
#include "app/PortSelector.h"
#include "app/StatusLine.h"
#include "app/TerminalWidget.h"
#include "base/Wait.h"
#include "firmware/BootProtocol.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FlashImage.h"
#include "link/PortWatcher.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"
#include "sim/SimParams.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/ShardedMain.h"
#include "tests/common/TestSupport.h"
#include "update/VersionsBrowser.h"
#include "update/VersionsWindow.h"

#include "base/SettingsStore.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace qh;

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;

// Compared character for character with what the scripted dialogs recorded, so a changed wording
// in the program has to be changed here too.
const QString EepromCaption = QStringLiteral("EEPROM initalisieren...");
const QString EepromQuestion = QStringLiteral("Wollen Sie wirklich das EEPROM neu initalisieren ?\n\nAlle "
                                              "Parameter werden auf Defaultwerte zurückgesetzt !");

struct Window {
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    sim::SimHost host{Options()};
    QTemporaryDir dir;

    // Static because the initialiser of host calls it while the Window is still being built.
    static sim::SimOptions Options() {
        sim::SimOptions o;
        o.throttle = false;
        return o;
    }
    // viaLink: the port is a link that follows the board when it vanishes and returns.
    explicit Window(bool viaLink = false) {
        // The link lies in the temporary settings folder. The same path goes to the board before
        // the host starts and to the program's port afterwards, so both sides meet at a name that
        // can disappear and come back.
        const QString linkPath = settings.Dir() + QStringLiteral("/board");
        if (viaLink) host.Run([&](sim::SimBoard& b) { b.SetLinkPath(linkPath); });
        // The board as it is: its firmware keeps quiet unless a program talks to it,
        // so the terminal lines looked at here stay readable.
        host.Run([](sim::SimBoard& b) { sim::BootSettings(b).flashTiming = false; });
        started = host.Start();
        program = std::make_unique<qh::test::ProgramUnderTest>();
        program->Link().SetPort(viaLink ? linkPath : host.DevicePath());
        // The && skips the connection when the host did not start, so opened stands for both steps
        // and a test needs to check only this one flag.
        opened = started && program->Link().SetTerminalConnected(true);
    }
    // Ends the program before the members are destroyed. The global pointer would otherwise keep
    // it alive beyond the board, dialogs and settings it was working with.
    ~Window() { program.reset(); }

    quint64 Frames() {
        quint64 n = 0;
        host.Run([&](sim::SimBoard& b) { n = b.FramesReceived(); });
        return n;
    }
    QByteArray Memory(bool flash) {
        QByteArray m;
        host.Run(
            [&](sim::SimBoard& b) { m = flash ? sim::BootMemoryOf(b).flash : sim::BootMemoryOf(b).eeprom; });
        return m;
    }
    QString Terminal() const {
        return qh::test::Control<TerminalWidget>(program->main, "terminal")->Lines().join(QLatin1Char('\n'));
    }
    QString Status() const { return qh::test::Control<StatusLine>(program->main, "statusLine")->Text(); }
    // The terminal's lines after the board sent more: a result line keeps its own line.
    QStringList LinesAfterBoardSpoke() const {
        auto* terminal = qh::test::Control<TerminalWidget>(program->main, "terminal");
        terminal->Feed("\rboard");
        return terminal->Lines();
    }
    bool ButtonsEnabled() const {
        return qh::test::Control<QPushButton>(program->main, "ispButton")->isEnabled() &&
               qh::test::Control<QPushButton>(program->main, "updateButton")->isEnabled() &&
               qh::test::Control<QPushButton>(program->main, "debugButton")->isEnabled() &&
               qh::test::Control<QToolButton>(program->main, "eepromButton")->isEnabled();
    }
    QString File(const QString& relative, const QByteArray& content) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(content);
        return path;
    }

    bool started = false;
    bool opened = false;
};

// 20 bytes at 0x0000 and 4 at 0x0100 (so the image is 260 bytes with a gap).
const QByteArray TinyHex = QByteArrayLiteral(":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                                             ":0400100010111213A6\r\n"
                                             ":04010000A1A2A3A471\r\n"
                                             ":00000001FF\r\n");

} // namespace

class UpdateWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Bootloader images belong to the in-system programmer: refused before anything
    // is read or sent. Only the capital "Boot" counts.
    void bootPathRefused() {
        Window w;
        QVERIFY(w.opened);
        // Only the folder name contains "Boot", not the file name, so the check has to look at the
        // whole path.
        w.dialogs.files.push_back(w.File(QStringLiteral("Bootloader/firmware.hex"), TinyHex));
        program->main->UpdateFirmware();
        QCOMPARE(w.dialogs.shown.size(), size_t(2));
        QCOMPARE(w.dialogs.shown[0].kind, QStringLiteral("open"));
        QCOMPARE(w.dialogs.shown[0].caption, QStringLiteral("Über Bootloader updaten..."));
        QCOMPARE(w.dialogs.shown[1].kind, QStringLiteral("message"));
        QCOMPARE(w.dialogs.shown[1].caption, QStringLiteral("FEHLER"));
        QCOMPARE(w.dialogs.shown[1].text,
                 QStringLiteral("Ein Bootloader muss mit einem ISP-Programm übertragen werden!"));
        QCOMPARE(w.dialogs.shown[1].icon, MsgIcon::Error);
        // A refused file must not change the folder that the next open dialog starts in.
        QVERIFY(program->main->firmwareFileFolder.isEmpty());
        QCOMPARE(w.Frames(), quint64(0));

        const QString lower = w.File(QStringLiteral("bootfiles/firmware.hex"), TinyHex);
        w.dialogs.files.push_back(lower);
        // Set by hand, since the refusal left it empty; the check of lastInitialDir below shows
        // that the dialog starts from this value.
        program->main->firmwareFileFolder = w.dir.path();
        program->main->UpdateFirmware();
        // The one message is still that of the first call: the lower-case path added no second.
        QCOMPARE(w.dialogs.Texts(QStringLiteral("message")).size(), 1);
        QCOMPARE(w.dialogs.lastInitialDir, w.dir.path());
        QCOMPARE(program->main->firmwareFileFolder, QFileInfo(lower).absolutePath());
    }

    void cancelledDialogDoesNothing() {
        Window w;
        // No file was queued for the open dialog, which stands for the user cancelling it.
        program->main->UpdateFirmware();
        QCOMPARE(w.dialogs.Texts(QStringLiteral("open")).size(), 1);
        QCOMPARE(w.Frames(), quint64(0));
    }

    void eepromQuestionNo() {
        Window w;
        QVERIFY(w.opened);
        const QString before = w.Terminal();
        w.dialogs.answers.push_back(false);
        program->main->ReinitialiseEeprom();
        QCOMPARE(w.dialogs.shown.size(), size_t(1));
        QCOMPARE(w.dialogs.shown[0].caption, EepromCaption);
        QCOMPARE(w.dialogs.shown[0].text, EepromQuestion);
        QCOMPARE(w.dialogs.shown[0].icon, MsgIcon::Question);
        // Answering No must leave both the line and the terminal untouched, so the frame count and
        // the text are compared.
        QCOMPARE(w.Frames(), quint64(0));
        QCOMPARE(w.Terminal(), before);
    }

    void eepromReinitThroughWindow() {
        Window w;
        QVERIFY(w.opened);
        w.dialogs.answers.push_back(true);
        program->main->ReinitialiseEeprom();
        QCOMPARE(w.Memory(false).left(4), QByteArray(4, char(0xFF)));
        const QString text = w.Terminal();
        QVERIFY2(text.contains(QStringLiteral("EEPROM neu initalisieren:")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("EEPROM init. vorbereiten...")));
        QVERIFY(text.contains(QStringLiteral("Reset...")));
        // After the result nothing writes over it.
        TheClock().WaitMs(1500);
        QCOMPARE(w.Terminal(), text);
        const QRegularExpression done("^EEPROM-Initialisierung: fertig in \\d+\\.\\d s$");
        QVERIFY2(w.LinesAfterBoardSpoke().filter(done).size() == 1, qPrintable(w.Terminal()));
        QVERIFY2(w.Status().contains(QStringLiteral("EEPROM-Initialisierung: fertig in ")),
                 qPrintable(w.Status()));
        QVERIFY2(w.Status().contains(QStringLiteral("offen – verbunden")), qPrintable(w.Status()));
        QVERIFY(w.ButtonsEnabled());
        QVERIFY(program->Link().TerminalAttached() && program->Link().CollectorAttached());
    }

    // A firmware that answers: its sets are backed up before the re-initialisation
    // and written back after it when the user says so; "ask" answered No makes none and
    // goes on, cancelled it leaves the board as it was.
    void backupAndRestoreAroundReinit_data() {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("reset");
        const int yes = int(Reply::Yes), no = int(Reply::No), cancel = int(Reply::Cancel);
        QTest::newRow("on, restore") << "on" << QList<int>{yes, yes} << true << true;
        QTest::newRow("on, no restore") << "on" << QList<int>{yes, no} << false << true;
        QTest::newRow("ask, No") << "ask" << QList<int>{yes, no} << false << true;
        QTest::newRow("ask, Cancel") << "ask" << QList<int>{yes, cancel} << false << false;
    }
    void backupAndRestoreAroundReinit() {
        QFETCH(QString, policy);
        QFETCH(QList<int>, answers);
        QFETCH(bool, restored);
        QFETCH(bool, reset);
        Window w;
        QVERIFY(w.opened);
        Settings().SetString("Setup", "BackupBeforeUpdate", policy);
        program->main->backupsFolder = w.dir.filePath("Backups");
        // Bytes as a board may hold them beside the editor's: a blank EEPROM cell (255),
        // looping bits beyond the four, channel 0, the inversion flag 2.
        sim::SimParamSet mine{};
        for (int i = 0; i < 58; ++i)
            mine[size_t(i)] = uint8_t(200 - i);
        mine[0] = 0;
        mine[20] = 255;
        mine[52] = 97;
        mine[53] = 2;
        w.host.Run([&](sim::SimBoard& b) {
            sim::StoreParamSet(b, 2, mine);
            b.SetSilent(false);
        });
        for (int a : answers)
            w.dialogs.answers.push_back(Reply(a));
        program->main->ReinitialiseEeprom();
        const QString text = w.Terminal();
        QCOMPARE(w.Memory(false).left(4) == QByteArray(4, char(0xFF)), reset);
        if (!reset) QVERIFY2(text.contains("Abgebrochen; am Board wurde nichts geändert."), qPrintable(text));
        const QStringList backups =
            QDir(program->main->backupsFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(backups.size(), policy == "on" ? 1 : 0);
        if (policy == "on")
            // The board's stream stays out of the terminal until the bootloader has the line.
            QVERIFY2(text.contains("Sichere Parametersätze...OK  " + program->main->backupsFolder + "/" +
                                   backups.first() + "\nVerbinde"),
                     qPrintable(text));
        const QStringList questions = w.dialogs.Texts("question");
        // The question names the backup by its time and the board's version.
        QCOMPARE(
            questions
                .filter(QRegularExpression("^Parametersätze aus der Sicherung vom "
                                           "\\d\\d\\.\\d\\d\\.\\d{4} [0-9:]{8} \\(Version V\\d+\\.\\d\\d\\) "
                                           "zurückschreiben\\?$"))
                .size(),
            policy == "on" ? 1 : 0);
        QCOMPARE(questions.contains("Parametersätze vor dem Update sichern?"), policy == "ask");
        sim::SimParamSet now{};
        w.host.Run([&](sim::SimBoard& b) { now = sim::StoredParamSet(b, 2); });
        bool same = true; // the filed bytes (neither the orientation nor 54..57)
        for (int i = 0; i < 54; ++i)
            same = same && (i == 27 || now[size_t(i)] == mine[size_t(i)]);
        QCOMPARE(same, restored || !reset);
        if (restored) {
            QVERIFY2(text.contains("Parametersatz 5 zurückschreiben...OK") &&
                         text.contains("[Loop] Config=97 liegt nicht in 0..15 (was der Editor anbietet)"),
                     qPrintable(text));
            // The summary is the run's last word, on a line of its own.
            QVERIFY2(w.LinesAfterBoardSpoke().contains("5 von 5 Sätzen zurückgeschrieben"), qPrintable(text));
            QVERIFY2(w.Status().endsWith("5 von 5 Sätzen zurückgeschrieben"), qPrintable(w.Status()));
        } else if (reset) {
            QVERIFY2(w.Status().contains("EEPROM-Initialisierung: fertig in "), qPrintable(w.Status()));
        }
        QVERIFY(w.ButtonsEnabled());
    }

    // Needs the firmware file reader; skipped while it is not built.
    // The board vanishes as the update starts and comes back at once: the update ends by
    // its failure path and the port is not opened again behind it.
    void noReconnectDuringAnUpdate() {
        Window w(true);
        QVERIFY(w.opened);
        QVERIFY(program->Link().AutoReconnect());
        const QString path = w.File(QStringLiteral("fw/tiny.hex"), TinyHex);
        sim::SimBoard* board = &w.host.Board();
        QObject::connect(board, &sim::SimBoard::ModeChanged, board, [board](int mode) {
            if (mode != int(sim::SimBoard::Mode::Bootloader)) return;
            QTimer::singleShot(0, board, [board] {
                board->Vanish();
                QTimer::singleShot(300, board, [board] { board->Return(); });
            });
        });
        w.dialogs.files.push_back(path);
        program->main->UpdateFirmware();
        QVERIFY2(w.Terminal().contains(QStringLiteral("verloren")), qPrintable(w.Terminal()));
        QVERIFY(!program->Link().IsOpen());
        // The result names the failure and its cause, and the status line the closed port.
        const QRegularExpression failed("^Update: FEHLER nach \\d+\\.\\d s: .+$");
        QVERIFY2(w.LinesAfterBoardSpoke().filter(failed).size() == 1, qPrintable(w.Terminal()));
        QVERIFY2(w.Status().contains(QStringLiteral("geschlossen – Keine Verbindung – Update: FEHLER nach")),
                 qPrintable(w.Status()));
        TheClock().WaitMs(1000 + 3 * PortWatcher::LookIntervalMs);
        QVERIFY(!program->Link().IsOpen());
        QVERIFY(!program->Link().Reconnecting());
        QVERIFY(!w.Terminal().contains(QStringLiteral("wiederhergestellt")));
        QVERIFY(w.ButtonsEnabled());
    }

    // A firmware file from the versions window: the main window's update runs with it
    // once that window has closed; a file for another kind of board than the one that
    // answers is refused before the reset (by its firmware's version answer) or before
    // the erase (by the bootloader's controller), naming file, port and reason.
    void downloadToBoard_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("mega8");
        QTest::addColumn<QString>("refusal"); // empty: flashed
        QTest::addColumn<int>("bootloaderEntries");
        QTest::newRow("Steer-Board file") << "SteerBoard" << false << "" << 1;
        QTest::newRow("Motorix file, Steer-Board firmware answers")
            << "Motorix" << false
            << "die Datei ist für ein Motorix, hier antwortet ein Steer-Board mit Firmware V" << 0;
        QTest::newRow("no firmware file") << "SteerBoard" << false << "" << 0;
        QTest::newRow("Steer-Board file, bootloader on a MEGA8")
            << "SteerBoard" << true
            << "die Datei ist für ein Steer-Board, der Bootloader läuft auf einem MEGA8 (Motorix)" << 1;
    }
    void downloadToBoard() {
        QFETCH(QString, product);
        QFETCH(bool, mega8);
        QFETCH(QString, refusal);
        QFETCH(int, bootloaderEntries);
        Window w;
        QVERIFY(w.opened);
        if (mega8) w.host.Run([](sim::SimBoard& b) { sim::BootSettings(b).model = sim::BootModel::Mega8; });
        program->main->backupsFolder = w.dir.filePath(QStringLiteral("Backups"));
        const bool unreadable = QByteArray(QTest::currentDataTag()) == "no firmware file";
        const QString path =
            w.File(QStringLiteral("Downloads/fw.hex"), unreadable ? "<html>404</html>" : TinyHex);
        bool mainHidden = false;
        QTimer::singleShot(0, program->versions, [&] {
            mainHidden = !program->main->isVisible();
            program->versions->Browser().lastDownload = update::EntryDownload{path, product, product + " V1"};
            program->versions->WriteToBoard();
        });
        program->main->showDebugWindow = {}; // the first show would open it modally
        program->main->show();
        program->main->OpenVersionsWindow();
        QVERIFY(mainHidden);
        QVERIFY(!program->versions->isVisible());
        const QString text = w.Terminal();
        QVERIFY2(text.contains(QStringLiteral("Flashprogramm - Update")), qPrintable(text));
        int entries = -1;
        QByteArray commands;
        w.host.Run([&](sim::SimBoard& b) {
            entries = sim::BootMemoryOf(b).entries;
            commands = sim::BootMemoryOf(b).commands;
        });
        QCOMPARE(entries, bootloaderEntries);
        QVERIFY2(
            text.contains(QStringLiteral("Datei: fw.hex für ein %1, Board an %2")
                              .arg(product == "Motorix" ? "Motorix" : "Steer-Board", w.host.DevicePath())),
            qPrintable(text));
        if (unreadable) {
            QVERIFY(!text.contains(QStringLiteral("Verbinde")));
            QVERIFY(commands.isEmpty());
            return;
        }
        if (refusal.isEmpty()) {
            QVERIFY2(text.contains(QStringLiteral("Vergleiche Daten")), qPrintable(text));
            QCOMPARE(w.Memory(true).left(20),
                     QByteArray::fromHex("000102030405060708090A0B0C0D0E0F10111213"));
            return;
        }
        QVERIFY2(text.contains(QStringLiteral("fw.hex an %1: ").arg(w.host.DevicePath()) + refusal),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("ABBRUCH, nichts geschrieben")));
        QVERIFY(!text.contains(QStringLiteral("Lösche Flash")));
        QVERIFY2(!commands.contains(boot::ChipErase) && !commands.contains(boot::BlockLoad),
                 commands.constData());
        QVERIFY(w.ButtonsEnabled());
    }

    void updateThroughWindow() {
        Window w;
        QVERIFY(w.opened);
        const QString path = w.File(QStringLiteral("fw/tiny.hex"), TinyHex);
        {
            auto probe = std::make_unique<FirmwareImage>();
            RecordingConsole c;
            if (ReadFirmwareFile(path, c, *probe, false, HcxKeys{}) != ReadResult::Ok)
                QSKIP("the firmware file reader is not built here");
        }
        // The erase takes its time: the progress bar shows it without a rate.
        w.host.Run([](sim::SimBoard& b) { sim::BootSettings(b).flashTiming = true; });
        // While the bootloader has the line (the commands are off), so are the port's
        // controls, the backups and the version list.
        const MainWindow* m = program->main;
        auto* updateButton = qh::test::Control<QPushButton>(m, "updateButton");
        auto* portSelector = qh::test::Control<PortSelector>(m, "portSelector");
        auto* portLed = qh::test::Control<LedIndicator>(m, "portLed");
        auto* backupButton = qh::test::Control<QToolButton>(m, "backupButton");
        auto* versionsButton = qh::test::Control<QToolButton>(m, "versionsButton");
        auto* progressBar = qh::test::Control<QProgressBar>(m, "progressBar");
        bool sawBootloader = false, sawErase = false, otherControlOn = false;
        QStringList eraseTexts;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] {
            if (updateButton->isEnabled()) return;
            sawBootloader = true;
            for (QWidget* c :
                 std::initializer_list<QWidget*>{portSelector, portLed, backupButton, versionsButton})
                otherControlOn = otherControlOn || c->isEnabled();
            if (!progressBar->isHidden() && progressBar->format().startsWith(QStringLiteral("Löschen"))) {
                sawErase = true;
                eraseTexts << progressBar->format();
            }
        });
        sample.start(5);
        w.dialogs.files.push_back(path);
        program->main->UpdateFirmware();
        sample.stop();
        QVERIFY(sawBootloader);
        QVERIFY(sawErase);
        QVERIFY(!otherControlOn);
        QVERIFY2(!eraseTexts.join(' ').contains(QStringLiteral("Bytes/s")),
                 qPrintable(eraseTexts.join('\n')));
        QVERIFY(portSelector->isEnabled() && portLed->isEnabled() && backupButton->isEnabled() &&
                versionsButton->isEnabled());
        const QString text = w.Terminal();
        QVERIFY2(text.contains(QStringLiteral("Programmgröße: 260 Bytes")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Vergleiche Daten")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("FEHLER")));
        TheClock().WaitMs(1500);
        QCOMPARE(w.Terminal(), text);
        QVERIFY2(
            w.LinesAfterBoardSpoke().filter(QRegularExpression("^Update: fertig in \\d+\\.\\d s$")).size() ==
                1,
            qPrintable(text));
        const QByteArray flash = w.Memory(true);
        QCOMPARE(flash.left(20), QByteArray::fromHex("000102030405060708090A0B0C0D0E0F10111213"));
        QCOMPARE(flash.mid(0x100, 4), QByteArray::fromHex("A1A2A3A4"));
        QCOMPARE(flash.mid(0x104, 0x200 - 0x104), QByteArray(0x200 - 0x104, char(0xFF)));
        QVERIFY(w.ButtonsEnabled());
        QCOMPARE(program->main->firmwareFileFolder, QFileInfo(path).absolutePath());
    }
};

QH_SHARDED_TEST_MAIN(UpdateWindowTest, QApplication)
#include "test_firmware_update_window.moc"
