// qhtool params backup / restore / diff and the backup before update and eeprom-reinit,
// against the simulated board with five sets of its own.
#include "params/ParamFile.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"
#include "sim/SimParams.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace qh;

namespace {

struct Run {
    int exit = -1;
    QString out;
};

// Every byte of every set its own value; names zero-terminated, the invert flag 0/1,
// as a parameter file can hold them.
sim::SimParamSet DistinctSet(int n) {
    sim::SimParamSet s{};
    for (int i = 0; i < 58; ++i)
        s[size_t(i)] = uint8_t((11 * i + 37 * n) % 256);
    s[53] = uint8_t(n % 2);
    const QByteArray name = "Satz-" + QByteArray::number(n);
    std::copy(name.begin(), name.end(), s.begin() + 58);
    return s;
}

bool FiledByte(int i) {
    return i != 27 && (i < 54 || i > 57);
}

} // namespace

class ParamBackupCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<sim::SimHost> host;

    QString DataHome() const { return dir.filePath("data"); }
    QString Backups() const { return DataHome() + "/quendelhorn-tool/Backups"; }
    QStringList BackupFolders() const { return QDir(Backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    Run Qhtool(const QStringList& args, const QString& settings = {}) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", DataHome());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setProgram(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool");
        p.setArguments(
            QStringList{"--settings", settings.isEmpty() ? dir.filePath("settings.ini") : settings} + args);
        p.start();
        p.closeWriteChannel(); // a question asked on the terminal is answered No
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitCode(), QString::fromLocal8Bit(p.readAll())};
    }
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
    QString FirmwareFile() {
        const QString path = dir.filePath("fw.hex");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(test::SmallFirmwareHex());
        return path;
    }

