#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "cli/Cli.h"
#include "cli/MonitorReplay.h"
#include "debug/ChannelModel.h"
#include "debug/DebugSession.h"
#include "debug/ScopeCsv.h"
#include "link/LineRecorder.h"
#include "link/LineRecording.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace qh::cli {
namespace {

constexpr int MonitorAnswerTimeoutMs = 5000; // the board must report a compatible version within this
constexpr int MonitorRefreshMs = 1000;
constexpr int CloseFlushTimeoutMs = 1000;
constexpr size_t MaxRowsBeforeNames = 100000; // 'D' frames kept until the names are in
constexpr int AnalogCount = channels::AnalogCount;
constexpr double MaxReplaySpeed = 1000;
constexpr int FileCheckMs = 200;
// A replay as fast as it can still lets a Ctrl-C through this often.
constexpr int ReplayEventsEvery = 4096;

using Row = std::array<double, AnalogCount>;

// The CSV of a monitor run, written as the rows come. Rows wait until the board's
// names are in; a board with other names after a return continues in a new file
// beside the first (name-2.csv, ...), so that every file has one header and loads
// in the scope window as it is.
class CsvOut {
public:
    explicit CsvOut(QString p) : path(std::move(p)) {}
    bool Enabled() const { return !path.isEmpty(); }

    void Add(const Row& row) {
        if (!Enabled()) return;
        if (writer.IsOpen() && namesKnown)
            writer.AddRow(row);
        else if (pending.size() < MaxRowsBeforeNames)
            pending.push_back(row);
        else
            dropped = true;
    }
    // A return: the rows wait for the names again. Rows of the board before, which left
    // before all its names were in, go to the file under the names it gave.
    bool NamesUnknown(const QStringList& namesSoFar) {
        if (Enabled() && !namesKnown && !pending.empty() && !NamesKnown(namesSoFar)) return false;
        namesKnown = false;
        return !failed;
    }
    // The names are in: the rows go on in the file that has them as its header.
    bool NamesKnown(const QStringList& names) {
        if (!Enabled() || namesKnown) return true;
        namesKnown = true;
        if (writer.IsOpen() && names != titles) {
            if (!CloseFile()) return false;
            ++fileNumber;
            // Beside the first, spelt as the user gave it.
            const QFileInfo info(path);
            const QString name = info.suffix().isEmpty()
                                     ? QStringLiteral("%1-%2").arg(info.fileName()).arg(fileNumber)
                                     : QStringLiteral("%1-%2.%3")
                                           .arg(info.completeBaseName())
                                           .arg(fileNumber)
                                           .arg(info.suffix());
            const QString next = path.left(path.size() - info.fileName().size()) + name;
            Say(QCoreApplication::translate("MonitorCommand",
                                            "Andere Kanalnamen: die Aufzeichnung geht in %1 weiter.\n")
                    .arg(next));
            current = next;
        }
        if (!writer.IsOpen()) {
            if (current.isEmpty()) current = path;
            QString err;
            if (!writer.Open(current, names, QLatin1Char('.'), &err)) return Fail(err);
            titles = names;
        }
        for (const Row& row : pending)
            writer.AddRow(row);
        pending.clear();
        return Check();
    }
    // False once a write failed (said once).
    bool Check() {
        if (writer.IsOpen() && !writer.FlushIfDue()) return Fail(writer.Error());
        return !failed;
    }
    bool Finish(const QStringList& names) {
        if (!Enabled() || failed) return !failed;
        if (!writer.IsOpen() && !NamesKnown(names)) return false;
        if (!CloseFile()) return false;
        if (dropped)
            PrintError(QStringLiteral("the board never sent all names; only the first %1 records were kept")
                           .arg(MaxRowsBeforeNames));
        return true;
    }

