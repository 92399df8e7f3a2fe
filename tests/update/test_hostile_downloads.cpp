// qhtool versions against a server that misbehaves: every limit holds, an
// interrupted or short transfer stores nothing and leaves the previous file alone.
#include "VersionServer.h"
#include "base/SettingsStore.h"
#include "tests/common/SmallDisk.h"
#include "update/Downloader.h"
#include "update/ProxySetting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <csignal>

using namespace qh::update;

namespace {
// The longest wait for a qhtool process or for its next output, so that a hanging run fails its
// test instead of blocking the suite.
constexpr int RunTimeoutMs = 60000;

// The outcome of one qhtool run. An rc of -1 means that it did not finish in time or crashed,
// which matches neither of the exit codes 0 and 1 the tests expect.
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

// Tests qhtool as a process and the Downloader class directly, both against one local server that
// is started once for all tests. Files in the server's root folder are the channel between them:
// ListMode() tells the server how to deliver the list, and the server leaves its ports and request
// logs there. init() restores the normal mode and a fresh download folder before each test, so a
// qhtool test starts with exactly one stored file, the good list.
class HostileDownloadsTest : public QObject {
    Q_OBJECT
    VersionServer server;
    // Holds qhtool's settings.ini and its download folder, and is deleted with the test object.
    // The settings stay from test to test, as init() clears only the downloads.
    QTemporaryDir dir;
    qh::test::TempSettings settings; // of the downloads made here, in this process

