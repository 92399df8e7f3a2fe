#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "cli/Cli.h"
#include "cli/MonitorCsv.h"
#include "cli/MonitorReplay.h"
#include "cli/MonitorScreen.h"
#include "debug/BoardModel.h"
#include "debug/ChannelModel.h"
#include "debug/DebugSession.h"
#include "debug/ScopeCsv.h"
#include "link/LinePlayer.h"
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
constexpr int AnalogCount = channels::AnalogCount;
constexpr double MaxReplaySpeed = 1000;
// Slower than this a replay's times leave what a clock counts (a year's recording at
// 1e-300 would be due in 1e300 ms).
constexpr double MinReplaySpeed = 0.001;
// Longest single wait of the live loop, so flushing, write errors and an incompatible board get
// their turn about five times a second.
constexpr int FileCheckMs = 200;
// A replay as fast as it can still lets a Ctrl-C through this often.
constexpr int ReplayEventsEvery = 4096;

using namespace monitor;
// The board side of the debug window without widgets: the same board model, fed and
// polled as the window feeds and polls it, printed and recorded instead of drawn.
class Monitor {
public:
    explicit Monitor(SerialLink& l, CsvOut& c)
        : link(l), csv(c), model([this](const OutFrame& f) { Send(f); }) {
        QObject::connect(&model, &BoardModel::DataReceived, [this](const BoardModel::Values& values) {
            Row row{};
            for (size_t ch = 0; ch < row.size(); ++ch)
                row[ch] = values[ch];
            csv.Add(row);
        });
        QObject::connect(&model, &BoardModel::WatchdogRanOut, [this] {
            if (recorder) recorder->Writer().AddMark(linerec::Mark::Watchdog);
        });
        QObject::connect(&model, &BoardModel::VersionReceived, [this](bool) {
            if (recorder) recorder->NoteBoardVersion(Version().Text());
        });
    }

    SerialLink& link;
    CsvOut& csv;
    BoardModel model;
    DebugSession& session = model.session;
    LineRecorder* recorder = nullptr;

    QStringList Titles() const { return model.Titles(); }
    void Send(const OutFrame& f) {
        link.SendFrame(f.letter, f.address, f.length, std::span<const uint8_t>(f.payload));
    }
    void Tick() { model.PollOnce(); }
    // Another board may be on the line now: the rows so far keep the names they had.
    void LinkRestored() {
        csv.NamesUnknown(Titles());
        model.LinkRestored();
    }
    const channels::Version& Version() const { return model.BoardVersion(); }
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
    link.Dispatch().SetDebugReceiver(&m.model);
    // With --reconnect a vanished board is waited for and polled again, a line for each event.
    link.SetAutoReconnect(o.reconnect);
    if (o.reconnect) {
        QObject::connect(&link, &SerialLink::PortLost, [&](const QString&) {
            m.model.PortLost();
            screen.Lost(nowUs() - startUs);
        });
        QObject::connect(&link, &SerialLink::Reconnected, [&](const QString& device) {
            m.LinkRestored();
            screen.Back(device, nowUs() - startUs);
        });
    }
    const auto connected = [&] { return link.IsOpen() || link.Reconnecting(); };

