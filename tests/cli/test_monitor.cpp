#include "base/Wait.h"
#include "debug/ScopeView.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "tests/common/ShardedMain.h"
#include "tests/common/TestSupport.h"

#include "link/LineRecording.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace qh;

namespace {

constexpr int RunTimeoutMs = 30000;
// A monitor stopped by Ctrl-C says so by its exit code (1), its files whole.
constexpr int StoppedExitCode = 1;

using Run = test::ToolRun;

// qhtool monitor as a user runs it, against a simulated board in this process.
Run Monitor(const QStringList& args, const QString& settingsFile) {
    return test::RunQhtool(
        QStringList{QStringLiteral("--settings"), settingsFile, QStringLiteral("monitor")} + args,
        RunTimeoutMs);
}

// A running board that keeps each frame it receives as letter and payload, in order of arrival.
// The lambda captures this, so a Board must stay where it was built.
struct Board {
    sim::SimHost host{[] {
        sim::SimOptions o;
        o.throttle = false;
        return o;
    }()};
    // Receiver of the connection: Qt runs the lambda in this object's thread, so the list is
    // filled from the test's side and only while events are handled there.
    QObject context;
    QList<QPair<char, QByteArray>> seen;
    Board() {
        QString error;
        // The test macros only return from the function they stand in, which in a constructor
        // would let the test go on with a dead board; so the program ends here.
        if (!host.Start(&error)) qFatal("simulated board: %s", qPrintable(error));
        QObject::connect(&host.Board(), &sim::SimBoard::FrameReceived, &context,
                         [this](char l, uint8_t, const QByteArray& p) {
                             seen.append({l, p});
                         });
    }
};

// qhtool as a process whose output is read as it comes.
struct Tool {
    QProcess p;
    QByteArray out;
    void Start(const QStringList& args, const QString& dir) {
        p.setWorkingDirectory(dir);
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + QStringLiteral("/cli/qhtool"), args);
    }
    // Reads the output as it comes until done() holds.
    bool WaitUntil(const std::function<bool()>& done) {
        return TheClock().WaitUntil(
            [&] {
                out += p.readAllStandardOutput();
                return done();
            },
            RunTimeoutMs);
    }
    bool WaitFor(const QByteArray& text, qsizetype from = 0) {
        return WaitUntil([&] { return out.indexOf(text, from) >= 0; });
    }
    // Ends the run as Ctrl-C does, once what the case waited for has been seen.
    bool Stop() {
        ::kill(pid_t(p.processId()), SIGINT);
        return Finish();
    }
    bool Finish() {
        const bool ended =
            TheClock().WaitUntil([&] { return p.state() == QProcess::NotRunning; }, RunTimeoutMs);
        out += p.readAllStandardOutput();
        return ended;
    }
    QString Err() { return QString::fromLocal8Bit(p.readAllStandardError()); }
};

// Returns an empty array if the file cannot be opened. Splitting that still gives one empty line,
// so the line counts below ask for more than that.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The CSV's lines on disk once its header names the board's channels, else none.
QList<QByteArray> CsvWithNames(const QString& path, const QByteArray& firstName = "Nick Winkel") {
    QList<QByteArray> lines = ReadAll(path).split('\n');
    if (!lines[0].startsWith("\"Index\";\"" + firstName + '"')) lines.clear();
    return lines;
}

// The row marks a recording holds on disk so far (its last record may be cut off).
int RowMarks(const QString& path) {
    QFile f(path);
    LineRecordReader reader;
    if (!f.open(QIODevice::ReadOnly) || !reader.Open(&f, path)) return 0;
    int rows = 0;
    linerec::Record r;
    while (reader.Next(r) == LineRecordReader::Status::Record)
        rows += r.kind == linerec::Kind::Mark && r.mark == linerec::Mark::Row;
    return rows;
}

// The bytes the line carried, as the recording keeps them.
qint64 LineBytes(const QString& path, qint64* headerBytes) {
    // Returns -1 if the file cannot be read as a recording, and headerBytes is then left as it
    // was. Directly after Open the reader's offset is the length of the part before the first
    // record.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    LineRecordReader reader;
    if (!reader.Open(&f, path)) return -1;
    *headerBytes = reader.Offset();
    qint64 n = 0;
    linerec::Record r;
    // Stops at the end or at the first record that cannot be read. Marks are left out, since they
    // are not bytes from the line.
    while (reader.Next(r) == LineRecordReader::Status::Record)
        if (r.kind != linerec::Kind::Mark) n += r.bytes.size();
    return n;
}

