/*
 * Runs the command line tool as a child process and checks its exit code and output. Each call to
 * Qhtool() starts a new process, pointed at the HTTP server that initTestCase() starts and at a
 * settings file and download folder in one temporary directory. The cases share server and
 * directory, so what one changes there is seen by those after it, and the case that edits the
 * served list must put it back.
 */
#include "tests/update/VersionServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTest>

namespace {
constexpr int RunTimeoutMs = 60000;

struct Run {
    int rc = -1;
    QString out, err;
};
} // namespace

// qhtool versions as a user runs it, against the test's HTTP server.
class QhtoolVersionsTest : public QObject {
    Q_OBJECT
    VersionServer server;
    QTemporaryDir dir;

    // The fixed options come first and args last, so a case adds to the versions command without
    // repeating the server and the folders. An empty env lets the child inherit the test's own
    // environment.
    Run Qhtool(const QStringList& args, const QByteArray& input = {}, const QProcessEnvironment& env = {}) {
        QProcess p;
        if (!env.isEmpty()) p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                QStringList{"--settings", dir.filePath("settings.ini"), "versions", "--server",
                            server.Server(), "--downloads", dir.filePath("Downloads")} +
                    args);
        p.write(input);
        p.closeWriteChannel();
        Run r;
        // On a timeout the result keeps rc at -1 and both texts empty, and the destructor of p
        // kills the process.
        if (!p.waitForFinished(RunTimeoutMs)) return r;
        r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

private slots:
    void initTestCase() { QVERIFY2(server.Start(), "the test's HTTP server did not start"); }

    void listing() {
        const Run r = Qhtool({});
        QCOMPARE(r.rc, 0);
        QVERIFY2(
            r.out.startsWith("Trying to resolve http://127.0.0.1...\nIP: 127.0.0.1\nGetting version data...\n"
                             "Downloading QH-Versions.txt...\n\n[SteerBoard]\n"),
            qPrintable(r.out));
        // The title column is 50 wide: the 17 characters of the title get 33 spaces, and the
        // description follows directly.
        QVERIFY(r.out.contains(QStringLiteral("SteerBoard V0.70a").leftJustified(50) +
                               "Flight controller firmware 0.70a\n    ## Requires Quendelhorn-Tool V1.50\n\n"
                               "    Flight controller firmware 0.70a\n    - altitude hold\n"));
        // indexOf() gives -1 for a missing heading. The prefix check above has already found
        // [SteerBoard], so s is not negative and a missing later heading breaks the chain.
        const qsizetype s = r.out.indexOf("[SteerBoard]"), m = r.out.indexOf("[Motorix]"),
                        q = r.out.indexOf("[Quendelhorn-Tool]"), g = r.out.indexOf("[Gimbal]");
        QVERIFY(s < m && m < q && q < g);
        QVERIFY(!r.out.contains("BETA"));
    }

    void listingAsJson() {
        const Run r = Qhtool({"--json"});
        QCOMPARE(r.rc, 0);
        QJsonParseError error;
        const QJsonArray tabs = QJsonDocument::fromJson(r.out.toUtf8(), &error).object()["tabs"].toArray();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out));
        QCOMPARE(tabs[0]["name"].toString(), QStringLiteral("SteerBoard"));
        const QJsonObject first = tabs[0]["rows"].toArray()[0].toObject();
        QVERIFY2(first["text"].toString().startsWith("SteerBoard V0.70a"), qPrintable(r.out));
        QVERIFY(first["details"].toArray().contains(QStringLiteral("- altitude hold")));
        QVERIFY(r.err.contains("Getting version data..."));
        QCOMPARE(Qhtool({"--json", "--download", "Motorix V0.30"}).rc, 2);
    }

    void download_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("out");
        // Only the end of the output is compared, so the expected text is about the last file
        // fetched: the required tool's archive, not the Motorix title asked for.
        QTest::newRow("required tool with --yes")
            << QStringList{"--download", "Motorix V0.31", "--yes"} << 0
            << "Downloading QH-Tool-V1.60.zip...\nLocation: " + dir.filePath("Downloads") + "\nSize: 0kB\n";
        QTest::newRow("404") << QStringList{"--download", "SteerBoard V0.60"} << 1
                             << "Error 404\nFile not found !\nURL: " + server.Base() +
                                    "/missing/SteerBoard_V0_60.hcx\n";
        QTest::newRow("no such title") << QStringList{"--download", "SteerBoard V9"} << 1 << "";
    }
    void download() {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, out);
        const Run r = Qhtool(args);
        QCOMPARE(r.rc, rc);
        QVERIFY2(r.out.endsWith(out), qPrintable(r.out));
    }

    // The list is the server's text: its control characters reach the terminal escaped,
    // the JSON keeps them.
    void listTextCannotSteerTheTerminal() {
        QFile list(server.RootFile("QH-Versions.txt"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QByteArray original = list.readAll();
        list.close();
        QByteArray changed = original;
        changed.replace("Gimbal test firmware", "Gimbal \x1b[2Jtest\x01 firmware");
        // replace() changes nothing when the text is not in the list, so this makes sure the
        // control characters really went in.
        QVERIFY(changed.contains("\x1b[2J"));
        QVERIFY(list.open(QIODevice::WriteOnly) && list.write(changed) == changed.size());
        list.close();
        const Run r = Qhtool({});
        const Run json = Qhtool({"--json"});
        // The list is restored before the results are checked, because a failing QVERIFY returns
        // at once and would leave the changed list to later cases.
        QVERIFY(list.open(QIODevice::WriteOnly) && list.write(original) == original.size());
        list.close();
        QCOMPARE(r.rc, 0);
        for (const QChar c : r.out + r.err)
            QVERIFY2(c >= QLatin1Char(' ') || c == QLatin1Char('\n'), qPrintable(r.out));
        // The doubled backslash here is a single one in the output: ESC arrives as the four
        // characters \x1b.
        QVERIFY2(r.out.contains("    Gimbal \\x1b[2Jtest\\x01 firmware\n"), qPrintable(r.out));
        QVERIFY2(json.out.contains("Gimbal \\u001b[2Jtest"), qPrintable(json.out));
    }

    // Without a secret store the password is used for the run, and kept nowhere.
    void noSecretStore() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The bus address names a socket that the test never creates, so the tool finds no session
        // bus to reach a secret store through.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
        env.remove("DISPLAY");
        const Run r =
            Qhtool({"--user", "tester", "--password-stdin", "--download", "Motorix V0.30"}, "s3cret\n", env);
        QCOMPARE(r.rc, 0);
        QVERIFY2(r.err.contains("No secret store available"), qPrintable(r.err));
        QVERIFY(r.out.contains("File: Motorix_V0_30.hex\n"));
        // Finding the user name shows that this run's settings were written, so the password is
        // not missing merely because nothing was saved.
        QFile settings(dir.filePath("settings.ini"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray text = settings.readAll();
        QVERIFY(text.contains("HttpCli1_Username=tester"));
        QVERIFY(!text.contains("s3cret"));
    }
};

QTEST_GUILESS_MAIN(QhtoolVersionsTest)
#include "test_qhtool_versions.moc"