    QString Downloads() const { return dir.filePath("Downloads"); }
    QString Stored(const QString& name) const { return Downloads() + "/" + name; }
    // Hidden files are listed too, so a temporary file left behind by a broken transfer shows up.
    // The names come sorted, and the expected lists are written in that order.
    QStringList DownloadsContent() const {
        return QDir(Downloads()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The file is closed when the function returns, so the mode is on disk before the caller
    // starts its next request.
    void ListMode(const QByteArray& mode) {
        QFile f(server.RootFile("list-mode"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(mode);
    }
    // As hostile_server.py's pattern(size, size).
    static QByteArray Pattern(int size) {
        // The body starts with its own size and repeats it, so lost or shifted bytes show. For
        // 1000 the unit is "1000:", five bytes, repeated 201 times to 1005 bytes and cut to 1000;
        // the extra repetition covers sizes the unit does not divide.
        const QByteArray unit = QByteArray::number(size) + ':';
        return unit.repeated(size / unit.size() + 1).left(size);
    }
    // A file that cannot be opened reads as empty. Several tests rely on this to state that
    // nothing was stored under a name.
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Usable only after initTestCase() has waited for the port file.
    QString TlsBase() const { return "https://127.0.0.1:" + Read(server.RootFile("tls-port")); }
    // The CA file setting of qhtool's settings, none for an empty file name.
    void QhtoolCaFile(const QString& file) {
        // This is the file passed to qhtool with --settings, not the settings of this process.
        // QSettings writes its changes out when it is destroyed at the end of the function, in
        // time for the next run.
        QSettings ini(dir.filePath("settings.ini"), QSettings::IniFormat);
        if (file.isEmpty())
            ini.remove("Setup/" + CaFileValue);
        else
            ini.setValue("Setup/" + CaFileValue, file);
    }

    QProcess* Start(const QStringList& args, const QString& serverSetting = {},
                    const QProcessEnvironment& env = {}) {
        // Finish() deletes the process, so each Start() is to be paired with one Finish(). The
        // parent is a fallback for a test that ends in between.
        auto* p = new QProcess(this);
        // An empty environment means that none was given; the process then inherits the one of the
        // test.
        if (!env.isEmpty()) p->setProcessEnvironment(env);
        // The test's own arguments come last, behind the command and its server and folder
        // options. QH_BUILD_DIR must point to the build that holds the program.
        p->start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                 QStringList{"--settings", dir.filePath("settings.ini"), "versions", "--server",
                             serverSetting.isEmpty() ? server.Server() : serverSetting, "--downloads",
                             Downloads()} +
                     args);
        // Closes the program's standard input, so a read from it meets the end of input instead of
        // waiting for a user.
        p->closeWriteChannel();
        return p;
    }
    static Run Finish(QProcess* p) {
        Run r;
        // On a timeout or a failed start the result keeps its -1 and empty texts. Deleting the
        // QProcess below also kills a process that is still running.
        if (p->waitForFinished(RunTimeoutMs)) {
            // After a crash exitCode() is not meaningful, so the exit status decides first.
            r.rc = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
            r.out = QString::fromLocal8Bit(p->readAllStandardOutput());
            r.err = QString::fromLocal8Bit(p->readAllStandardError());
        }
        delete p;
        return r;
    }
    Run Qhtool(const QStringList& args, const QString& serverSetting = {},
               const QProcessEnvironment& env = {}) {
        return Finish(Start(args, serverSetting, env));
    }
    // Runs until stdout shows marker, then sends Ctrl-C.
    Run Interrupted(const QStringList& args, const QByteArray& marker) {
        QProcess* p = Start(args);
        // Collects all output so far, because the marker can arrive split over two reads.
        QByteArray seen;
        // Ends as well when the process is gone or stays silent for the whole timeout, so a marker
        // that never comes cannot hang the test.
        while (!seen.contains(marker) && p->state() != QProcess::NotRunning &&
               p->waitForReadyRead(RunTimeoutMs))
            seen += p->readAllStandardOutput();
        ::kill(pid_t(p->processId()), SIGINT);
        Run r = Finish(p);
        // Finish() sees only what came after the loop's last read, so the part already taken is
        // put back in front.
        r.out.prepend(QString::fromLocal8Bit(seen));
        return r;
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.Start("hostile_server.py"), "the test's HTTP server did not start");
        // The TLS port is written once that server listens.
        QTRY_VERIFY(QFileInfo::exists(server.RootFile("tls-port")));
        // Written before the first init(), whose qhtool run already asks for this list.
        QFile list(server.RootFile("QH-Versions.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(List);
    }
    void init() {
        // Comes first because the test before may have left the server in a failing mode. Then the
        // folder is emptied, and the run below creates it again with the good list.
        ListMode("ok");
        QDir(Downloads()).removeRecursively();
        QCOMPARE(Qhtool({}).rc, 0); // a good list to keep
    }

    void limitsAndShortTransfers_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        // The address asks for a body that declares 1000000 bytes and sends 2, the two numbers the
        // message must name.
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
        // These transfers begin with a successful status, so the failure must not be reported as
        // an HTTP error.
        QVERIFY2(!r.out.contains("Error 200"), qPrintable(r.out));
        // Neither a part of the file nor a temporary one may remain beside the list from init().
        QCOMPARE(DownloadsContent(), QStringList{"QH-Versions.txt"});
    }

    // Ctrl-C during a download: nothing stored, an earlier file untouched, exit 1.
    void interruptedDownload() {
        QFile earlier(Stored("slow.bin"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        // Closed before the run so that the content is on disk and the comparison after the
        // interruption means something.
        earlier.close();
        // Waiting for this line places the signal within the download; sent earlier, it would test
        // the start of the program instead.
        const Run r = Interrupted({"--download", "Slow V1"}, "Downloading slow.bin");
        QCOMPARE(r.rc, 1);
        QVERIFY2(!r.out.contains("Size:"), qPrintable(r.out));
        QCOMPARE(Read(Stored("slow.bin")), QByteArray("earlier"));
        // The second name is the earlier file. A leftover of the interrupted transfer would be a
        // third entry.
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
        QTest::newRow("reset without a length") << QByteArray("reset") << false << "connection reset";
    }
    void listUpdateKeepsTheGoodList() {
        QFETCH(QByteArray, mode);
        QFETCH(bool, interrupt);
        QFETCH(QString, line);
        const QByteArray good = Read(Stored("QH-Versions.txt"));
        // Makes sure that there is a list to lose: two empty results would compare equal at the
        // end.
        QVERIFY(good.contains("Short V1"));
        ListMode(mode);
        // The slow mode is ended by a signal once the list download has begun; the other modes
        // fail by themselves.
        const Run r = interrupt ? Interrupted({}, "Downloading QH-Versions.txt") : Qhtool({});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.out.contains(line), qPrintable(r.out));
        QCOMPARE(Read(Stored("QH-Versions.txt")), good);
        QCOMPARE(DownloadsContent(), QStringList{"QH-Versions.txt"});
    }

    // A list without a length that ends with an orderly close is the list, and so is
    // a gzip-coded one, stored decoded.
    void listStoredWhole_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("no length, closed") << QByteArray("close");
        QTest::newRow("gzip-coded") << QByteArray("gzip");
    }
    void listStoredWhole() {
        QFETCH(QByteArray, mode);
        // Removes the list from init(), so what is read below can only come from this run.
        QFile::remove(Stored("QH-Versions.txt"));
        ListMode(mode);
        const Run r = Qhtool({});
        QCOMPARE(r.rc, 0);
        // Compared up to the first @, where the address placeholder begins, so the part checked is
        // "Hostile list", "###" and "Short V1". For the gzip mode this also shows that the stored
        // bytes are decoded.
        QVERIFY(Read(Stored("QH-Versions.txt")).startsWith(List.left(List.indexOf('@'))));
        // The entry in the output shows that the stored list could be read as well.
        QVERIFY2(r.out.contains("[Short]"), qPrintable(r.out));
    }

    // Why a list update failed comes after the window's own line, in qhtool as well.
    void listUpdateSaysWhy_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("server"); // empty for the test's server
        QTest::addColumn<QString>("reason");
        QTest::newRow("untrusted certificate") << QByteArray("ok") << "tls"
                                               << "SSL certificate problem: self-signed certificate";
        QTest::newRow("refused") << QByteArray("ok") << "closed"
                                 << "Couldn't connect to server - nothing stored";
        QTest::newRow("401") << QByteArray("401") << ""
                             << "Error 401\nPermission denied !";
        QTest::newRow("status outside 100-599") << QByteArray("status999") << ""
                                                << "answered with status 999, outside 100 to 599";
        QTest::newRow("redirect without a target") << QByteArray("nowhere") << ""
                                                   << "answered 302, a redirect without a target";
    }
    void listUpdateSaysWhy() {
        QFETCH(QByteArray, mode);
        // Hides the member of the same name within this function. Left empty, it makes Start()
        // fall back to the member's address.
        QFETCH(QString, server);
        QFETCH(QString, reason);
        const QByteArray good = Read(Stored("QH-Versions.txt"));
        ListMode(mode);
        if (server == "tls") server = TlsBase();
        if (server == "closed") {
            // Listening on a port that the system picks and closing it again at the end of this
            // block yields an address where nobody answers, so the connection is refused.
            QTcpServer unused;
            QVERIFY(unused.listen(QHostAddress::LocalHost));
            server = QStringLiteral("127.0.0.1:%1").arg(unused.serverPort());
        }
        const Run r = Qhtool({}, server);
        QCOMPARE(r.rc, 1);
        const qsizetype line = r.out.indexOf("Error while getting version informations.\n");
        QVERIFY2(line >= 0, qPrintable(r.out));
        // A missing reason gives -1 and fails here too, since line is at least 0.
        QVERIFY2(r.out.indexOf(reason) > line, qPrintable(r.out));
        QCOMPARE(Read(Stored("QH-Versions.txt")), good);
    }

    // A self-hosted https server: its certificate is refused until the CA file
    // setting names it.
    void caFileSetting() {
        const QString list = "Getting version data...\nDownloading QH-Versions.txt...\n";
        Run r = Qhtool({}, TlsBase());
        QCOMPARE(r.rc, 1);
        QVERIFY2(!r.out.contains(list), qPrintable(r.out));
        QhtoolCaFile(server.RootFile("test-tls-cert.pem"));
        // Runs on every way out, also after a failed check. Without it the later qhtool runs would
        // go on accepting this certificate, because init() leaves settings.ini alone.
        const auto restore = qScopeGuard([this] { QhtoolCaFile({}); });
        r = Qhtool({}, TlsBase());
        QCOMPARE(r.rc, 0);
        QVERIFY2(r.out.contains(list), qPrintable(r.out));
    }

    // The user's proxy (http_proxy) gets the requests; no_proxy lets them by.
    void proxyFromTheEnvironment() {
        // The log's content and later its mere existence are the evidence, so lines of earlier
        // runs must go.
        QFile::remove(server.RootFile("proxy.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("http_proxy", "http://127.0.0.1:" + Read(server.RootFile("proxy-port")));
        env.remove("no_proxy");
        env.remove("NO_PROXY");
        // This one run makes two requests, the list and then the file, and both must appear in the
        // proxy's log.
        Run r = Qhtool({"--download", "Newline V1"}, {}, env);
        QCOMPARE(r.rc, 0);
        const QByteArray log = Read(server.RootFile("proxy.log"));
        QVERIFY2(log.contains("http://" + server.Server().toLatin1() + "/files/QH-Versions.txt\n"), log);
        QVERIFY2(log.contains("/any/evil%0D%0Aname.hex\n"), log);

        // Deleted so that the file can exist afterwards only if a request went through the proxy
        // despite no_proxy.
        QFile::remove(server.RootFile("proxy.log"));
        env.insert("no_proxy", "127.0.0.1");
        r = Qhtool({}, {}, env);
        QCOMPARE(r.rc, 0);
        QVERIFY(!QFileInfo::exists(server.RootFile("proxy.log")));

        // Behind a proxy the tool looks no name up itself: a server this machine cannot
        // resolve is the proxy's to find.
        env.remove("no_proxy");
        r = Qhtool({}, "versions.quendelhorn.invalid", env);
        QCOMPARE(r.rc, 0);
        QVERIFY2(r.out.startsWith("Proxy: http://127.0.0.1:"), qPrintable(r.out));
        QVERIFY2(Read(server.RootFile("proxy.log"))
                     .contains("http://versions.quendelhorn.invalid/files/QH-Versions.txt\n"),
                 qPrintable(r.out));
    }

    // The proxy a request takes, as libcurl picks it from the environment.
    void proxyForAnAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("env"); // NAME=VALUE
        QTest::addColumn<QString>("proxy");
        const QString p = QStringLiteral("http://proxy:3128");
        QTest::newRow("none") << "http://a.example/x" << QStringList{} << QString();
        QTest::newRow("http") << "http://a.example/x" << QStringList{"http_proxy=" + p} << p;
        // libcurl reads just the lower-case form for http, because a CGI server turns a request's
        // Proxy header into a variable named HTTP_PROXY.
        QTest::newRow("upper-case HTTP_PROXY is not taken")
            << "http://a.example/x" << QStringList{"HTTP_PROXY=" + p} << QString();
        QTest::newRow("https takes its own")
            << "https://a.example/x" << QStringList{"http_proxy=http://other", "HTTPS_PROXY=" + p} << p;
        QTest::newRow("all_proxy for both") << "https://a.example/x" << QStringList{"ALL_PROXY=" + p} << p;
        // The blank after the comma belongs to the case: the second entry must still match.
        QTest::newRow("no_proxy: the host")
            << "http://a.example/x" << QStringList{"http_proxy=" + p, "no_proxy=b.example, a.example"}
            << QString();
        // An entry with a leading dot covers the hosts below that domain.
        QTest::newRow("no_proxy: a domain")
            << "http://files.a.example/x" << QStringList{"http_proxy=" + p, "NO_PROXY=.a.example"}
            << QString();
        // The name xa.example ends in the letters a.example, but not at a dot, so it is another
        // host and still takes the proxy.
        QTest::newRow("no_proxy: not a suffix of the name")
            << "http://xa.example/x" << QStringList{"http_proxy=" + p, "no_proxy=a.example"} << p;
        QTest::newRow("no_proxy: everything")
            << "http://a.example/x" << QStringList{"http_proxy=" + p, "no_proxy=*"} << QString();
    }
    void proxyForAnAddress() {
        QFETCH(QString, url);
        QFETCH(QStringList, env);
        QFETCH(QString, proxy);
        QProcessEnvironment e;
        // Splits at the first = only: the second call takes everything from there to the end, so a
        // value may itself contain that sign.
        for (const QString& v : env)
            e.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
        QCOMPARE(ProxyFor(QUrl(url), e), proxy);
    }

    // How a body ends decides whether it is stored: a reset is no end, a close
    // ends a body without a length, chunks end with their last one; redirects are
    // followed (the document named as the last address), but not from https to http.
    void bodyEnds_data() {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored"); // the name stored under, empty for none
        // A size of -1 stands for the server's fixed text "payload" with a line end, which is not
        // a pattern.
        QTest::addColumn<int>("size");       // of the pattern stored
        QTest::addColumn<QString>("problem");
        QTest::newRow("reset without a length") << false << "/reset/100000/doc.bin"
                                                << "" << 0 << "ended after 100000 bytes: connection reset";
        QTest::newRow("closed without a length") << false << "/close/300000/doc.bin"
                                                 << "doc.bin" << 300000 << "";
        QTest::newRow("chunked whole") << false << "/chunked/300000/doc.bin"
                                       << "doc.bin" << 300000 << "";
        // Half of the 300000 bytes arrive. Since a chunked body names no total, the missing last
        // chunk is what gives the cut away.
        QTest::newRow("chunked cut") << false << "/chunkcut/300000/doc.bin"
                                     << "" << 0 << "ended after 150000 bytes, before its last chunk";
        // Five redirects stay within the limit of ten and the next row's eleven exceed it. The
        // file takes its name from the last address, not from the one asked for.
        QTest::newRow("redirects followed") << false << "/redirect/5/doc.bin"
                                            << "final-doc.bin" << -1 << "";
        QTest::newRow("redirect loop") << false << "/redirect/11/doc.bin"
                                       << "" << 0 << "redirects more than 10 times";
        QTest::newRow("https") << true << "/close/1000/doc.bin"
                               << "doc.bin" << 1000 << "";
        // Encryption is used for the first request, so a redirect that drops it must end the
        // download before the target is fetched.
        QTest::newRow("https to http refused") << true << "/downgrade/doc.bin"
                                               << "" << 0 << "/any/doc.bin without encryption - refused";
        QTest::newRow("gzip-coded, stored decoded") << false << "/gzip/300000/doc.bin"
                                                    << "doc.bin" << 300000 << "";
        QTest::newRow("gzip as transfer coding") << false << "/tegzip/300000/doc.bin"
                                                 << "doc.bin" << 300000 << "";
        QTest::newRow("not the gzip it says") << false << "/badcoding/gzip/doc.bin"
                                              << "" << 0 << "in a coding that cannot be decoded";
        QTest::newRow("an unknown coding") << false << "/badcoding/x-unknown/doc.bin"
                                           << "" << 0 << "in a coding that cannot be decoded";
        QTest::newRow("a few folded lines") << false << "/folded/3/doc.bin"
                                            << "doc.bin" << -1 << "";
        // Folds are no way around the limit of a header.
        QTest::newRow("a field folded without end") << false << "/folded/200000/doc.bin"
                                                    << "" << 0 << "Too large response headers";
        QTest::newRow("status outside 100-599") << false << "/status/600/doc.bin"
                                                << "" << 0 << "answered with status 600, outside 100 to 599";
        QTest::newRow("two-digit status") << false << "/status/099/doc.bin"
                                          << "" << 0 << "sent no valid HTTP answer";
        QTest::newRow("redirect without a target") << false << "/nowhere/doc.bin"
                                                   << "" << 0 << "a redirect without a target";
    }
    void bodyEnds() {
        QFETCH(bool, tls);
        QFETCH(QString, path);
        QFETCH(QString, stored);
        QFETCH(int, size);
        QFETCH(QString, problem);
        QString base = server.Base();
        // Set up before the value is written, so it is removed on every way out. Left in place, it
        // would make unknownCertificateRefused() accept the certificate, as that test runs later
        // in the same process.
        const auto restore = qScopeGuard([] { qh::Settings().Remove(QStringLiteral("Setup"), CaFileValue); });
        if (tls) {
            // The test server's own certificate, trusted besides the system's.
            base = TlsBase();
            // Goes to the settings of this process, which the Downloader here uses, whereas
            // QhtoolCaFile() writes those of the separate program.
            qh::Settings().SetString(QStringLiteral("Setup"), CaFileValue,
                                     server.RootFile("test-tls-cert.pem"));
        }
        QTemporaryDir folder;
        // Both possible names are taken beforehand. A failed transfer must leave both as they are,
        // and a successful one may replace just the file it is stored under.
        for (const QString name : {"doc.bin", "final-doc.bin"}) {
            QFile earlier(folder.filePath(name));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        Downloader d(folder.path());
        const FetchResult r = d.Fetch(QUrl(base + path));
        // A row without a name to store under expects a failure, so the one column states both the
        // result and the place.
        QVERIFY2(r.ok == !stored.isEmpty(), qPrintable(r.problem));
        QVERIFY2(r.problem.contains(problem), qPrintable(r.problem));
        for (const QString name : {"doc.bin", "final-doc.bin"}) {
            const QByteArray got = Read(folder.filePath(name));
            // Three cases: an untouched file, a body of known size compared byte by byte with its
            // pattern, and the fixed text for size -1.
            if (name != stored)
                QCOMPARE(got, QByteArray("earlier"));
            else if (size >= 0)
                QCOMPARE(got, Pattern(size));
            else
                QCOMPARE(got, QByteArray("payload\n"));
        }
        // Still the two files from the start, so no temporary file remains after success or
        // failure.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    }

    // The limit counts what is stored: a small gzip body that decodes beyond it
    // stops when the decoded bytes pass it.
    void decodedBytesMeetTheLimit() {
        QTemporaryDir folder;
        Downloader d(folder.path());
        // The limit is 1048576 bytes and the body decodes to 3000000. Repeated text compresses far
        // below the limit, so counting the received bytes would let it through.
        const FetchResult r = d.Fetch(QUrl(server.Base() + "/gzip/3000000/doc.bin"), 1 << 20);
        QVERIFY(!r.ok);
        QVERIFY2(r.problem.contains("sends more than the limit of 1 MiB"), qPrintable(r.problem));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // The system's checks hold: a certificate nobody vouches for is refused.
    void unknownCertificateRefused() {
        QTemporaryDir folder;
        Downloader d(folder.path());
        const FetchResult r = d.Fetch(QUrl(TlsBase() + "/close/1000/doc.bin"));
        QVERIFY(!r.ok);
        // The TLS handshake fails before any HTTP answer arrives, so there is no status to report.
        QCOMPARE(r.status, 0);
        QVERIFY2(r.problem.contains("SSL certificate problem"), qPrintable(r.problem));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // A 401 is answered once with the credentials (Digest preferred where offered);
    // wrong ones end as the second 401, not as a loop.
    void credentialsAnsweredOnce_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        // Two requests are the first one, which gets the challenge, and its repetition with
        // credentials. Without a user there is nothing to repeat with, so the last row expects
        // one.
        QTest::newRow("basic") << "/auth/basic/m.bin"
                               << "s3cret" << 200 << 2;
        QTest::newRow("basic, wrong password") << "/auth/basic/m.bin"
                                               << "wrong" << 401 << 2;
        QTest::newRow("digest") << "/auth/digest/m.bin"
                                << "s3cret" << 200 << 2;
        QTest::newRow("digest with SHA-256") << "/auth/digest-sha256/m.bin"
                                             << "s3cret" << 200 << 2;
        QTest::newRow("digest, wrong password") << "/auth/digest/m.bin"
                                                << "wrong" << 401 << 2;
        QTest::newRow("no user") << "/auth/basic/m.bin"
                                 << "" << 401 << 1;
    }
    void credentialsAnsweredOnce() {
        QFETCH(QString, path);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(int, requests);
        // The requests are counted from this log, so those of the row before must not be in it.
        QFile::remove(server.RootFile("requests.log"));
        QTemporaryDir folder;
        Downloader d(folder.path());
        // A row without a password sets no user either, which is the case of a visitor without an
        // account.
        d.SetCredentials(password.isEmpty() ? QString() : QStringLiteral("tester"), password);
        const FetchResult r = d.Fetch(QUrl(server.Base() + path));
        QCOMPARE(r.status, status);
        QCOMPARE(r.ok, status == 200);
        // Counting the path tells a single answer from a loop, which the status alone would not
        // show after a wrong password.
        QCOMPARE(Read(server.RootFile("requests.log")).count(path.toLatin1()), requests);
        // For a 401 the file must not exist, which Read() returns as empty. The server's error
        // page must not be stored as the download.
        QCOMPARE(Read(folder.filePath("m.bin")), status == 200 ? QByteArray("members\n") : QByteArray());
    }

    // After a redirect the credentials go to the same server only (the proxy's port
    // answers as the server does, but is another server).
    void credentialsStayWithTheirServer_data() {
        QTest::addColumn<QString>("portFile"); // empty for the server's own port
        QTest::addColumn<int>("status");
        QTest::newRow("same server") << "" << 200;
        QTest::newRow("another port") << "proxy-port" << 401;
    }
    void credentialsStayWithTheirServer() {
        QFETCH(QString, portFile);
        QFETCH(int, status);
        // The proxy's port differs from run to run, so it is read from the file the server wrote.
        const QString port = portFile.isEmpty() ? QString::number(server.port)
                                                : QString::fromLatin1(Read(server.RootFile(portFile)));
        QTemporaryDir folder;
        Downloader d(folder.path());
        d.SetCredentials("tester", "s3cret");
        // The first address redirects to the given port on the same host. With another port the
        // credentials stay behind, so the final answer is the 401 of the protected file.
        const FetchResult r = d.Fetch(QUrl(server.Base() + "/to/" + port + "/auth/basic/m.bin"));
        QCOMPARE(r.status, status);
        QCOMPARE(Read(folder.filePath("m.bin")), status == 200 ? QByteArray("members\n") : QByteArray());
    }

    // A challenge with a byte that has no place in a field (CR, NUL, another control
    // character) is not answered: nothing of it reaches a second request.
    void controlBytesInAChallenge_data() {
        QTest::addColumn<QString>("byte");
        QTest::newRow("CR in the realm") << "0d";
        QTest::newRow("NUL in the realm") << "00";
        QTest::newRow("SOH in the realm") << "01";
        QTest::newRow("LF in the nonce") << "0a";
    }
    void controlBytesInAChallenge() {
        QFETCH(QString, byte);
        QFile::remove(server.RootFile("requests.log"));
        QTemporaryDir folder;
        Downloader d(folder.path());
        d.SetCredentials("tester", "s3cret");
        // The byte travels as two hex digits in the path, and the server puts it into its
        // challenge.
        const QString path = "/challenge/" + byte + "/c.bin";
        const FetchResult r = d.Fetch(QUrl(server.Base() + path));
        QVERIFY(!r.ok);
        // One request means that the challenge was not answered, although credentials are set and
        // a well-formed one would have led to a second.
        QCOMPARE(Read(server.RootFile("requests.log")).count(path.toLatin1()), 1);
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // The names in the list are percent-encoded, so control characters appear only after decoding.
    // They are dropped from a name that has other characters: evil, CR, LF, name.hex becomes
    // evilname.hex. A name made of nothing else is refused.
    void controlCharactersInNames() {
        Run r = Qhtool({"--download", "Newline V1"});
        QCOMPARE(r.rc, 0);
        QVERIFY2(r.out.contains("File: evilname.hex\n"), qPrintable(r.out));
        QCOMPARE(Read(Stored("evilname.hex")), QByteArray("payload\n"));

        // Nothing usable remains of this name. The message shows the characters as \x0a and \x0d,
        // so they cannot break up the output.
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
        // For 1000 bytes this allows 1.5 s in all, while the trickle would need about 200 s. The
        // idle limit keeps its normal value, so it is not what ends the transfer.
        d.SetTimeLimits(TransferIdleTimeoutMs, 500, 1000); // 0.5 s + 1 s per 1000 bytes
        const FetchResult r = d.Fetch(QUrl(server.Base() + "/trickle/1000/trickle.bin"));
        QVERIFY(!r.ok);
        // The 1.5 s allowed appear as whole seconds in the message, hence 1.
        QVERIFY2(r.problem.contains("took longer than 1 s"), qPrintable(r.problem));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // Without a declared length only the average holds a trickle off: below the
    // lowest average after the grace time, the download ends and stores nothing.
    void tricklingServerWithoutLengthMeetsTheAverage() {
        QTemporaryDir folder;
        Downloader d(folder.path());
        // When the grace time ends, about seven bytes have come, far below the 150 that the lowest
        // average asks for.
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
        // Without the rights to mount a small file system the test is skipped, not failed.
        if (!disk.Mounted()) QSKIP("no tmpfs (mounting needs root)");
        const QByteArray good = Read(Stored("QH-Versions.txt"));
        QProcess p;
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                {"--settings", dir.filePath("settings.ini"), "versions", "--server", server.Server(),
                 "--downloads", disk.Path()});
        QVERIFY(p.waitForFinished(RunTimeoutMs));
        // The first run has to succeed and store the list, otherwise there would be no earlier
        // file for the full disk to endanger.
        QCOMPARE(Read(disk.Path() + "/QH-Versions.txt"), good);
        // Filled only now, between two runs with the same arguments, so the full disk is the one
        // difference between them.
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
        // The attempt must not leave a partly written temporary file on the full disk.
        QCOMPARE(disk.Entries(), QStringList{"QH-Versions.txt"});
    }
};

// Creates an application object without a user interface, so these tests need no display.
QTEST_GUILESS_MAIN(HostileDownloadsTest)
#include "test_hostile_downloads.moc"