    std::function<void(const QString&)> Say;

private:
    bool Fail(const QString& err) {
        if (!failed) PrintError(err);
        failed = true;
        return false;
    }
    bool CloseFile() {
        QString err;
        if (!writer.Close(&err)) return Fail(err);
        Say(QCoreApplication::translate("qhtool", "%1 Datensätze in %2 geschrieben.\n")
                .arg(writer.Rows())
                .arg(current));
        return true;
    }

    QString path, current;
    CsvWriter writer;
    QStringList titles;
    std::vector<Row> pending;
    int fileNumber = 1;
    bool namesKnown = false;
    bool dropped = false;
    bool failed = false;
};

// The board side of the debug window without widgets: the same poll schedule,
// the same frames, the channel names and values for printing and recording.
class Monitor : public DebugReceiver {
public:
    explicit Monitor(SerialLink& l, CsvOut& c)
        : link(l), csv(c), session([this](const OutFrame& f) { Send(f); }) {
        ResetNames();
        lines = channels::StartLines();
    }

    SerialLink& link;
    CsvOut& csv;
    DebugSession session;
    LineRecorder* recorder = nullptr;
    std::array<QString, AnalogCount> names;
    std::array<int16_t, AnalogCount> values{};
    std::array<QString, 4> lines;
    bool incompatible = false;
    bool namesComplete = false;
    bool haveValues = false;
    bool noConnection = false; // silent or gone; cleared by the next data frame
    quint64 dataFrames = 0;

    void ResetNames() {
        for (int c = 0; c < AnalogCount; ++c)
            names[size_t(c)] = channels::DefaultTitle(c);
    }
    QStringList Titles() const { return QStringList(names.begin(), names.end()); }
    void Send(const OutFrame& f) {
        link.SendFrame(f.letter, f.address, f.length, std::span<const uint8_t>(f.payload));
    }
    void Tick() {
        if (session.Tick(session.StoredInputs())) Watchdog();
    }
    void Watchdog() {
        if (recorder) recorder->Writer().AddMark(linerec::Mark::Watchdog);
        session.NoConnection();
        lines = channels::NoConnectionLines();
        noConnection = true;
    }
    // The port is gone: what was shown is no longer the board's.
    void PortLost() {
        session.NoConnection();
        lines = channels::NoConnectionLines();
        noConnection = true;
        haveValues = false;
    }
    // Another board may be on the line now: its version, names and values are read anew.
    void LinkRestored() {
        session.LinkRestored();
        session.poll.RequestLabels();
        namesComplete = false;
        csv.NamesUnknown(Titles());
        ResetNames();
        haveValues = false;
    }

