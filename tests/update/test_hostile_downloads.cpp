// qhtool versions against a server that misbehaves: every limit holds, an
// interrupted or short transfer stores nothing and leaves the previous file alone.
#include "VersionServer.h"
#include "tests/common/SmallDisk.h"
#include "update/Downloader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <csignal>

using namespace qh::update;

namespace {
constexpr int RunTimeoutMs = 60000;

struct Run {
    int rc = -1;
    QString out, err;
};

// One entry per misbehaviour; the titles pick them.
const QByteArray List = "Hostile list\n"
                        "###\nShort V1\n@BASE@/short/1000000/2/short.bin\n\n\nTwo of a million bytes\n"
                        "###\nEndless V1\n@BASE@/endless/endless.bin\n\n\nNo end\n"
                        "###\nHuge V1\n@BASE@/huge/huge.bin\n\n\nDeclares 100 GiB\n"
                        "###\nSlow V1\n@BASE@/slow/slow.bin\n\n\nFor Ctrl-C\n"
                        "###\nNewline V1\n@BASE@/any/evil%0D%0Aname.hex\n\n\nCR LF in the name\n"
                        "###\nControl V1\n@BASE@/any/%0A%0D\n\n\nNothing but control characters\n";
} // namespace

class HostileDownloadsTest : public QObject {
    Q_OBJECT
    VersionServer server;
    QTemporaryDir dir;