    m.model.SetPollSource(&link);
    QTimer& timer = *m.model.PollTimer();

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
    screen.Say(QCoreApplication::translate("qhtool", "Verbinde mit dem Steer-Board an %1...\n")
                   .arg(Printable(screen.port)));
    const bool answered = TheClock().WaitUntil([&] { return m.model.VersionKnown() || !link.IsOpen(); },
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
    if (m.model.Incompatible()) {
        timer.stop();
        TheCliDialogs().Message(QCoreApplication::translate("qhtool", "WARNUNG"), m.Version().Incompatible(),
                                MsgIcon::Error);
        return finish(Failed);
    }
    startUs = nowUs();
    if (m.recorder) recorder.Writer().AddMark(linerec::Mark::Start, {}, startUs);
    screen.Started(m.model);

    const qint64 limitUs = o.haveDuration ? qint64(o.duration * 1e6) : -1;
    qint64 nextRefreshUs = 0;
    while (!Terminating() && connected()) {
        const qint64 now = nowUs() - startUs;
        if (limitUs >= 0 && now >= limitUs) break;
        if (m.model.Incompatible()) {
            // A board flashed while it was away is checked as at the start.
            timer.stop();
            TheCliDialogs().Message(QCoreApplication::translate("qhtool", "WARNUNG"),
                                    m.Version().Incompatible(), MsgIcon::Error);
            return finish(Failed);
        }
        if (m.model.NamesComplete() && !csv.NamesKnown(m.Titles())) return finish(Failed);
        if (now >= nextRefreshUs) {
            if (m.recorder) recorder.Writer().AddMark(linerec::Mark::Row, {}, now + startUs);
            screen.ShowRow(m.model, now);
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
    SerialLink link; // never opened: what the monitor sends goes nowhere
    link.AttachTerminal(false);
    // The debug window's player, with the recording's clock: the monitor paces each
    // record itself and acts on its marks.
    LinePlayer player(link);
    QString err;
    if (!player.Open(o.replayPath, &err)) {
        PrintError(err);
        return Failed;
    }
    screen.port = player.Head().port;
    CsvOut csv(o.csvPath);
    csv.Say = [&screen](const QString& t) { screen.Say(t); };
    Monitor m(link, csv);
    m.session.Restore(Settings());
    link.Dispatch().SetDebugReceiver(&m.model);

    // A recording without the monitor's marks (the debug window's) gets the monitor's
    // own schedule: poll ticks for the watchdog, a row every second of its time.
    const bool marks = player.Head().monitorMarks;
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
        screen.Started(m.model);
    };
    const auto row = [&](qint64 us) {
        if (limitUs >= 0 && us - startUs >= limitUs) {
            ended = true;
            return;
        }
        screen.ShowRow(m.model, us - startUs);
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
    const auto mark = [&](const linerec::Record& r) {
        switch (r.mark) {
        case linerec::Mark::Start:
            start(r.timeUs);
            break;
        case linerec::Mark::Row:
            row(r.timeUs);
            break;
        case linerec::Mark::Watchdog:
            m.model.FellSilent();
            break;
        case linerec::Mark::PortLost:
            m.model.PortLost();
            screen.Lost(r.timeUs - startUs);
            break;
        case linerec::Mark::Reconnected:
            m.LinkRestored();
            screen.Back(QString::fromUtf8(r.bytes), r.timeUs - startUs);
            break;
        case linerec::Mark::BoardVersion:
            break;
        }
    };

    screen.Say(QCoreApplication::translate("qhtool", "Verbinde mit dem Steer-Board an %1...\n")
                   .arg(Printable(screen.port)));
    int rc = Success;
    // What the record before did to the model, checked before the next is paced.
    const auto fine = [&](qint64 us) {
        if (m.model.Incompatible()) {
            TheCliDialogs().Message(QCoreApplication::translate("qhtool", "WARNUNG"),
                                    m.Version().Incompatible(), MsgIcon::Error);
            rc = Failed;
            return false;
        }
        if (!marks && !started && m.model.VersionKnown()) start(us);
        if ((m.model.NamesComplete() && !csv.NamesKnown(m.Titles())) || !csv.Check()) {
            rc = Failed;
            return false;
        }
        return true;
    };
    bool first = true;
    const LineRecordReader::Status status = player.PlayEach([&](const linerec::Record& r) {
        if (!first && !fine(r.timeUs)) return false;
        first = false;
        if (Terminating() || ended) return false;
        schedule(r.timeUs);
        if (ended || Terminating()) return false;
        // A long pause in the recording ends at --duration, not when the next record comes.
        if (started && limitUs >= 0 && r.timeUs - startUs >= limitUs) {
            pace(startUs + limitUs);
            ended = true;
            return false;
        }
        pace(r.timeUs);
        if (r.kind == linerec::Kind::Mark && marks) mark(r);
        return true;
    });
    if (status != LineRecordReader::Status::Record && rc == Success) fine(player.PositionUs());
    if (rc == Success && status != LineRecordReader::Status::Record &&
        status != LineRecordReader::Status::End) {
        PrintError(player.StopMessage());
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
    if (!OutputsApart(
            {{QStringLiteral("--replay"), o.replayPath}, {QStringLiteral("--port"), PortPath(o.port)}},
            {{QStringLiteral("--csv"), o.csvPath}, {QStringLiteral("--record"), o.recordPath}}))
        return Usage;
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
        if (!replay || !v || (*v != 0 && *v < MinReplaySpeed)) {
            PrintError(QStringLiteral("--speed X (0, or %1 to %2; 0: as fast as possible) goes with --replay")
                           .arg(MinReplaySpeed)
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
    RunMonitor);

} // namespace
} // namespace qh::cli