    void ReceiveDebugData(const Payload& p) override {
        values = channels::DebugValues(p);
        haveValues = true;
        noConnection = false;
        ++dataFrames;
        Row row{};
        for (size_t c = 0; c < row.size(); ++c)
            row[c] = values[c];
        csv.Add(row);
    }
    void ReceiveAnalogLabel(uint8_t index, const Payload& p) override {
        if (!DebugSession::IsLabelIndex(index)) return;
        names[index] = channels::LabelText(p);
        if (session.LabelReceived(index)) namesComplete = true;
    }
    void ReceiveDisplayLine(uint8_t line, const Payload& p) override {
        if (line < 4) lines[line] = channels::DisplayLine(p);
    }
    void ReceiveSyncReply() override { session.SyncReplied(); }
    void ReceiveVersion(const Payload& p) override {
        if (!session.VersionReceived(p)) incompatible = true;
        if (recorder) recorder->NoteBoardVersion(Version().Text());
    }
    void ResetNoDataTicks() override { session.ResetNoDataTicks(); }
    const channels::Version& Version() const { return session.BoardVersion(); }
    const PollState& State() const { return session.poll.state; }
    bool ShowsValues() const { return haveValues && !noConnection; }
};

void Print(const QString& text) {
    WriteStdout(text.toLocal8Bit());
}

QString SecondsText(qint64 us) {
    return QString::number(double(us) / 1e6, 'f', 1);
}

// On a terminal: one table, redrawn in place.
int PrintTable(const Monitor& m, const QString& port, qint64 us, int previousLines) {
    QStringList out;
    out << QCoreApplication::translate("qhtool", "Steer-Board %1 an %2   %3 s   %4 Datensätze%5")
               .arg(m.Version().Text(), port, SecondsText(us))
               .arg(m.dataFrames)
               .arg(m.State().debugOutActive && !m.noConnection
                        ? QString()
                        : QCoreApplication::translate("qhtool", "   (Keine Verbindung)"));
    out << QStringLiteral("+--------------------+");
    for (const QString& l : m.lines)
        out << QStringLiteral("|%1|").arg(l.leftJustified(20, QLatin1Char(' '), true));
    out << QStringLiteral("+--------------------+");
    for (int r = 0; r < AnalogCount / 2; ++r) {
        QString row;
        for (int c : {r, r + AnalogCount / 2})
            row += QStringLiteral("%1 %2 %3   ")
                       .arg(c, 2)
                       .arg(m.names[size_t(c)].leftJustified(16, QLatin1Char(' '), true))
                       .arg(m.ShowsValues() ? QString::number(m.values[size_t(c)]) : QStringLiteral("??"), 6);
        while (row.endsWith(QLatin1Char(' ')))
            row.chop(1);
        out << row;
    }
    QString text;
    if (previousLines > 0) text += QStringLiteral("\x1b[%1A").arg(previousLines);
    for (const QString& l : out)
        text += QStringLiteral("\r\x1b[K") + l + QLatin1Char('\n');
    Print(text);
    return int(out.size());
}

// Elsewhere: one line of name=value pairs per refresh.
void PrintLine(const Monitor& m, qint64 us) {
    QString line = SecondsText(us);
    // The last values of a board that fell silent are no news.
    if (m.noConnection) {
        Print(line + QCoreApplication::translate("qhtool", "\tKeine Verbindung\n"));
        return;
    }
    for (int c = 0; c < AnalogCount; ++c)
        line += QStringLiteral("\t%1=%2").arg(
            m.names[size_t(c)], m.haveValues ? QString::number(m.values[size_t(c)]) : QStringLiteral("??"));
    Print(line + QLatin1Char('\n'));
}

double JsonSeconds(qint64 us) {
    return double(us / 1000) / 1000.0; // milliseconds, as the other outputs count them
}

void PrintJson(const QJsonObject& o) {
    Print(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

// With --json: one object per row (its shape is in the README).
void PrintJsonRow(const Monitor& m, const QString& port, qint64 us) {
    QJsonArray channels, display;
    for (int c = 0; c < AnalogCount; ++c)
        channels.append(QJsonObject{
            {QStringLiteral("name"), m.names[size_t(c)]},
            {QStringLiteral("value"), m.ShowsValues() ? QJsonValue(m.values[size_t(c)]) : QJsonValue()}});
    for (const QString& l : m.lines)
        display.append(l);
    PrintJson({{QStringLiteral("time"), JsonSeconds(us)},
               {QStringLiteral("port"), port},
               {QStringLiteral("board"), m.Version().Text()},
               {QStringLiteral("connected"), !m.noConnection && m.State().debugOutActive},
               {QStringLiteral("records"), double(m.dataFrames)},
               {QStringLiteral("display"), display},
               {QStringLiteral("channels"), channels}});
}

enum class Style { Table, Lines, Json, Quiet };

// What a run shows, the same whether the bytes come from the port or a recording.
struct Screen {
    Style style = Style::Lines;
    QString port;
    int shownLines = 0;

    // Texts between the rows; with --json they go to stderr, so stdout stays JSON.
    void Say(const QString& text) const {
        if (style == Style::Quiet) return;
        if (style == Style::Json)
            std::fputs(text.toLocal8Bit().constData(), stderr);
        else
            Out().Write(text);
    }
    void Event(const char* name, const QString& text, const QString& detail, qint64 us) {
        if (style == Style::Quiet) return;
        if (style == Style::Json)
            PrintJson({{QStringLiteral("time"), JsonSeconds(us)},
                       {QStringLiteral("event"), QLatin1String(name)},
                       {QStringLiteral("port"), detail}});
        else
            Out().Write(text);
        shownLines = 0; // the table starts afresh below the event's line
    }
    void Lost(qint64 us) {
        Event("lost",
              QCoreApplication::translate("qhtool", "Verbindung zu %1 verloren, warte auf das Gerät...\n")
                  .arg(port),
              port, us);
    }
    void Back(const QString& device, qint64 us) {
        Event("reconnected",
              QCoreApplication::translate("qhtool", "Verbindung wiederhergestellt: %1\n").arg(device), device,
              us);
    }
    void Started(const Monitor& m) const {
        Say(QCoreApplication::translate("qhtool", "Steer-Board %1 (kompatibel), lese die Kanalnamen...\n")
                .arg(m.Version().Text()));
    }
    void ShowRow(const Monitor& m, qint64 us) {
        switch (style) {
        case Style::Table:
            shownLines = PrintTable(m, port, us, shownLines);
            break;
        case Style::Lines:
            PrintLine(m, us);
            break;
        case Style::Json:
            PrintJsonRow(m, port, us);
            break;
        case Style::Quiet:
            break;
        }
    }
};

struct MonitorOptions {
    QString port, csvPath, recordPath, replayPath;
    bool haveDuration = false;
    double duration = 0;
    double speed = 1;
    bool reconnect = false;
    bool json = false;
};

std::optional<double> PositiveNumber(const QString& text, double min, double max) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < min || v > max) return std::nullopt;
    return v;
}

int RunLive(const MonitorOptions& o, Screen& screen) {
    SerialLink link;
    link.AttachTerminal(false);
    if (!OpenPort(link, o.port)) return Failed;
    screen.port = link.Port();
    CsvOut csv(o.csvPath);
    csv.Say = [&screen](const QString& t) { screen.Say(t); };
    Monitor m(link, csv);
    LineRecorder recorder(link);
    if (!o.recordPath.isEmpty()) {
        QString err;
        if (!recorder.Start(o.recordPath, QStringLiteral("qhtool %1").arg(ProgramVersion), true, &err)) {
            PrintError(err);
            return Failed;
        }
        m.recorder = &recorder;
    }
    QElapsedTimer clock;
    clock.start();
    // The recording's clock when there is one, so that its marks carry the times shown.
    const auto nowUs = [&]() -> qint64 {
        return recorder.Recording() ? recorder.Writer().NowUs() : clock.nsecsElapsed() / 1000;
    };
    qint64 startUs = 0;
    // The debug window's stored inputs, so both send the same.
    m.session.Restore(Settings());
    link.Dispatch().SetDebugReceiver(&m);
    // With --reconnect a vanished board is waited for and polled again, a line for each event.
    link.SetAutoReconnect(o.reconnect);
    if (o.reconnect) {
        QObject::connect(&link, &SerialLink::PortLost, [&](const QString&) {
            m.PortLost();
            screen.Lost(nowUs() - startUs);
        });
        QObject::connect(&link, &SerialLink::Reconnected, [&](const QString& device) {
            m.LinkRestored();
            screen.Back(device, nowUs() - startUs);
        });
    }
    const auto connected = [&] { return link.IsOpen() || link.Reconnecting(); };

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(PollSchedule::TickMs);
    QObject::connect(&timer, &QTimer::timeout, [&m] { m.Tick(); });

    // The close frames go out even after Ctrl-C, so the waits must run once more.
    auto finish = [&](int rc) {
        timer.stop();
        const bool wasTerminating = Terminating();
        SetTerminating(false);
        m.session.SendClosingFrames();
        link.Flush(CloseFlushTimeoutMs);
        SetTerminating(wasTerminating);
        link.Dispatch().SetDebugReceiver(nullptr);
        link.Close();
        if (!csv.Finish(m.Titles())) rc = Failed;
        QString err;
        if (!recorder.Stop(&err)) {
            PrintError(err);
            rc = Failed;
        }
        return rc;
    };
    const auto filesFine = [&] {
        if (recorder.Recording() && !recorder.Writer().FlushIfDue()) {
            PrintError(recorder.Writer().Error());
            recorder.Stop();
            return false;
        }
        return csv.Check();
    };

    timer.start();
    screen.Say(
        QCoreApplication::translate("qhtool", "Verbinde mit dem Steer-Board an %1...\n").arg(screen.port));
    const bool answered = TheClock().WaitUntil([&] { return m.State().versionKnown || !link.IsOpen(); },
                                               MonitorAnswerTimeoutMs);
    if (Terminating()) return finish(Success);
    if (!link.IsOpen()) {
        PrintError(QStringLiteral("the connection to %1 was lost").arg(screen.port));
        return finish(Failed);
    }
    if (!answered) {
        PrintError(QStringLiteral("no answer from a Steer-Board on %1 within %2 s")
                       .arg(screen.port)
                       .arg(MonitorAnswerTimeoutMs / 1000));
        return finish(Failed);
    }
    if (m.incompatible) {
        timer.stop();
        TheCliDialogs().Message(QCoreApplication::translate("qhtool", "WARNUNG"), m.Version().Incompatible(),
                                MsgIcon::Error);
        return finish(Failed);
    }
    startUs = nowUs();
    if (m.recorder) recorder.Writer().AddMark(linerec::Mark::Start, {}, startUs);
    screen.Started(m);

    const qint64 limitUs = o.haveDuration ? qint64(o.duration * 1e6) : -1;
    qint64 nextRefreshUs = 0;
    while (!Terminating() && connected()) {
        const qint64 now = nowUs() - startUs;
        if (limitUs >= 0 && now >= limitUs) break;
        if (m.incompatible) {
            // A board flashed while it was away is checked as at the start.
            timer.stop();
            TheCliDialogs().Message(QCoreApplication::translate("qhtool", "WARNUNG"),
                                    m.Version().Incompatible(), MsgIcon::Error);
            return finish(Failed);
        }
        if (m.namesComplete && !csv.NamesKnown(m.Titles())) return finish(Failed);
        if (now >= nextRefreshUs) {
            if (m.recorder) recorder.Writer().AddMark(linerec::Mark::Row, {}, now + startUs);
            screen.ShowRow(m, now);
            nextRefreshUs = now + MonitorRefreshMs * 1000;
        }
        if (!filesFine()) return finish(Failed);
        qint64 waitUs = nextRefreshUs - now;
        if (limitUs >= 0) waitUs = qMin(waitUs, limitUs - now);
        // Awake often enough to hand the files their rows within a second.
        TheClock().WaitMs(int(qBound<qint64>(1, (waitUs + 999) / 1000, qint64(FileCheckMs))));
    }
    if (!connected() && !Terminating()) {
        PrintError(QStringLiteral("the connection to %1 was lost").arg(screen.port));
        return finish(Failed);
    }
    return finish(Success);
}

// A recording fed through the same receive path, its times as the clock: rows, values
// and times as the live run printed them. Nothing is sent; no port is opened.
int RunReplay(const MonitorOptions& o, Screen& screen) {
    QString err;
    if (!ReadableSource(o.replayPath, std::numeric_limits<qint64>::max(), &err)) {
        PrintError(err);
        return Failed;
    }
    QFile file(o.replayPath);
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("cannot open %1: %2").arg(o.replayPath, file.errorString()));
        return Failed;
    }
    LineRecordReader reader;
    if (!reader.Open(&file, o.replayPath)) {
        PrintError(reader.Message());
        return Failed;
    }
    screen.port = reader.Head().port;

    SerialLink link; // never opened: what the monitor sends goes nowhere
    link.AttachTerminal(false);
    CsvOut csv(o.csvPath);
    csv.Say = [&screen](const QString& t) { screen.Say(t); };
    Monitor m(link, csv);
    m.session.Restore(Settings());
    link.Dispatch().SetDebugReceiver(&m);

    // A recording without the monitor's marks (the debug window's) gets the monitor's
    // own schedule: poll ticks for the watchdog, a row every second of its time.
    const bool marks = reader.Head().monitorMarks;
    bool started = false;
    qint64 startUs = 0;
    qint64 nextTickUs = PollSchedule::TickMs * 1000;
    qint64 nextRowUs = 0;
    const qint64 limitUs = o.haveDuration ? qint64(o.duration * 1e6) : -1;
    bool ended = false; // --duration reached
    QElapsedTimer real;
    real.start();
    int sinceEvents = 0;
    const auto pace = [&](qint64 us) {
        if (o.speed > 0) {
            const qint64 dueMs = qint64(double(us) / 1000.0 / o.speed);
            if (dueMs > real.elapsed()) TheClock().WaitMs(int(qMin<qint64>(dueMs - real.elapsed(), INT_MAX)));
        } else if (++sinceEvents >= ReplayEventsEvery) {
            sinceEvents = 0;
            ProcessMessages();
        }
    };
    const auto start = [&](qint64 us) {
        started = true;
        startUs = us;
        nextRowUs = 0;
        screen.Started(m);
    };
    const auto row = [&](qint64 us) {
        if (limitUs >= 0 && us - startUs >= limitUs) {
            ended = true;
            return;
        }
        screen.ShowRow(m, us - startUs);
    };
    // The monitor's own moments up to us, for a recording that lacks them.
    const auto schedule = [&](qint64 us) {
        while (!marks && !ended && !Terminating()) {
            const qint64 rowAt = started ? startUs + nextRowUs : std::numeric_limits<qint64>::max();
            const qint64 next = qMin(nextTickUs, rowAt);
            if (next > us) break;
            pace(next);
            if (next == rowAt) {
                row(rowAt);
                nextRowUs += MonitorRefreshMs * 1000;
            } else {
                m.Tick();
                nextTickUs += PollSchedule::TickMs * 1000;
            }
        }
    };

    screen.Say(
        QCoreApplication::translate("qhtool", "Verbinde mit dem Steer-Board an %1...\n").arg(screen.port));
    int rc = Success;
    linerec::Record r;
    LineRecordReader::Status status = LineRecordReader::Status::End;
    while (!Terminating() && !ended) {
        status = reader.Next(r);
        if (status != LineRecordReader::Status::Record) break;
        schedule(r.timeUs);
        if (ended || Terminating()) break;
        pace(r.timeUs);
        if (r.kind == linerec::Kind::Received) {
            link.Inject(r.bytes);
        } else if (r.kind == linerec::Kind::Mark && marks) {
            switch (r.mark) {
            case linerec::Mark::Start:
                start(r.timeUs);
                break;
            case linerec::Mark::Row:
                row(r.timeUs);
                break;
            case linerec::Mark::Watchdog:
                m.Watchdog();
                break;
            case linerec::Mark::PortLost:
                m.PortLost();
                screen.Lost(r.timeUs - startUs);
                break;
            case linerec::Mark::Reconnected:
                m.LinkRestored();
                screen.Back(QString::fromUtf8(r.bytes), r.timeUs - startUs);
                break;
            case linerec::Mark::BoardVersion:
                break;
            }
        }
        if (m.incompatible) {
            TheCliDialogs().Message(QCoreApplication::translate("qhtool", "WARNUNG"),
                                    m.Version().Incompatible(), MsgIcon::Error);
            rc = Failed;
            break;
        }
        if (!marks && !started && m.State().versionKnown) start(r.timeUs);
        if (m.namesComplete && !csv.NamesKnown(m.Titles())) {
            rc = Failed;
            break;
        }
        if (!csv.Check()) {
            rc = Failed;
            break;
        }
    }
    if (rc == Success && status != LineRecordReader::Status::Record &&
        status != LineRecordReader::Status::End) {
        PrintError(reader.Message());
        if (status == LineRecordReader::Status::Damaged) rc = Failed;
    }
    link.Dispatch().SetDebugReceiver(nullptr);
    if (!csv.Finish(m.Titles())) rc = Failed;
    return rc;
}