private slots:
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
        Run r = Qhtool({"eeprom-reinit", "--port", host->DevicePath(), "--yes"});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains("Sichere Parametersätze...OK  " + Backups() + "/"), qPrintable(r.out));
        QCOMPARE(BackupFolders().size(), 1);
        const QString folder = Backups() + "/" + BackupFolders().first();
        QVERIFY(r.out.contains("Sicherung: " + folder));
        QVERIFY(folder.contains(
            QRegularExpression("/\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_V\\d+\\.\\d\\d$")));
        QVERIFY(r.out.indexOf("Sichere Parametersätze") < r.out.indexOf("Verbinde"));
        QVERIFY(Stored(2) != DistinctSet(2)); // the firmware fell back to its defaults

        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes"});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        QCOMPARE(r.out.count("OK"), 5);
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
        Run r = Qhtool(QStringList{"params", "backup", "-o", out.path(), "--report", report, "--port",
                                   silent.DevicePath()} +
                       both);
        QCOMPARE(r.exit, 1);
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray boards = QJsonDocument::fromJson(f.readAll()).object()["boards"].toArray();
        QCOMPARE(boards.size(), 3);
        QCOMPARE(boards[0].toObject()["ok"].toBool(), false);
        QString folders[2];
        for (int i = 0; i < 2; ++i) {
            const QJsonObject b = boards[i + 1].toObject();
            QVERIFY2(b["ok"].toBool(), qPrintable(r.out));
            folders[i] = b["backup"].toString();
            QVERIFY(
                folders[i].startsWith(out.path() + "/" + QFileInfo(b["port"].toString()).fileName() + "/"));
        }
        ParamRecord set2;
        QVERIFY(LoadParamFile(folders[1] + "/Set2.qhp", set2, nullptr));
        QCOMPARE(set2[0], DistinctSet(7)[0]);

        host->Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        other.Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        r = Qhtool(QStringList{"params", "restore", folders[0], "--yes"} + both);
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        sim::SimParamSet onOther{};
        other.Run([&](sim::SimBoard& b) { onOther = sim::StoredParamSet(b, 2); });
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
        const QString folder = r.out.trimmed();
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 6);
        host->Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        const sim::SimParamSet defaults2 = Stored(2);

        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--no"});
        QCOMPARE(r.exit, 1);
        QVERIFY(Stored(1) != DistinctSet(1));

        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes", "--sets", "1,3"});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        QVERIFY(r.out.contains("Parametersatz 3 zurückschreiben...OK"));
        QCOMPARE(Stored(1)[9], DistinctSet(1)[9]);
        QCOMPARE(Stored(3)[9], DistinctSet(3)[9]);
        QVERIFY(Stored(2) == defaults2);

        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes", "--sets", "6"});
        QCOMPARE(r.exit, 2);
        // A board that does not answer: FEHLER, exit 1.
        Silent(true);
        r = Qhtool({"params", "restore", folder, "--port", host->DevicePath(), "--yes", "--sets", "2"});
        QCOMPARE(r.exit, 1);
        QVERIFY(r.out.contains("Parametersatz 2 zurückschreiben...FEHLER"));
    }

    // "--port auto" means the ports found, never a device called "auto".
    void portAutoIsSearched() {
        QTemporaryDir out;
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
        QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void updateBackupChoices_data() {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("backups");
        QTest::addColumn<QString>("says");
        QTest::newRow("on") << "on" << false << QStringList() << 1 << "Sichere Parametersätze...OK";
        QTest::newRow("ask, answer No") << "ask" << false << QStringList() << 0 << "vor dem Update sichern?";
        QTest::newRow("off") << "off" << false << QStringList() << 0 << "";
        QTest::newRow("--no-backup") << "on" << false << QStringList{"--no-backup"} << 0 << "";
        QTest::newRow("silent firmware")
            << "on" << true << QStringList() << 0 << "keine Antwort vom Steer-Board";
    }
    void updateBackupChoices() {
        QFETCH(QString, policy);
        QFETCH(bool, silent);
        QFETCH(QStringList, extra);
        QFETCH(int, backups);
        QFETCH(QString, says);
        const QString settings = dir.filePath("policy.ini");
        {
            QFile f(settings);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Setup]\nBackupBeforeUpdate=" + policy.toUtf8() + "\n");
        }
        Silent(silent);
        const Run r =
            Qhtool(QStringList{"update", FirmwareFile(), "--port", host->DevicePath()} + extra, settings);
        QVERIFY2(r.exit == 0, qPrintable(r.out)); // the update runs in every case
        QVERIFY(r.out.contains("Vergleiche Daten"));
        QCOMPARE(BackupFolders().size(), backups);
        if (!says.isEmpty()) QVERIFY2(r.out.contains(says), qPrintable(r.out));
        if (backups == 0 && policy != "ask" && !silent) QVERIFY(!r.out.contains("Sichere"));
    }

    void diffCommands() {
        QTemporaryDir out;
        const QString a = out.filePath("a.qhp"), b = out.filePath("b.qhp");
        Run r = Qhtool({"params", "read", "2", "--port", host->DevicePath(), "-o", a});
        QVERIFY2(r.exit == 0, qPrintable(r.out));
        QVERIFY(QFile::copy(a, b));

        r = Qhtool({"params", "diff", a, b, "--exit-code"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.trimmed().endsWith("64 gleich, 0 verschieden"), qPrintable(r.out));

        ParamRecord rec;
        QString error;
        QVERIFY(LoadParamFile(b, rec, &error));
        rec[rec::FirstValue + 2] = 252; // SollHöhe: Poti 2
        QVERIFY(SaveParamFile(b, rec, &error));
        r = Qhtool({"params", "diff", a, b});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.contains(
                     QRegularExpression("Höhe \\(Altitude\\) +SollHöhe: \\(Setpoint\\) +\\d+ +Poti 2\n")),
                 qPrintable(r.out));
        QVERIFY(r.out.contains("63 gleich, 1 verschieden"));
        QCOMPARE(Qhtool({"params", "diff", a, b, "--exit-code"}).exit, 1);

        r = Qhtool({"params", "diff", "2", b, "--port", host->DevicePath(), "--exit-code"});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.out.contains("Board") && r.out.contains("63 gleich, 1 verschieden"), qPrintable(r.out));

        // Two backups: set by set.
        const QString first =
            Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", out.path()}).out.trimmed();
        host->Run([](sim::SimBoard& board) {
            auto s = sim::StoredParamSet(board, 4);
            s[20] = uint8_t(s[20] + 1);
            sim::StoreParamSet(board, 4, s);
        });
        const QString second =
            Qhtool({"params", "backup", "--port", host->DevicePath(), "-o", out.path()}).out.trimmed();
        QVERIFY(QFileInfo(first).isDir() && QFileInfo(second).isDir() && first != second);
        r = Qhtool({"params", "diff", first, second, "--exit-code"});
        QCOMPARE(r.exit, 1);
        QCOMPARE(r.out.count("64 gleich, 0 verschieden"), 4);
        QCOMPARE(r.out.count("63 gleich, 1 verschieden"), 1);
        QCOMPARE(Qhtool({"params", "diff", a, out.filePath("missing.qhp")}).exit, 1);
    }
};

QTEST_GUILESS_MAIN(ParamBackupCliTest)
#include "test_param_backup_cli.moc"
