#include "base/Wait.h"
#include "debug/ScopeView.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>

using namespace qh;

namespace {

constexpr int RunTimeoutMs = 30000;

using Run = test::ToolRun;

// qhtool monitor as a user runs it, against a simulated board in this process.
Run Monitor(const QStringList& args, const QString& settingsFile) {
    return test::RunQhtool(
        QStringList{QStringLiteral("--settings"), settingsFile, QStringLiteral("monitor")} + args,
        RunTimeoutMs);
}

struct Board {
    sim::SimHost host{[] {
        sim::SimOptions o;
        o.throttle = false;
        return o;
    }()};
    QObject context;
    QList<QPair<char, QByteArray>> seen;
    Board() {
        QString error;
        if (!host.Start(&error)) qFatal("simulated board: %s", qPrintable(error));
        QObject::connect(&host.Board(), &sim::SimBoard::FrameReceived, &context,
                         [this](char l, uint8_t, const QByteArray& p) {
                             seen.append({l, p});
                         });
    }
};

} // namespace

class MonitorTest : public QObject {
    Q_OBJECT
private slots:
    void recordsWithTheBoardsNames() {
        test::TempSettings settings;
        Board b;
        const QString csv = settings.Dir() + QStringLiteral("/channels.csv");
        const Run r =
            Monitor({"--port", b.host.DevicePath(), "--duration", "4", "--csv", csv}, settings.Path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Nick Winkel=")), qPrintable(r.out));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QVERIFY(lines.size() > 10);
        QVERIFY(lines[0].startsWith("\"Index\";\"Nick Winkel\";\"Roll Winkel\""));
        QVERIFY(lines[0].trimmed().endsWith("\"Laufzeit (s)\""));
        QCOMPARE(lines[1].split(';').size(), 33);
        // The scope window loads what the monitor recorded.
        {
            test::ScriptedDialogs dialogs;
            QWidget owner;
            ScopeView scope(&owner);
            scope.BuildSeries(0xFFFFFFFFu);
            dialogs.files.push_back(csv);
            scope.LoadCsv();
            const int rows = int(lines.size()) - 2; // the header, and nothing after the last CR LF
            QCOMPARE(scope.Title(0), QStringLiteral("Nick Winkel"));
            QCOMPARE(scope.PointCount(0), rows);
            QCOMPARE(dialogs.Texts("message").last(),
                     QStringLiteral("%1 records loaded.\n0 values skipped.").arg(rows));
        }
        // It leaves as the window does: motor values zero, then 'i'.
        QVERIFY(TheClock().WaitUntil([&] { return !b.seen.isEmpty() && b.seen.last().first == 'i'; },
                                     RunTimeoutMs));
        QCOMPARE(b.seen[b.seen.size() - 2].first, 't');
        QCOMPARE(b.seen[b.seen.size() - 2].second.left(4), QByteArray(4, '\0'));
    }

    // --reconnect: a board that vanishes and returns is polled again, its version checked
    // anew, with a line for each event; without it the monitor ends on the loss.
    void reconnect_data() {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("--reconnect") << true;
        QTest::newRow("without") << false;
    }
    void reconnect() {
        QFETCH(bool, reconnect);
        test::TempSettings settings;
        const QString linkPath = settings.Dir() + QStringLiteral("/board");
        sim::SimHost host{[] {
            sim::SimOptions o;
            o.throttle = false;
            return o;
        }()};
        host.Run([&](sim::SimBoard& board) { board.SetLinkPath(linkPath); });
        QVERIFY(host.Start());
        QObject context;
        QList<char> seen;
        QObject::connect(&host.Board(), &sim::SimBoard::FrameReceived, &context,
                         [&](char l, uint8_t, const QByteArray&) { seen.append(l); });
        QProcess p;
        QStringList args{"--settings", settings.Path(), "monitor", "--port", linkPath, "--duration", "8"};
        if (reconnect) args << "--reconnect";
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + QStringLiteral("/cli/qhtool"), args);
        QString out;
        auto read = [&] {
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
            return out;
        };
        QVERIFY(TheClock().WaitUntil([&] { return read().contains(QStringLiteral("Nick Winkel=")); },
                                     RunTimeoutMs));
        host.Run([](sim::SimBoard& board) { board.Vanish(); });
        TheClock().WaitMs(600);
        seen.clear();
        host.Run([](sim::SimBoard& board) { QVERIFY(board.Return()); });
        QVERIFY(TheClock().WaitUntil([&] { return p.state() == QProcess::NotRunning; }, RunTimeoutMs));
        read();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (!reconnect) {
            QVERIFY2(p.exitCode() == 1, qPrintable(out.right(2000) + err));
            QVERIFY2(err.contains(QStringLiteral("was lost")), qPrintable(err));
            QVERIFY(!seen.contains('g'));
            return;
        }
        QCOMPARE(p.exitCode(), 0);
        const qsizetype lost = out.indexOf(QStringLiteral("Verbindung zu %1 verloren").arg(linkPath));
        const qsizetype back = out.indexOf(QStringLiteral("Verbindung wiederhergestellt: %1").arg(linkPath));
        QVERIFY2(lost >= 0 && back > lost, qPrintable(out.right(3000) + err));
        QVERIFY(out.indexOf(QStringLiteral("Nick Winkel="), back) > back); // polled again
        QVERIFY(seen.contains('g') && seen.contains('v'));
    }

