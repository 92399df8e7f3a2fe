// qhtool params backup / restore / diff and the backup before update and eeprom-reinit,
// against the simulated board with five sets of its own.
#include "params/ParamFile.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"
#include "sim/SimParams.h"
#include "tests/common/ShardedMain.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace qh;

namespace {

// Holds what one qhtool run left behind. The exit of -1 stands for a run that never finished, so a
// test expecting 0, 1 or 2 fails on it without a check of its own; out mixes stdout and stderr.
struct Run {
    int exit = -1;
    QString out;
};

// Every byte of every set its own value, also where the editor would offer none (a
// blank cell's 255, looping bits beyond the four, channels beyond 8); names zero-terminated.
sim::SimParamSet DistinctSet(int n) {
    // The zeroes stay behind the name as its terminator; only the first 58 bytes and the name's
    // characters are overwritten.
    sim::SimParamSet s{};
    // The value wraps at 256: byte 9 of set 2 is 99 + 74 = 173, of set 3 it is 99 + 111 = 210. One
    // byte therefore differs from set to set, and a restore into the wrong set shows up.
    for (int i = 0; i < 58; ++i)
        s[size_t(i)] = uint8_t(11 * i + 37 * n);
    // The same in each set, so byte 20 tells a restored set from a default one but not one
    // restored set from another.
    s[20] = 255;
    s[52] = uint8_t(97 + n);
    const QByteArray name = "Satz-" + QByteArray::number(n);
    std::copy(name.begin(), name.end(), s.begin() + 58);
    return s;
}

// Byte 27 and bytes 54 to 57 are left out when a restored set is compared; the other 65 of the 70,
// the 12 of the name included, must come back exactly.
bool FiledByte(int i) {
    return i != 27 && (i < 54 || i > 57);
}

} // namespace