    QString Downloads() const { return dir.filePath("Downloads"); }
    QString Stored(const QString& name) const { return Downloads() + "/" + name; }
    QStringList DownloadsContent() const {
        return QDir(Downloads()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void ListMode(const QByteArray& mode) {
        QFile f(server.RootFile("list-mode"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(mode);
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QProcess* Start(const QStringList& args) {
        auto* p = new QProcess(this);
        p->start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                 QStringList{"--settings", dir.filePath("settings.ini"), "versions", "--server",
                             server.Server(), "--downloads", Downloads()} +
                     args);
        p->closeWriteChannel();
        return p;
    }
    static Run Finish(QProcess* p) {
        Run r;
        if (p->waitForFinished(RunTimeoutMs)) {
            r.rc = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
            r.out = QString::fromLocal8Bit(p->readAllStandardOutput());
            r.err = QString::fromLocal8Bit(p->readAllStandardError());
        }
        delete p;
        return r;
    }
    Run Qhtool(const QStringList& args) { return Finish(Start(args)); }
    // Runs until stdout shows marker, then sends Ctrl-C.
    Run Interrupted(const QStringList& args, const QByteArray& marker) {
        QProcess* p = Start(args);
        QByteArray seen;
        while (!seen.contains(marker) && p->state() != QProcess::NotRunning &&
               p->waitForReadyRead(RunTimeoutMs))
            seen += p->readAllStandardOutput();
        ::kill(pid_t(p->processId()), SIGINT);
        Run r = Finish(p);
        r.out.prepend(QString::fromLocal8Bit(seen));
        return r;
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.Start("hostile_server.py"), "the test's HTTP server did not start");
        QFile list(server.RootFile("QH-Versions.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(List);
    }
    void init() {
        ListMode("ok");
        QDir(Downloads()).removeRecursively();
        QCOMPARE(Qhtool({}).rc, 0); // a good list to keep
    }

    void limitsAndShortTransfers_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("short of its length") << "Short V1"
                                             << "short.bin"
                                             << "ended after 2 of 1000000 bytes";
        QTest::newRow("no end") << "Endless V1"
                                << "endless.bin"
                                << "sends more than the limit of 64 MiB";
        QTest::newRow("declared too large") << "Huge V1"
                                            << "huge.bin"
                                            << "more than the limit of 64 MiB";
    }
    void limitsAndShortTransfers() {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(QString, line);
        const Run r = Qhtool({"--download", title});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.out.contains(line), qPrintable(r.out));
        QVERIFY2(!r.out.contains("Error 200"), qPrintable(r.out));
        QCOMPARE(DownloadsContent(), QStringList{"QH-Versions.txt"});
    }

    // Ctrl-C during a download: nothing stored, an earlier file untouched, exit 1.
    void interruptedDownload() {
        QFile earlier(Stored("slow.bin"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        const Run r = Interrupted({"--download", "Slow V1"}, "Downloading slow.bin");
        QCOMPARE(r.rc, 1);
        QVERIFY2(!r.out.contains("Size:"), qPrintable(r.out));
        QCOMPARE(Read(Stored("slow.bin")), QByteArray("earlier"));
        QCOMPARE(DownloadsContent(), (QStringList{"QH-Versions.txt", "slow.bin"}));
    }

    // A list update that is cut, interrupted or without end keeps the good list.
    void listUpdateKeepsTheGoodList_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("interrupt");
        QTest::addColumn<QString>("line");
        QTest::newRow("short") << QByteArray("short") << false << "ended after 2 of";
        QTest::newRow("endless") << QByteArray("endless") << false << "sends more than the limit of 4 MiB";
        QTest::newRow("interrupted") << QByteArray("slow") << true << "";
    }
    void listUpdateKeepsTheGoodList() {
        QFETCH(QByteArray, mode);
        QFETCH(bool, interrupt);
        QFETCH(QString, line);
        const QByteArray good = Read(Stored("QH-Versions.txt"));
        QVERIFY(good.contains("Short V1"));
        ListMode(mode);
        const Run r = interrupt ? Interrupted({}, "Downloading QH-Versions.txt") : Qhtool({});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.out.contains(line), qPrintable(r.out));
        QCOMPARE(Read(Stored("QH-Versions.txt")), good);
        QCOMPARE(DownloadsContent(), QStringList{"QH-Versions.txt"});
    }

    void controlCharactersInNames() {
        Run r = Qhtool({"--download", "Newline V1"});
        QCOMPARE(r.rc, 0);
        QVERIFY2(r.out.contains("File: evilname.hex\n"), qPrintable(r.out));
        QCOMPARE(Read(Stored("evilname.hex")), QByteArray("payload\n"));

        r = Qhtool({"--download", "Control V1"});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.out.contains(
                     "no usable file name ('\\x0a\\x0d' is a folder reference or only control characters)"),
                 qPrintable(r.out));
        QVERIFY(!r.out.contains("Error 200"));
    }

    // The overall limit of a request, with the limits made short: a server that
    // trickles a byte every 0.2 s is cut off though it is never silent long.
    void tricklingServerMeetsTheOverallLimit() {
        QTemporaryDir folder;
        Downloader d(folder.path());
        d.SetTimeLimits(TransferIdleTimeoutMs, 500, 1000); // 0.5 s + 1 s per 1000 bytes
        const FetchResult r = d.Fetch(QUrl(server.Base() + "/trickle/1000/trickle.bin"));
        QVERIFY(!r.ok);
        QVERIFY2(r.problem.contains("took longer than 1 s"), qPrintable(r.problem));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // Without a declared length only the average holds a trickle off: below the
    // lowest average after the grace time, the download ends and stores nothing.
    void tricklingServerWithoutLengthMeetsTheAverage() {
        QTemporaryDir folder;
        Downloader d(folder.path());
        d.SetAverageRateLimit(1500, 100); // 1.5 s grace, 100 bytes/s; the server sends 5
        QElapsedTimer t;
        t.start();
        const FetchResult r = d.Fetch(QUrl(server.Base() + "/drip/drip.bin"));
        QVERIFY(!r.ok);
        QVERIFY2(r.problem.contains("less than 100 bytes/s on average"), qPrintable(r.problem));
        QVERIFY(t.elapsed() < RunTimeoutMs);
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // A list update on a full disk: exit 1, the file and the reason named, the
    // stored list as it was.
    void listUpdateOnAFullDisk() {
        qh::test::SmallDisk disk;
        if (!disk.Mounted()) QSKIP("no tmpfs (mounting needs root)");
        const QByteArray good = Read(Stored("QH-Versions.txt"));
        QProcess p;
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                {"--settings", dir.filePath("settings.ini"), "versions", "--server", server.Server(),
                 "--downloads", disk.Path()});
        QVERIFY(p.waitForFinished(RunTimeoutMs));
        QCOMPARE(Read(disk.Path() + "/QH-Versions.txt"), good);
        QVERIFY(disk.Fill(0));
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                {"--settings", dir.filePath("settings.ini"), "versions", "--server", server.Server(),
                 "--downloads", disk.Path()});
        QVERIFY(p.waitForFinished(RunTimeoutMs));
        const QString out = QString::fromLocal8Bit(p.readAll());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains("QH-Versions.txt kann nicht geschrieben werden: kein Speicherplatz"),
                 qPrintable(out));
        QCOMPARE(Read(disk.Path() + "/QH-Versions.txt"), good);
        QCOMPARE(disk.Entries(), QStringList{"QH-Versions.txt"});
    }
};

QTEST_GUILESS_MAIN(HostileDownloadsTest)
#include "test_hostile_downloads.moc"