// A recording with the monitor's marks: its start, rows at 0 and 2 s, then (after a
// pause of nearly a week) a reconnect and a row; marks carry the texts given.
void WritePausedRecording(const QString& path, const QString& port, const QString& reconnectedTo) {
    linerec::Header h;
    h.program = QStringLiteral("qhtool test");
    h.port = port;
    h.baud = 57600;
    h.start = QDateTime::currentDateTimeUtc();
    h.monitorMarks = true;
    LineRecordWriter w;
    QString error;
    if (!w.Open(path, h, &error)) qFatal("%s", qPrintable(error));
    const qint64 s = 1000000;
    w.AddMark(linerec::Mark::Start, {}, s);
    w.AddMark(linerec::Mark::Row, {}, s);
    w.AddMark(linerec::Mark::Row, {}, 3 * s);
    const qint64 later = 3 * s + linerec::MaxGapUs - s;
    w.AddMark(linerec::Mark::Reconnected, reconnectedTo, later);
    w.AddMark(linerec::Mark::Row, {}, later);
    if (!w.Close(&error)) qFatal("%s", qPrintable(error));
}

} // namespace

class MonitorTest : public QObject {
    Q_OBJECT
private slots:
    void recordsWithTheBoardsNames() {
        test::TempSettings settings;
        Board b;
        const QString csv = settings.Dir() + QStringLiteral("/channels.csv");
        Tool live;
        live.Start({"--settings", settings.Path(), "monitor", "--port", b.host.DevicePath(), "--csv", csv},
                   settings.Dir());
        QVERIFY(live.WaitUntil([&] { return CsvWithNames(csv).size() > 11; }));
        QVERIFY(live.Stop());
        QVERIFY2(live.p.exitCode() == StoppedExitCode, qPrintable(live.Err()));
        QVERIFY2(live.out.contains("Nick Winkel="), live.out.constData());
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
        QStringList args{"--settings", settings.Path(), "monitor", "--port", linkPath};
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
        QString err;
        auto readErr = [&] {
            err += QString::fromLocal8Bit(p.readAllStandardError());
            return err;
        };
        // The board returns once the monitor has seen the loss.
        QVERIFY(TheClock().WaitUntil(
            [&] {
                return reconnect ? read().contains(QStringLiteral("verloren"))
                                 : readErr().contains(QStringLiteral("was lost"));
            },
            RunTimeoutMs));
        seen.clear();
        host.Run([](sim::SimBoard& board) { QVERIFY(board.Return()); });
        if (reconnect) {
            // Until the board is polled again, then stopped as Ctrl-C does.
            QVERIFY(TheClock().WaitUntil(
                [&] {
                    const qsizetype back = read().indexOf(QStringLiteral("wiederhergestellt"));
                    return back >= 0 && out.indexOf(QStringLiteral("Nick Winkel="), back) > back &&
                           seen.contains('g') && seen.contains('v');
                },
                RunTimeoutMs));
            ::kill(pid_t(p.processId()), SIGINT);
        }
        QVERIFY(TheClock().WaitUntil([&] { return p.state() == QProcess::NotRunning; }, RunTimeoutMs));
        read();
        readErr();
        if (!reconnect) {
            QVERIFY2(p.exitCode() == 1, qPrintable(out.right(2000) + err));
            QVERIFY2(err.contains(QStringLiteral("was lost")), qPrintable(err));
            QVERIFY(!seen.contains('g'));
            return;
        }
        QCOMPARE(p.exitCode(), StoppedExitCode);
        const qsizetype lost = out.indexOf(QStringLiteral("Verbindung zu %1 verloren").arg(linkPath));
        const qsizetype back = out.indexOf(QStringLiteral("Verbindung wiederhergestellt: %1").arg(linkPath));
        QVERIFY2(lost >= 0 && back > lost, qPrintable(out.right(3000) + err));
        QVERIFY(out.indexOf(QStringLiteral("Nick Winkel="), back) > back); // polled again
        QVERIFY(seen.contains('g') && seen.contains('v'));
    }