// Runs the built qhtool as a child process and judges it three ways: by exit code and text, by the
// files it leaves, and by the sets the simulated board holds afterwards. The temporary folder
// lives as long as the class, the board only for one test or data row.
class ParamBackupCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Null between cleanup() and the next init(), so the helpers that reach the board work only
    // inside a test.
    std::unique_ptr<sim::SimHost> host;

    // Handed to the child as XDG_DATA_HOME, which puts the backups made without -o into the
    // temporary folder and not into the user's own data.
    QString DataHome() const { return dir.filePath("data"); }
    QString Backups() const { return DataHome() + "/quendelhorn-tool/Backups"; }
    // A Backups folder that does not exist gives an empty list, so a size of 0 also covers the run
    // that made none.
    QStringList BackupFolders() const { return QDir(Backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    // fileSizeLimit: the system's limit of a file's size in the child, a full disk of its own.
    Run Qhtool(const QStringList& args, const QString& settings = {}, const QString& dataHome = {},
               rlim_t fileSizeLimit = RLIM_INFINITY) {
        QProcess p;
        // The modifier runs in the child between fork and exec, so the limit binds qhtool and not
        // the test itself.
        if (fileSizeLimit != RLIM_INFINITY)
            p.setChildProcessModifier([fileSizeLimit] {
                // A write past the limit raises SIGXFSZ, which by default ends the process.
                // Ignored, and the disposition survives exec, the write fails with EFBIG instead
                // and qhtool can report it.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome.isEmpty() ? DataHome() : dataHome);
        p.setProcessEnvironment(env);
        // One stream keeps the messages in the order qhtool wrote them, errors included, so the
        // tests can search r.out alone.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setProgram(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool");
        // The settings file is named in each call, so a run does not depend on the settings of the
        // user who starts the tests.
        p.setArguments(
            QStringList{"--settings", settings.isEmpty() ? dir.filePath("settings.ini") : settings} + args);
        p.start();
        p.closeWriteChannel(); // a question asked on the terminal is answered No
        // False after 60 seconds and also when the program could not be started. The second wait
        // collects the killed child before the QProcess is destroyed.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitCode(), QString::fromLocal8Bit(p.readAll())};
    }
    // Reads the set from the board's memory and not through qhtool, so a fault in the tool's own
    // reading cannot hide one in its writing. The lambda fills a local by reference, so Run has to
    // be finished with it when it returns. Sets count from 1.
    sim::SimParamSet Stored(int set) {
        sim::SimParamSet s{};
        host->Run([&](sim::SimBoard& b) { s = sim::StoredParamSet(b, set); });
        return s;
    }
    void StoreDistinctSets() {
        host->Run([](sim::SimBoard& b) {
            for (int n = 1; n <= 5; ++n)
                sim::StoreParamSet(b, n, DistinctSet(n));
        });
    }
    void Silent(bool on) {
        host->Run([on](sim::SimBoard& b) { b.SetSilent(on); });
    }
    // Written into the class's own folder, which keeps the input readable when a test fills up or
    // blocks the place of the outputs.
    QString FirmwareFile() {
        const QString path = dir.filePath("fw.hex");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(test::SmallFirmwareHex());
        return path;
    }

private slots:
    // Runs before each test and each data row, so no backup, settings file or changed set is
    // carried over from one to the next. The flash timing is switched off before Start(), and the
    // sets are stored afresh on the new board.
    void init() {
        QDir(DataHome()).removeRecursively();
        QFile::remove(dir.filePath("settings.ini"));
        sim::SimOptions o;
        o.throttle = false;
        host = std::make_unique<sim::SimHost>(o);
        host->Run([](sim::SimBoard& b) { sim::BootSettings(b).flashTiming = false; });
        QVERIFY(host->Start());
        StoreDistinctSets();
    }
    void cleanup() { host.reset(); }

    // The whole way: backup before the re-initialisation, defaults after it, every
    // filed byte back after the restore.
    void backupReinitRestore() {
        // Without -o or settings the backup is made on its own, into the data folder.
        Run r = Qhtool({"eeprom-reinit", "--port", host->DevicePath(), "--yes"});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains("Sichere Parametersätze...OK  " + Backups() + "/"), qPrintable(r.out));
        QCOMPARE(BackupFolders().size(), 1);
        const QString folder = Backups() + "/" + BackupFolders().first();
        QVERIFY(r.out.contains("Sicherung: " + folder));
        // The folder's name is local date and time down to the second and then the version, in the
        // form 2024-01-31_12-00-00_V1.23.
        QVERIFY(folder.contains(
            QRegularExpression("/\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_V\\d+\\.\\d\\d$")));
        // The backup has to come first, because the connection that follows takes the board away
        // from its firmware. A missing "Verbinde" gives -1 and fails the check too.
        QVERIFY(r.out.indexOf("Sichere Parametersätze") < r.out.indexOf("Verbinde"));
        // Without this the comparison after the restore would also pass on a board that had kept
        // its sets all along.
        QVERIFY(Stored(2) != DistinctSet(2)); // the firmware fell back to its defaults

        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes"});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        // One for each set; the version check or a question must not add another.
        QCOMPARE(r.out.count("...OK"), 5);
        QVERIFY2(
            r.out.contains("5 von 5 Sätzen zurückgeschrieben") &&
                r.out.contains("[Gyro] ACC_Gyro-Factor=255 liegt nicht in 0..250 (was der Editor anbietet)"),
            qPrintable(r.out));
        // The out of range 255 is only remarked on, so it too has to be back on the board.
        for (int n = 1; n <= 5; ++n) {
            const sim::SimParamSet now = Stored(n), want = DistinctSet(n);
            for (int i = 0; i < 70; ++i)
                if (FiledByte(i))
                    QVERIFY2(now[size_t(i)] == want[size_t(i)],
                             qPrintable(QString("set %1 byte %2").arg(n).arg(i)));
        }
    }

    // Two boards at once: each backup in its board's own folder, one backup restored onto
    // both, and the EEPROM of both re-initialised; a silent third board fails alone.
    void severalBoards() {
        sim::SimOptions o;
        o.throttle = false;
        sim::SimHost other(o), silent(o);
        // The second board holds DistinctSet 6 to 10, so its set 2 is DistinctSet(7) and no set of
        // it equals one of the first board.
        other.Run([](sim::SimBoard& b) {
            sim::BootSettings(b).flashTiming = false;
            for (int n = 1; n <= 5; ++n)
                sim::StoreParamSet(b, n, DistinctSet(n + 5));
        });
        silent.Run([](sim::SimBoard& b) { b.SetSilent(true); });
        QVERIFY(other.Start() && silent.Start());
        const QStringList both{"--port", host->DevicePath(), "--port", other.DevicePath()};
        QTemporaryDir out;
        const QString report = out.filePath("backup.json");
        // The silent board is named first: the two behind it must still be backed up after its
        // failure, and the report's boards follow the order of the ports.
        Run r = Qhtool(QStringList{"params", "backup", "-o", out.path(), "--report", report, "--port",
                                   silent.DevicePath()} +
                       both);
        // One failed board is enough for exit 1, though the other two have their backups.
        QCOMPARE(r.exit, 1);
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray boards = QJsonDocument::fromJson(f.readAll()).object()["boards"].toArray();
        QCOMPARE(boards.size(), 3);
        QCOMPARE(boards[0].toObject()["ok"].toBool(), false);
        QString folders[2];
        // Entry 0 is the silent board, so folders[0] belongs to host and folders[1] to other.
        for (int i = 0; i < 2; ++i) {
            const QJsonObject b = boards[i + 1].toObject();
            QVERIFY2(b["ok"].toBool(), qPrintable(r.out));
            folders[i] = b["backup"].toString();
            // With several boards each gets a subfolder named after the last part of its port:
            // /dev/pts/5 would back up below "5" in the output folder.
            QVERIFY(
                folders[i].startsWith(out.path() + "/" + QFileInfo(b["port"].toString()).fileName() + "/"));
        }
        // Byte 0 tells the boards apart: DistinctSet(7) has 259 - 256 = 3 there, while set 2 of
        // the first board has 74.
        ParamRecord set2;
        QVERIFY(LoadParamFile(folders[1] + "/Set2.qhp", set2, nullptr));
        QCOMPARE(set2[0], DistinctSet(7)[0]);

        // Both boards go back to defaults first, so a match afterwards can only come from the
        // restore.
        host->Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        other.Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        r = Qhtool(QStringList{"params", "restore", folders[0], "--yes"} + both);
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        sim::SimParamSet onOther{};
        other.Run([&](sim::SimBoard& b) { onOther = sim::StoredParamSet(b, 2); });
        // The second board must now hold the first board's set 2 and not its own former
        // DistinctSet(7), as the backup restored is folders[0].
        for (const sim::SimParamSet& now : {Stored(2), onOther})
            for (int i = 0; i < 70; ++i)
                if (FiledByte(i))
                    QVERIFY2(now[size_t(i)] == DistinctSet(2)[size_t(i)], qPrintable(QString::number(i)));

        r = Qhtool(QStringList{"eeprom-reinit", "--yes", "--no-backup"} + both);
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        QCOMPARE(r.out.count("EEPROM initalisieren...: Wollen Sie"), 1); // asked once for both
        QVERIFY(Stored(2) != DistinctSet(2));
    }

    void restoreChoices() {
        QTemporaryDir out;
        Run r = Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", out.path()});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        // For one board without remarks the output is the folder's path alone, which is why
        // trimming it is enough.
        const QString folder = r.out.trimmed();
        // Six files for five sets: the backup writes one file besides the sets.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 6);
        host->Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        // Taken after the reset, to show later that a set not named in --sets was left alone.
        const sim::SimParamSet defaults2 = Stored(2);

        // A restore that is declined counts as not done: exit 1, with the board unchanged.
        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--no"});
        QCOMPARE(r.exit, 1);
        QVERIFY(Stored(1) != DistinctSet(1));

        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes", "--sets", "1,3"});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        QVERIFY(r.out.contains("Parametersatz 3 zurückschreiben...OK"));
        // Byte 9 is 99 + 37 = 136 in set 1 and 210 in set 3, so the two files swapped would be
        // noticed.
        QCOMPARE(Stored(1)[9], DistinctSet(1)[9]);
        QCOMPARE(Stored(3)[9], DistinctSet(3)[9]);
        QVERIFY(Stored(2) == defaults2);

        // A set number the board does not have is a wrong call, exit 2, unlike the exit 1 of a
        // restore that failed.
        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes", "--sets", "6"});
        QCOMPARE(r.exit, 2);
        // A board that does not answer: FEHLER, exit 1.
        Silent(true);
        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes", "--sets", "2"});
        QCOMPARE(r.exit, 1);
        QVERIFY(r.out.contains("Parametersatz 2 zurückschreiben...FEHLER"));
    }

    // A report that cannot be written is found out before the first board is touched:
    // exit 1, the report named, no backup made.
    void reportCheckedBeforeAnyBoard_data() {
        QTest::addColumn<QString>("report"); // OUT: the backups' folder
        // -1 stands for no limit; any other value is the largest file in bytes the child may
        // write.
        QTest::addColumn<int>("fileSizeLimit");
        QTest::addColumn<QString>("reason");
        QTest::newRow("in a missing folder") << "OUT/none/r.json" << -1 << "Ordner nicht vorhanden";
        QTest::newRow("a folder") << "OUT" << -1 << "a folder";
        QTest::newRow("a device") << "/dev/null" << -1 << "not a regular file";
        QTest::newRow("a FIFO") << "OUT/fifo" << -1 << "not a regular file";
        // Opening the file still succeeds under this limit and only a write beyond 1000 bytes
        // fails, so qhtool has to do more than open the report to find this out beforehand.
        QTest::newRow("on a full disk") << "OUT/r.json" << 1000 << "Datei zu groß";
    }
    void reportCheckedBeforeAnyBoard() {
        QFETCH(QString, report);
        QFETCH(int, fileSizeLimit);
        QFETCH(QString, reason);
        QTemporaryDir out;
        // Made in each row, though only one names it, so the check at the end holds throughout.
        // mkfifo needs the name in the file system's encoding.
        QVERIFY(::mkfifo(QFile::encodeName(out.filePath("fifo")).constData(), 0600) == 0);
        report.replace("OUT", out.path());
        // The second list adds a port that does not exist. The report's message must come first
        // there as well, ahead of any complaint about the port.
        for (const QStringList& ports :
             {QStringList{"--port", host->DevicePath()},
              QStringList{"--port", host->DevicePath(), "--port", "/nonexistent-qh"}}) {
            const Run r =
                Qhtool(QStringList{"params", "backup", "-o", out.filePath("b"), "--report", report} + ports,
                       {}, {}, fileSizeLimit < 0 ? RLIM_INFINITY : rlim_t(fileSizeLimit));
            QCOMPARE(r.exit, 1);
            QVERIFY2(r.out.contains("--report: ") && r.out.contains(report) && r.out.contains(reason) &&
                         r.out.contains("kein Board angesprochen"),
                     qPrintable(r.out));
            // Not even the output folder may be created when the report is refused.
            QVERIFY(!QFileInfo::exists(out.filePath("b")));
        }
        // The FIFO must still be one: the check may not have put a regular file in its place.
        QVERIFY(!QFileInfo(out.filePath("fifo")).isFile());
    }

    // One device named twice (a link and its target) is refused before any board is
    // touched: it would run twice at once.
    void sameBoardTwiceIsRefused_data() {
        QTest::addColumn<QString>("target"); // PTY: the simulated board's device
        QTest::newRow("link to the board") << "PTY";
        // A dangling link: the two names have to be recognised as one device although there is
        // nothing to open behind them.
        QTest::newRow("link to a path that does not exist") << "DIR/ttyNone";
    }
    void sameBoardTwiceIsRefused() {
        QFETCH(QString, target);
        QTemporaryDir out;
        target.replace("PTY", host->DevicePath()).replace("DIR", out.path());
        const QString link = out.filePath("by-id-link");
        QVERIFY(QFile::link(target, link));
        // --yes leaves no question that could stop the re-initialisation, so an unchanged set 1 is
        // owed to the refusal alone.
        for (const QStringList& command : {QStringList{"params", "backup", "-o", out.filePath("b")},
                                           QStringList{"eeprom-reinit", "--yes"}}) {
            const Run r = Qhtool(command + QStringList{"--port", link, "--port", target});
            QCOMPARE(r.exit, 2);
            QVERIFY2(r.out.contains(
                         QStringLiteral("--port %1 und --port %2 sind dasselbe Gerät").arg(link, target)),
                     qPrintable(r.out));
            QVERIFY(!QFileInfo::exists(out.filePath("b")));
            QVERIFY(Stored(1) == DistinctSet(1));
        }
    }

    // "--port auto" means the ports found, never a device called "auto".
    void portAutoIsSearched() {
        QTemporaryDir out;
        // Neither the restore's empty folder nor the diff's missing file matters here. The exit
        // code is not compared, since what a search finds depends on the machine.
        for (const QStringList& command : {QStringList{"params", "backup", "-o", out.path()},
                                           QStringList{"params", "restore", out.path(), "--yes"},
                                           QStringList{"params", "diff", "1", out.filePath("x.qhp")}}) {
            const Run r = Qhtool(command + QStringList{"--port", "auto"});
            QVERIFY2(!r.out.contains("/dev/auto") && !r.out.contains("cannot open auto"), qPrintable(r.out));
        }
    }

    void backupOfSilentBoardWritesNothing() {
        Silent(true);
        QTemporaryDir out;
        const Run r = Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", out.path()});
        QCOMPARE(r.exit, 1);
        QVERIFY(r.out.contains("nothing written"));
        // Hidden entries are listed too, so a temporary file left behind would fail the test.
        QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void updateBackupChoices_data() {
        // Each row gives the stored policy, a fault set up on the board or disk, and further
        // arguments. Then follow the number of backup folders expected, a text the output must
        // contain (empty for none) and the exit code.
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("backups");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("exit");
        QTest::newRow("on") << "on"
                            << "" << QStringList() << 1 << "Sichere Parametersätze...OK" << 0;
        // The closed input answers No, which declines the backup but not the update: no folder,
        // and still exit 0.
        QTest::newRow("ask, answer No") << "ask"
                                        << "" << QStringList() << 0 << "vor dem Update sichern?" << 0;
        QTest::newRow("off") << "off"
                             << "" << QStringList() << 0 << "" << 0;
        QTest::newRow("--no-backup") << "on"
                                     << "" << QStringList{"--no-backup"} << 0 << "" << 0;
        // Firmware that answers nothing at all does not stop the update, which goes on without a
        // backup. In the next row a single missing set does stop it.
        QTest::newRow("silent firmware")
            << "on"
            << "silent" << QStringList() << 0 << "keine Antwort vom Steer-Board" << 0;
        // Half a backup stops the update before the board is reset.
        QTest::newRow("set 5 unanswered")
            << "on"
            << "set5" << QStringList() << 0 << "Parametersatz 5 kam nicht an (keine Antwort vom Steer-Board)"
            << 1;
        QTest::newRow("backup cannot be written")
            << "on"
            << "unwritable" << QStringList() << 0 << "kann nicht angelegt werden" << 1;
    }
    void updateBackupChoices() {
        QFETCH(QString, policy);
        QFETCH(QString, fault);
        QFETCH(QStringList, extra);
        QFETCH(int, backups);
        QFETCH(QString, says);
        QFETCH(int, exit);
        // A settings file apart from settings.ini. The block around the writing closes it, so its
        // text is on disk before qhtool reads it.
        const QString settings = dir.filePath("policy.ini");
        {
            QFile f(settings);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Setup]\nBackupBeforeUpdate=" + policy.toUtf8() + "\n");
        }
        Silent(fault == "silent");
        if (fault == "set5") host->Run([](sim::SimBoard& b) { sim::SetUnansweredParamSet(b, 5); });
        if (fault == "unwritable") {
            // A folder cannot be created below a regular file even by root, whom mere permissions
            // would not hold back. init() has removed the folder, so the name is free.
            QFile blocker(DataHome()); // a file where the data folder should be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const Run r =
            Qhtool(QStringList{"update", FirmwareFile(), "--port", host->DevicePath()} + extra, settings);
        QVERIFY2(r.exit == exit, qPrintable(r.out));
        // Works both ways: a successful update must have got as far as comparing the data, a
        // stopped one must not have.
        QCOMPARE(r.out.contains("Vergleiche Daten"), exit == 0);
        if (exit != 0) {
            QVERIFY2(!r.out.contains("Verbinde"), qPrintable(r.out)); // never reset into the bootloader
            QVERIFY(r.out.contains("am Board wurde nichts geändert"));
            QCOMPARE(Stored(2), DistinctSet(2));
        }
        if (fault != "unwritable") QCOMPARE(BackupFolders().size(), backups);
        if (!says.isEmpty()) QVERIFY2(r.out.contains(says), qPrintable(r.out));
        // Only the rows "off" and "--no-backup" come here. Their expected text is empty, so this
        // is what proves that no backup was tried.
        if (backups == 0 && policy != "ask" && fault.isEmpty()) QVERIFY(!r.out.contains("Sichere"));
        // Takes away the blocking file, which removeRecursively() in init() would leave, as it
        // deals with folders only. On a real data folder this call does nothing.
        QFile::remove(DataHome());
    }

    // A board that stops answering during a restore: the terminal says which sets it
    // now holds from the backup, which failed and why, and which were not attempted.
    void interruptedRestore() {
        QTemporaryDir out;
        Run r = Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", out.path()});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        const QString folder = r.out.trimmed();
        // The fault is set after the backup, since an unanswered set would have spoilt that as
        // well.
        host->Run([](sim::SimBoard& b) {
            sim::ResetParamSetsToDefaults(b);
            sim::SetUnansweredParamSet(b, 3);
        });
        const sim::SimParamSet defaults4 = Stored(4);
        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes"});
        QCOMPARE(r.exit, 1);
        // Sets are written in ascending order and the first failure ends the run: 1 and 2 are
        // done, 3 failed, 4 and 5 are listed as not tried.
        QVERIFY2(
            r.out.contains("Parametersatz 2 zurückschreiben...OK\n") &&
                r.out.contains("Parametersatz 3 zurückschreiben...FEHLER (keine Antwort vom Steer-Board, "
                               "nicht geschrieben)") &&
                r.out.contains("2 von 5 Sätzen zurückgeschrieben; FEHLER: Satz 3; nicht versucht: Satz 4, 5"),
            qPrintable(r.out));
        QVERIFY(!r.out.contains("Parametersatz 4 zurückschreiben"));
        // Byte 20 is 255 in the backup, so set 2 holds the restored value; set 4 must still equal
        // the defaults noted before.
        QCOMPARE(Stored(2)[20], DistinctSet(2)[20]);
        QVERIFY(Stored(4) == defaults4);
    }

    // A name a line of text cannot hold: the backup says so, the restore writes the values
    // and does not count the set as restored.
    void nameTheFileCannotHold() {
        sim::SimParamSet four = DistinctSet(4);
        // The name is "Satz-4", so offset 4 is the hyphen. The message counts from 1 and calls it
        // character 5.
        four[58 + 4] = '\r';
        host->Run([&](sim::SimBoard& b) { sim::StoreParamSet(b, 4, four); });
        QTemporaryDir out;
        Run r = Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", out.path()});
        QVERIFY2(r.exit == 0 &&
                     r.out.contains("Hinweis: Der Name von Satz 4 lässt sich in der Datei nicht Byte "
                                    "für Byte halten (Zeichen 5 = 0x0d)"),
                 qPrintable(r.out));
        // The path is the first line here and the note makes further ones, so trimming the whole
        // output would not give the folder.
        const QString folder = r.out.section('\n', 0, 0);
        host->Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes"});
        // Only the name of one set is off, yet the restore as a whole ends with exit 1 and counts
        // 4 of 5.
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.out.contains("Parametersatz 4 zurückschreiben...Werte OK, Name nicht wie gesichert") &&
                     r.out.contains("4 von 5 Sätzen zurückgeschrieben; Name nicht wie gesichert: Satz 4"),
                 qPrintable(r.out));
        QCOMPARE(Stored(4)[20], four[20]);
        // The carriage return comes back as a question mark, while the values of the same set are
        // exact.
        QCOMPARE(Stored(4)[58 + 4], uint8_t('?'));
    }

    // One file that is no parameter file: named, nothing asked, nothing written.
    void restoreRefusesAForeignFile() {
        QTemporaryDir out;
        Run r = Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", out.path()});
        const QString folder = r.out.trimmed();
        {
            // Sets 1 to 3 stay good files. Set 1 untouched at the end therefore shows that the
            // whole folder is read before the first set is written.
            QFile f(folder + "/Set4.qhp");
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(test::SmallFirmwareHex());
        }
        host->Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        const sim::SimParamSet defaults1 = Stored(1);
        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes"});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.out.contains(folder +
                                "/Set4.qhp: keine Parameterdatei, [Setup] Name fehlt; nichts geschrieben."),
                 qPrintable(r.out));
        // The word stands in the progress line of each set, so its absence means that no write was
        // begun.
        QVERIFY(!r.out.contains("zurückschreiben"));
        QVERIFY(Stored(1) == defaults1);
    }

    // Whole-file outputs on a full disk: exit 1, the file and the reason named, nothing left.
    void fullDisk_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("params backup") << "backup";
        QTest::newRow("params read -o") << "read";
        QTest::newRow("hex -o") << "hex";
        QTest::newRow("backup before update") << "update";
    }
    void fullDisk() {
        QFETCH(QString, command);
        test::SmallDisk disk;
        // The test is skipped and not failed where the small file system cannot be mounted.
        if (!disk.Mounted()) QSKIP("no tmpfs (mounting needs root)");
        const QString fw = FirmwareFile();
        // The disk is filled before the command starts, and the firmware file was already written
        // elsewhere, so it is the output that fails.
        QVERIFY(disk.Fill(0));
        Run r;
        if (command == "backup")
            r = Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", disk.Path()});
        else if (command == "read")
            r = Qhtool({"params", "read", "2", "--port", host->DevicePath(), "-o", disk.Path() + "/2.qhp"});
        else if (command == "hex")
            r = Qhtool({"hex", fw, "-o", disk.Path() + "/image.bin"});
        else
            r = Qhtool({"update", fw, "--port", host->DevicePath()}, {}, disk.Path());
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.out.contains("kann nicht geschrieben werden: kein Speicherplatz") &&
                     r.out.contains(disk.Path()),
                 qPrintable(r.out));
        QVERIFY(!r.out.contains("Vergleiche Daten") && !r.out.contains("Sichere Parametersätze...OK"));
        QStringList left = disk.Entries();
        // The update may leave its empty folders behind, so the top one is expected and the search
        // for leftovers moves down into Backups.
        if (command == "update") {
            QCOMPARE(left, QStringList{"quendelhorn-tool"});
            left = QDir(disk.Path() + "/quendelhorn-tool/Backups")
                       .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        }
        QCOMPARE(left, QStringList());
    }

    void diffCommands() {
        QTemporaryDir out;
        const QString a = out.filePath("a.qhp"), b = out.filePath("b.qhp");
        Run r = Qhtool({"params", "read", "2", "--port", host->DevicePath(), "-o", a});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        QVERIFY(QFile::copy(a, b));

        // With --exit-code the result is 0 for equal and 1 for different sides; without it a
        // difference still ends with 0, as the next diff shows.
        r = Qhtool({"params", "diff", a, b, "--exit-code"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.trimmed().endsWith("64 gleich, 0 verschieden"), qPrintable(r.out));

        ParamRecord rec;
        QString error;
        QVERIFY(LoadParamFile(b, rec, &error));
        // The variable rec does not hide the namespace here, as a name before :: is looked up
        // among namespaces and types only. The value 252 is shown as "Poti 2", not as a number.
        rec[rec::FirstValue + 2] = 252; // SollHöhe: Poti 2
        QVERIFY(SaveParamFile(b, rec, &error));
        r = Qhtool({"params", "diff", a, b});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.contains(
                     QRegularExpression("Höhe \\(Altitude\\) +SollHöhe: \\(Setpoint\\) +\\d+ +Poti 2\n")),
                 qPrintable(r.out));
        QVERIFY(r.out.contains("63 gleich, 1 verschieden"));
        QCOMPARE(Qhtool({"params", "diff", a, b, "--exit-code"}).exit, 1);

        // A plain number names a set on the board, a path a file. The board's set 2 is still what
        // was read into a, so the same single difference appears.
        r = Qhtool({"params", "diff", "2", b, "--port", host->DevicePath(), "--exit-code"});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.out.contains("Board") && r.out.contains("63 gleich, 1 verschieden"), qPrintable(r.out));

        // Two backups: set by set.
        const QString first =
            Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", out.path()}).out.trimmed();
        host->Run([](sim::SimBoard& board) {
            auto s = sim::StoredParamSet(board, 4);
            // Byte 20 is 255, so adding one wraps to 0: exactly one value of set 4 changes.
            s[20] = uint8_t(s[20] + 1);
            sim::StoreParamSet(board, 4, s);
        });
        const QString second =
            Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", out.path()}).out.trimmed();
        // The folder's name goes down to seconds only and the two backups may fall into the same
        // one, so they must be kept apart in some other way.
        QVERIFY(QFileInfo(first).isDir() && QFileInfo(second).isDir() && first != second);
        r = Qhtool({"params", "diff", first, second, "--exit-code"});
        QCOMPARE(r.exit, 1);
        // Sets 1, 2, 3 and 5 are equal and only set 4 differs, but one differing set makes the
        // whole diff end with 1.
        QCOMPARE(r.out.count("64 gleich, 0 verschieden"), 4);
        QCOMPARE(r.out.count("63 gleich, 1 verschieden"), 1);
        // A missing file is an error even without --exit-code.
        QCOMPARE(Qhtool({"params", "diff", a, out.filePath("missing.qhp")}).exit, 1);
    }
};

QH_SHARDED_TEST_MAIN(ParamBackupCliTest, QCoreApplication)
#include "test_param_backup_cli.moc"