int RunMonitor(const QStringList& args) {
    Options opts(args);
    MonitorOptions o;
    QString durationText, speedText;
    const bool havePort = opts.Value(QStringLiteral("--port"), o.port);
    o.haveDuration = opts.Value(QStringLiteral("--duration"), durationText);
    opts.Value(QStringLiteral("--csv"), o.csvPath);
    opts.Value(QStringLiteral("--record"), o.recordPath);
    const bool replay = opts.Value(QStringLiteral("--replay"), o.replayPath);
    const bool haveSpeed = opts.Value(QStringLiteral("--speed"), speedText);
    o.reconnect = opts.Flag(QStringLiteral("--reconnect"));
    o.json = opts.Flag(QStringLiteral("--json"));
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;
    if (replay) {
        if (o.replayPath.isEmpty() || havePort || o.reconnect || !o.recordPath.isEmpty()) {
            PrintError(QStringLiteral("monitor --replay FILE takes no --port, --reconnect or --record"));
            return Usage;
        }
    } else if (!havePort || o.port.isEmpty()) {
        PrintError(QStringLiteral("monitor needs --port DEV or --replay FILE"));
        return Usage;
    }
    if (o.haveDuration) {
        const auto d = PositiveNumber(durationText, 0, 24 * 3600.0 * 365);
        if (!d || *d <= 0) {
            PrintError(QStringLiteral("--duration takes a number of seconds greater than 0"));
            return Usage;
        }
        o.duration = *d;
    }
    if (haveSpeed) {
        const auto v = PositiveNumber(speedText, 0, MaxReplaySpeed);
        if (!replay || !v) {
            PrintError(QStringLiteral("--speed X (0 to %1, 0: as fast as possible) goes with --replay")
                           .arg(MaxReplaySpeed));
            return Usage;
        }
        o.speed = *v;
    }
    Screen screen;
    screen.style = o.json ? Style::Json : Out().IsTerminal() ? Style::Table : Style::Lines;
    return replay ? RunReplay(o, screen) : RunLive(o, screen);
}

} // namespace