    void refusesAnotherCompatibilityNumber() {
        test::TempSettings settings;
        Board b;
        // The board reports 6 where the tool expects 7, and the message must show both numbers.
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
        // No --duration is given, so the monitor has to give up by itself; a run that waited for
        // ever would hit the timeout.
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
        // Gathers the output as it comes and searches it from a position on, so the value after
        // the loss is not mistaken for one printed before it.
        auto waitFor = [&](const QByteArray& text, qsizetype from) {
            return TheClock().WaitUntil(
                [&] {
                    out += p.readAllStandardOutput();
                    return out.indexOf(text, from) >= 0;
                },
                RunTimeoutMs);
        };
        // Any "=" means that a row with values has been printed, so the board was being read
        // before it is silenced.
        QVERIFY(waitFor("=", 0));
        b.host.Run([](sim::SimBoard& board) { board.SetSilent(true); });
        QVERIFY2(waitFor("Keine Verbindung", 0), out.constData());
        const qsizetype lost = out.indexOf("Keine Verbindung");
        b.host.Run([](sim::SimBoard& board) { board.SetSilent(false); });
        // Searched from the loss onwards: rows with values stand before that point already and
        // would satisfy a search from the start.
        QVERIFY(waitFor("=", lost));
        p.kill();
        p.waitForFinished();
        // after the loss no line with values until the board answered again
        const QList<QByteArray> lines = out.mid(lost).split('\n');
        // The message fills the rest of its line, with no old values behind it.
        QCOMPARE(lines[0], QByteArray("Keine Verbindung"));
        // A tab directly before the message shows that the row keeps its time column and only the
        // values are replaced.
        QVERIFY(out.mid(0, lost).endsWith('\t'));
    }

    // The CSV and the recording are on disk while the run goes on, at most a second
    // behind, so a run that is cut off keeps what it recorded and its recording replays.
    void filesSurviveAnInterruption_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void filesSurviveAnInterruption() {
        QFETCH(int, signal);
        Board b;
        QTemporaryDir dir;
        Tool live;
        live.Start({"--settings", dir.filePath("s.ini"), "monitor", "--port", b.host.DevicePath(), "--csv",
                    "rec.csv", "--record", "rec.qhl"},
                   dir.path());
        // Until the disk holds the CSV's rows under the names and the recording's row at 5 s.
        QVERIFY(live.WaitUntil([&] {
            return CsvWithNames(dir.filePath("rec.csv")).size() > 11 && RowMarks(dir.filePath("rec.qhl")) > 5;
        }));
        const QList<QByteArray> lines = ReadAll(dir.filePath("rec.csv")).split('\n');
        QVERIFY2(lines.size() > 10, qPrintable(QString::number(lines.size())));
        QVERIFY(lines[0].startsWith("\"Index\";\"Nick Winkel\""));
        ::kill(pid_t(live.p.processId()), signal);
        QVERIFY(live.Finish());
        QVERIFY(ReadAll(dir.filePath("rec.csv")).split('\n').size() >= lines.size());
        const Run replay =
            Monitor({"--replay", dir.filePath("rec.qhl"), "--speed", "0"}, dir.filePath("s.ini"));
        QVERIFY2(replay.exitCode == 0, qPrintable(replay.err));
        QVERIFY2(replay.out.contains(QStringLiteral("\n5.0\tNick Winkel=")), qPrintable(replay.out));
    }

