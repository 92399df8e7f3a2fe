/*
 * Runs the built qhtool program as a child process against a board simulated inside the test
 * process, and judges it by exit code and printed text. The board starts once and is shared by the
 * tests, so a parameter set written by one qhtool call is what the next read returns. The
 * parameter file travels the same way: read from the board, edited on disk, written back and read
 * again. The table of failures may silence the board for a row and wakes it before the row's
 * checks.
 */
#include "params/ParamFile.h"
#include "sim/SimBoard.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// The exit code -1 stays when a run did not end in time, so a hang can't pass for one of the
// expected codes 0, 1 or 2.
struct Run {
    int exit = -1;
    QString out, err;
};

} // namespace

// qhtool params against the simulated board, as a bench script would use it.
class ParamsCliTest : public QObject {
    Q_OBJECT
    sim::SimHost sim{sim::SimOptions{false}};
    QTemporaryDir dir;

    Run Qhtool(QStringList args) {
        QProcess p;
        p.setProgram(qEnvironmentVariable("QH_BUILD_DIR") + QStringLiteral("/cli/qhtool"));
        p.setArguments(QStringList{"--settings", dir.filePath("settings.ini")} + args);
        p.start();
        p.closeWriteChannel(); // a question asked on the terminal gets no answer
        // A program that can't start, or that runs longer than 20 s, gives the default Run.
        if (!p.waitForFinished(20000)) return {};
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
    void Silent(bool on) {
        sim.Run([on](sim::SimBoard& b) { b.SetSilent(on); });
    }

private slots:
    void initTestCase() { QVERIFY(sim.Start()); }

    void readEditWriteRead() {
        const QString file = dir.filePath("p3.qhp");
        Run r = Qhtool({"params", "read", "3", "--port", sim.DevicePath(), "-o", file});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Parametersatz 3 : Anfänger")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("Poti 1")));

        r = Qhtool({"params", "show", file});
        QCOMPARE(r.exit, 0);
        QVERIFY(r.out.contains(QStringLiteral("Anfänger")));

        // Edit: only the altitude switch and another P value.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Edited as raw bytes, so the encoding and the CR line ends stay as qhtool wrote them.
        QByteArray text = f.readAll();
        f.close();
        text.replace(QByteArray("Nick_Roll-P=5"), QByteArray("Nick_Roll-P=77"));
        const qsizetype at = text.indexOf("GlobalConfig=");
        // Replaces from the key up to the carriage return, so the old value may have any length
        // and the line end survives.
        text.replace(at, text.indexOf('\r', at) - at, "GlobalConfig=2");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();

        // With --no the run still succeeds and writes: the next read shows the P value 77, but the
        // altitude switch stays off.
        r = Qhtool({"params", "write", "3", file, "--port", sim.DevicePath(), "--no"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.err.contains(QStringLiteral("Höhenregler aktiveren")), qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("'n', 70 Bytes")));
        r = Qhtool({"params", "read", "3", "--port", sim.DevicePath()});
        QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("Nick/Roll P-Anteil: +77\n"))));
        QVERIFY(
            r.out.contains(QRegularExpression(QStringLiteral("Höhenregler / \\(Altitude control\\) +off"))));

        // The same file again, now with --yes: this time the switch arrives too.
        r = Qhtool({"params", "write", "3", file, "--port", sim.DevicePath(), "--yes"});
        QCOMPARE(r.exit, 0);
        r = Qhtool({"params", "read", "3", "--port", sim.DevicePath()});
        QVERIFY(
            r.out.contains(QRegularExpression(QStringLiteral("Höhenregler / \\(Altitude control\\) +on"))));
    }

    // "@" holds the place of the device path, which failures() fills in. Exit 2 marks arguments
    // that are refused, exit 1 a run that failed at its work.
    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        QTest::newRow("silent board")
            << QStringList{"params", "read", "2", "--port", "@"} << true << 1 << "no answer";
        QTest::newRow("set 9") << QStringList{"params", "read", "9", "--port", "@"} << false << 2 << "1..5";
        QTest::newRow("no file") << QStringList{"params", "write", "1", "/nonexistent.qhp", "--port", "@"}
                                 << false << 1 << "no parameter file";
        QTest::newRow("yes and no") << QStringList{"params", "write", "1",     "x.qhp",
                                                   "--port", "@",     "--yes", "--no"}
                                    << false << 2 << "usage";
        QTest::newRow("no port") << QStringList{"params", "read", "1"} << false << 2 << "usage";
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(bool, silent);
        QFETCH(int, exit);
        QFETCH(QString, message);
        args.replaceInStrings(QStringLiteral("@"), sim.DevicePath());
        Silent(silent);
        const Run r = Qhtool(args);
        // Reset before the checks: a failing QCOMPARE leaves the function at once, and the board
        // would stay silent for later rows.
        Silent(false);
        QCOMPARE(r.exit, exit);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(ParamsCliTest)
#include "test_params_cli.moc"