int ReplayToCsv(const QString& replayPath, const QString& csvPath) {
    MonitorOptions o;
    o.replayPath = replayPath;
    o.csvPath = csvPath;
    o.speed = 0;
    Screen screen;
    screen.style = Style::Quiet;
    return RunReplay(o, screen);
}

namespace {

const Command monitor(
    "monitor",
    QT_TRANSLATE_NOOP(
        "qhtool",
        "monitor --port GERÄT [--duration S] [--csv DATEI] [--record DATEI] [--reconnect] [--json]\n"
        "       qhtool monitor --replay DATEI [--speed X] [--duration S] [--csv DATEI] [--json]"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "fragt ein Steer-Board ab wie das Debug-Fenster und gibt seine 32 Kanäle mit ihren Namen aus; "
        "endet nach S Sekunden oder mit Strg-C; --csv zeichnet jeden Datenrahmen im CSV-Format des Scopes "
        "auf; --record hält jedes Byte der Leitung mit seiner Zeit fest; --replay gibt eine Aufzeichnung "
        "so aus, wie der Live-Lauf sie ausgab, in ihrem Tempo mal X (0: so schnell wie möglich), und "
        "sendet nichts; --reconnect wartet auf ein verschwundenes Board und fragt es wieder ab; --json "
        "gibt je Zeile ein JSON-Objekt aus"),
    RunMonitor, true);

} // namespace
} // namespace qh::cli