    // A file that cannot be written ends the run at once, exit 1, said once (here the
    // system's file size limit makes the writes fail after a few kilobytes).
    void writeErrorEndsTheRun_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("--csv") << "--csv";
        QTest::newRow("--record") << "--record";
    }
    void writeErrorEndsTheRun() {
        QFETCH(QString, option);
        Board b;
        QTemporaryDir dir;
        Tool live;
        live.p.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4000, 4000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        live.Start({"--settings", dir.filePath("s.ini"), "monitor", "--port", b.host.DevicePath(),
                    "--duration", "600", option, "out"},
                   dir.path());
        QVERIFY(live.Finish());
        const QString err = live.Err();
        QVERIFY2(live.p.exitCode() == 1, qPrintable(err));
        QVERIFY2(err.count(QStringLiteral("Die Datei out kann nicht geschrieben werden: Datei zu groß")) == 1,
                 qPrintable(err));
        if (option != "--csv") return;
        // The CSV ends after its last whole row.
        const QByteArray csv = ReadAll(dir.filePath("out"));
        QVERIFY(csv.size() > 1000 && csv.endsWith("\r\n"));
        const QList<QByteArray> rows = csv.split('\n').mid(1, csv.count('\n') - 1);
        QVERIFY(!rows.isEmpty());
        for (const QByteArray& row : rows)
            QVERIFY2(row.split(';').size() == 33 && row.endsWith('\r'), row.constData());
    }

    // A replay ends at its --duration also in a long pause of the recording (here at
    // --speed 1000 the week would take ten minutes); --speed takes 0 or a speed a
    // recording's times can be divided by.
    void replayDurationAcrossAPause() {
        test::TempSettings settings;
        const QString path = settings.Dir() + QStringLiteral("/paused.qhl");
        WritePausedRecording(path, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB0"));
        const Run r = Monitor({"--replay", path, "--duration", "8", "--speed", "1000"}, settings.Path());
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("\n0.0\t")) && r.out.contains(QStringLiteral("\n2.0\t")),
                 qPrintable(r.out));
        QVERIFY2(!r.out.contains(QStringLiteral("wiederhergestellt")), qPrintable(r.out));
        for (const char* speed : {"1e-300", "0.0001", "5e-324", "nan", "inf", "-0.5", "1001"}) {
            const Run refused = Monitor({"--replay", path, "--speed", speed}, settings.Path());
            QVERIFY2(refused.exitCode == 2 && refused.err.contains(QStringLiteral("--speed X")), speed);
        }
        QCOMPARE(Monitor({"--replay", path, "--speed", "0"}, settings.Path()).exitCode, 0);
    }

    // A recording's texts (its port, a mark's device) reach the text output with their
    // control characters escaped; the JSON output keeps them as they are.
    void outsideTextCannotSteerTheTerminal() {
        test::TempSettings settings;
        const QString path = settings.Dir() + QStringLiteral("/steering.qhl");
        const QString port = QStringLiteral("\x1b[2J/dev/ttyUSB0");
        const QString device = QStringLiteral("\x1b]0;title\x07/dev/ttyUSB1\x9b"
                                              "1m");
        WritePausedRecording(path, port, device);
        const Run text = Monitor({"--replay", path, "--speed", "0"}, settings.Path());
        QVERIFY2(text.exitCode == 0, qPrintable(text.err));
        for (const QString& output : {text.out, text.err})
            for (const QChar c : output)
                QVERIFY2(c >= QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t'),
                         qPrintable(output));
        QVERIFY2(text.out.contains(QStringLiteral("an \\x1b[2J/dev/ttyUSB0...")), qPrintable(text.out));
        QVERIFY2(
            text.out.contains(QStringLiteral("wiederhergestellt: \\x1b]0;title\\x07/dev/ttyUSB1\\x9b1m")),
            qPrintable(text.out));
        const Run json = Monitor({"--replay", path, "--speed", "0", "--json"}, settings.Path());
        QCOMPARE(json.exitCode, 0);
        QVERIFY(!json.err.contains(QChar(0x1b)));
        const QStringList rows = json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(QJsonDocument::fromJson(rows.first().toUtf8()).object()["port"].toString(), port);
        QCOMPARE(QJsonDocument::fromJson(rows[2].toUtf8()).object()["port"].toString(), device);
    }

    // A board that comes back may be another: its names are read again and label its
    // values; the CSV goes on in a second file with their header. While it is away no
    // values are printed as live. The recording of all this replays as it was printed.
    void anotherBoardAfterAReturn() {
        QTemporaryDir dir;
        const QString linkPath = dir.filePath("board");
        sim::SimHost host{[] {
            sim::SimOptions o;
            o.throttle = false;
            return o;
        }()};
        host.Run([&](sim::SimBoard& board) { board.SetLinkPath(linkPath); });
        QVERIFY(host.Start());
        Tool live;
        live.Start({"--settings", dir.filePath("s.ini"), "monitor", "--port", linkPath, "--reconnect",
                    "--csv", "mon.csv", "--record", "mon.qhl"},
                   dir.path());
        QVERIFY(
            live.WaitUntil([&] { return !CsvWithNames(dir.filePath("mon.csv")).isEmpty(); })); // all names in
        host.Run([](sim::SimBoard& board) { board.Vanish(); });
        QVERIFY(live.WaitFor("verloren"));
        const qsizetype lost = live.out.indexOf("verloren");
        // A few rows while it is away.
        QVERIFY(live.WaitUntil([&] { return live.out.mid(lost).count("Keine Verbindung") >= 3; }));
        host.Run([](sim::SimBoard& board) {
            board.State<sim::FirmwareState>().namePrefix = "B ";
            QVERIFY(board.Return());
        });
        QVERIFY(live.WaitFor("\tB Nick Winkel="));
        QVERIFY(live.WaitFor("mon-2.csv weiter")); // all its names in
        QVERIFY(live.Stop());
        QVERIFY2(live.p.exitCode() == StoppedExitCode, qPrintable(live.Err()));
        const qsizetype back = live.out.indexOf("wiederhergestellt");
        QVERIFY(back > lost);
        for (const QByteArray& line : live.out.mid(lost, back - lost).split('\n'))
            QVERIFY2(!line.contains('='), line.constData());
        QVERIFY(!live.out.mid(back).contains("\tNick Winkel="));
        QVERIFY2(live.out.contains(
                     QStringLiteral("die Aufzeichnung geht in %1 weiter").arg("mon-2.csv").toLocal8Bit()),
                 live.out.constData());
        QVERIFY(ReadAll(dir.filePath("mon.csv")).startsWith("\"Index\";\"Nick Winkel\""));
        const QList<QByteArray> second = ReadAll(dir.filePath("mon-2.csv")).split('\n');
        QVERIFY(second.size() > 3);
        QVERIFY(second[0].startsWith("\"Index\";\"B Nick Winkel\""));
        QCOMPARE(second[1].left(2), QByteArray("0;"));

        QTemporaryDir again;
        Tool replay;
        replay.Start({"--settings", dir.filePath("s.ini"), "monitor", "--replay", dir.filePath("mon.qhl"),
                      "--speed", "0", "--csv", "mon.csv"},
                     again.path());
        QVERIFY(replay.Finish());
        QCOMPARE(replay.p.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(replay.out).replace(again.path(), dir.path()),
                 QString::fromLocal8Bit(live.out));
        QCOMPARE(ReadAll(again.filePath("mon-2.csv")), ReadAll(dir.filePath("mon-2.csv")));
    }

    // The replay prints what the live run printed: rows, values, times and the CSV, at
    // a multiple of the recorded pace and as fast as it can, sending nothing; the recording stays
    // within one and a half times the line's bytes.
    void replayPrintsWhatTheLiveRunPrinted() {
        Board b;
        QTemporaryDir dir;
        Tool live;
        live.Start({"--settings", dir.filePath("s.ini"), "monitor", "--port", b.host.DevicePath(),
                    "--duration", "4", "--csv", "out.csv", "--record", "r.qhl"},
                   dir.path());
        QVERIFY(live.Finish());
        QCOMPARE(live.p.exitCode(), 0);
        QVERIFY(live.out.contains("\n3.0\tNick Winkel="));
        qint64 header = 0;
        const qint64 line = LineBytes(dir.filePath("r.qhl"), &header);
        QVERIFY(line > 1000);
        QVERIFY2(
            QFileInfo(dir.filePath("r.qhl")).size() - header <= line * 3 / 2,
            qPrintable(QStringLiteral("%1 for %2").arg(QFileInfo(dir.filePath("r.qhl")).size()).arg(line)));

        const qsizetype framesBefore = b.seen.size();
        for (const char* speed : {"4", "0"}) {
            QTemporaryDir other;
            Tool replay;
            replay.Start({"--settings", dir.filePath("s.ini"), "monitor", "--replay", dir.filePath("r.qhl"),
                          "--speed", speed, "--csv", "out.csv"},
                         other.path());
            QVERIFY(replay.Finish());
            QVERIFY2(replay.p.exitCode() == 0, qPrintable(replay.Err()));
            QCOMPARE(QString::fromLocal8Bit(replay.out).replace(other.path(), dir.path()),
                     QString::fromLocal8Bit(live.out));
            QCOMPARE(ReadAll(other.filePath("out.csv")), ReadAll(dir.filePath("out.csv")));
        }
        QCOMPARE(b.seen.size(), framesBefore);

        // --json: one object per row, the names and values of the text rows.
        const Run json =
            Monitor({"--replay", dir.filePath("r.qhl"), "--speed", "0", "--json"}, dir.filePath("s.ini"));
        QCOMPARE(json.exitCode, 0);
        const QStringList rows = json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QList<QByteArray> textRows = live.out.split('\n');
        textRows.removeIf([](const QByteArray& l) { return !l.contains('\t'); });
        QCOMPARE(rows.size(), textRows.size());
        for (int i = 0; i < rows.size(); ++i) {
            QJsonParseError error;
            const QJsonObject o = QJsonDocument::fromJson(rows[i].toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(rows[i]));
            QCOMPARE(QString::number(o["time"].toDouble(), 'f', 1),
                     QString::fromLatin1(textRows[i].split('\t')[0]));
            QCOMPARE(o["board"].toString(), QStringLiteral("V1.05"));
            const QJsonArray channels = o["channels"].toArray();
            QCOMPARE(channels.size(), 32);
            const QByteArray first = textRows[i].split('\t')[1];
            QCOMPARE(QStringLiteral("%1=%2").arg(channels[0]["name"].toString(),
                                                 channels[0]["value"].isNull()
                                                     ? QStringLiteral("??")
                                                     : QString::number(channels[0]["value"].toInt())),
                     QString::fromLocal8Bit(first));
            QCOMPARE(o["display"].toArray().size(), 4);
        }

        // csv stats reads the recording through the same replay: the figures of its CSV, and
        // nothing sent.
        auto stats = [&](const QStringList& source) {
            const Run r = test::RunQhtool(QStringList{"--settings", dir.filePath("s.ini"), "csv", "stats"} +
                                              source + QStringList{"--json"},
                                          RunTimeoutMs);
            QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
            o.remove("file");
            return std::make_pair(r.exitCode, o);
        };
        const auto fromCsv = stats({dir.filePath("out.csv")});
        const auto fromReplay = stats({"--replay", dir.filePath("r.qhl")});
        QCOMPARE(fromCsv.first, 0);
        QCOMPARE(fromReplay.first, 0);
        QCOMPARE(fromCsv.second["channels"].toArray().size(), 32);
        QVERIFY(fromCsv.second["records"].toInt() > 10);
        QCOMPARE(fromReplay.second, fromCsv.second);
        QCOMPARE(b.seen.size(), framesBefore);
    }

    void usage() {
        test::TempSettings settings;
        // No port and no recording: there is nothing to read from, which is a usage error.
        QCOMPARE(Monitor({"--duration", "3"}, settings.Path()).exitCode, 2);
        QCOMPARE(Monitor({"--port", "/dev/null", "--duration", "-1"}, settings.Path()).exitCode, 2);
        // The command line is fine here and the port is what fails, so the exit code is 1 and not
        // 2.
        const Run missing = Monitor({"--port", settings.Dir() + "/no-such-port"}, settings.Path());
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(missing.err.contains(QStringLiteral("cannot open")));
        // A recording and a port exclude each other, --speed needs a recording, and the speed must
        // not be negative. No x.qhl is ever made, so code 2 also shows that the options are
        // checked before the file is opened.
        for (const QStringList& args : {QStringList{"--replay", "x.qhl", "--port", "/dev/null"},
                                        QStringList{"--port", "/dev/null", "--speed", "2"},
                                        QStringList{"--replay", "x.qhl", "--speed", "-1"}})
            QCOMPARE(Monitor(args, settings.Path()).exitCode, 2);
        const QString text = settings.Dir() + QStringLiteral("/text.qhl");
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("Index;Gas\r\n") > 0);
        // Closing writes out what QFile still buffers; without it the monitor could find an empty
        // file.
        f.close();
        const Run notARecording = Monitor({"--replay", text}, settings.Path());
        QCOMPARE(notARecording.exitCode, 1);
        QVERIFY2(notARecording.err.contains(QStringLiteral("keine Aufzeichnung")),
                 qPrintable(notARecording.err));
    }
};

QH_SHARDED_TEST_MAIN(MonitorTest, QApplication)
#include "test_monitor.moc"