    void refusesAnotherCompatibilityNumber() {
        test::TempSettings settings;
        Board b;
        b.host.Run([](sim::SimBoard& board) { board.State<sim::FirmwareState>().compat = 6; });
        const Run r = Monitor({"--port", b.host.DevicePath(), "--duration", "10"}, settings.Path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral(
                     "Steer-Board V1.05 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:7 != uC:6)")),
                 qPrintable(r.err));
    }

    void failsWhenTheBoardIsSilent() {
        test::TempSettings settings;
        Board b;
        b.host.Run([](sim::SimBoard& board) { board.SetSilent(true); });
        const Run r = Monitor({"--port", b.host.DevicePath()}, settings.Path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("no answer")), qPrintable(r.err));
    }

    // Line mode: a board that falls silent is "Keine Verbindung" once the watchdog
    // runs out, not its last values; when it answers again the values return.
    void silentBoardInLineMode() {
        Board b;
        QTemporaryDir dir;
        QProcess p;
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + QStringLiteral("/cli/qhtool"),
                {QStringLiteral("--settings"), dir.filePath("s.ini"), QStringLiteral("monitor"),
                 QStringLiteral("--port"), b.host.DevicePath(), QStringLiteral("--duration"),
                 QStringLiteral("12")});
        QByteArray out;
        auto waitFor = [&](const QByteArray& text, qsizetype from) {
            return TheClock().WaitUntil(
                [&] {
                    out += p.readAllStandardOutput();
                    return out.indexOf(text, from) >= 0;
                },
                RunTimeoutMs);
        };
        QVERIFY(waitFor("=", 0));
        b.host.Run([](sim::SimBoard& board) { board.SetSilent(true); });
        QVERIFY2(waitFor("Keine Verbindung", 0), out.constData());
        const qsizetype lost = out.indexOf("Keine Verbindung");
        b.host.Run([](sim::SimBoard& board) { board.SetSilent(false); });
        QVERIFY(waitFor("=", lost));
        p.kill();
        p.waitForFinished();
        // after the loss no line with values until the board answered again
        const QList<QByteArray> lines = out.mid(lost).split('\n');
        QCOMPARE(lines[0], QByteArray("Keine Verbindung"));
        QVERIFY(out.mid(0, lost).endsWith('\t'));
    }

    void usage() {
        test::TempSettings settings;
        QCOMPARE(Monitor({"--duration", "3"}, settings.Path()).exitCode, 2);
        QCOMPARE(Monitor({"--port", "/dev/null", "--duration", "-1"}, settings.Path()).exitCode, 2);
        const Run missing = Monitor({"--port", settings.Dir() + "/no-such-port"}, settings.Path());
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(missing.err.contains(QStringLiteral("cannot open")));
    }
};

QTEST_MAIN(MonitorTest)
#include "test_monitor.moc"
