#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "cli/Cli.h"
#include "debug/ChannelModel.h"
#include "debug/DebugSession.h"
#include "debug/ScopeCsv.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <vector>

namespace qh::cli {
namespace {

constexpr int MonitorAnswerTimeoutMs = 5000; // the board must report a compatible version within this
constexpr int MonitorRefreshMs = 1000;
constexpr int CloseFlushTimeoutMs = 1000;
constexpr size_t MaxRowsBeforeNames = 100000; // 'D' frames kept until the names are in
constexpr int AnalogCount = channels::AnalogCount;

// The board side of the debug window without widgets: the same poll schedule,
// the same frames, the channel names and values for printing and recording.
class Monitor : public DebugReceiver {
public:
    explicit Monitor(SerialLink& l) : link(l), session([this](const OutFrame& f) { Send(f); }) {
        for (int c = 0; c < AnalogCount; ++c)
            names[size_t(c)] = channels::DefaultTitle(c);
        lines = channels::StartLines();
    }

    SerialLink& link;
    DebugSession session;
    std::array<QString, AnalogCount> names;
    std::array<int16_t, AnalogCount> values{};
    std::array<QString, 4> lines;
    bool incompatible = false;
    bool namesComplete = false;
    bool haveValues = false;
    bool noConnection = false; // the watchdog ran out; cleared by the next data frame
    quint64 dataFrames = 0;
    CsvWriter* csv = nullptr;
    std::vector<std::array<double, AnalogCount>> pendingRows;
    bool rowsDropped = false;
    bool csvOpen = false;

    void Send(const OutFrame& f) {
        link.SendFrame(f.letter, f.address, f.length, std::span<const uint8_t>(f.payload));
    }
    void Tick() {
        if (session.Tick(session.StoredInputs())) {
            session.NoConnection();
            lines = channels::NoConnectionLines();
            noConnection = true;
        }
    }

    void ReceiveDebugData(const Payload& p) override {
        values = channels::DebugValues(p);
        haveValues = true;
        noConnection = false;
        ++dataFrames;
        std::array<double, AnalogCount> row{};
        for (size_t c = 0; c < row.size(); ++c)
            row[c] = values[c];
        if (csv && csvOpen)
            csv->AddRow(row);
        else if (csv && pendingRows.size() < MaxRowsBeforeNames)
            pendingRows.push_back(row);
        else if (csv)
            rowsDropped = true;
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
    }
    void ResetNoDataTicks() override { session.ResetNoDataTicks(); }
    const channels::Version& Version() const { return session.BoardVersion(); }
    const PollState& State() const { return session.poll.state; }
};

void Print(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// On a terminal: one table, redrawn in place.
int PrintTable(const Monitor& m, const QString& port, double seconds, int previousLines) {
    QStringList out;
    out << QCoreApplication::translate("qhtool", "Steer-Board %1 an %2   %3 s   %4 Datensätze%5")
               .arg(m.Version().Text(), port)
               .arg(seconds, 0, 'f', 1)
               .arg(m.dataFrames)
               .arg(m.State().debugOutActive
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
                       .arg(m.haveValues ? QString::number(m.values[size_t(c)]) : QStringLiteral("??"), 6);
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
void PrintLine(const Monitor& m, double seconds) {
    QString line = QString::number(seconds, 'f', 1);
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

int RunMonitor(const QStringList& args) {
    Options opts(args);
    QString port, durationText, csvPath;
    const bool havePort = opts.Value(QStringLiteral("--port"), port);
    const bool haveDuration = opts.Value(QStringLiteral("--duration"), durationText);
    opts.Value(QStringLiteral("--csv"), csvPath);
    const bool reconnect = opts.Flag(QStringLiteral("--reconnect"));
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;
    if (!havePort || port.isEmpty()) {
        PrintError(QStringLiteral("monitor needs --port DEV"));
        return Usage;
    }
    double duration = 0;
    if (haveDuration) {
        bool ok = false;
        duration = durationText.toDouble(&ok);
        if (!ok || !std::isfinite(duration) || duration <= 0 || duration > 24 * 3600.0 * 365) {
            PrintError(QStringLiteral("--duration takes a number of seconds greater than 0"));
            return Usage;
        }
    }

    SerialLink link;
    link.AttachTerminal(false);
    if (!OpenPort(link, port)) return Failed;
    Monitor m(link);
    // The debug window's stored inputs, so both send the same.
    m.session.Restore(Settings());
    link.Dispatch().SetDebugReceiver(&m);
    // With --reconnect a vanished board is waited for and polled again, a line for each event.
    link.SetAutoReconnect(reconnect);
    bool eventPrinted = false;
    if (reconnect) {
        QObject::connect(&link, &SerialLink::PortLost, [&](const QString&) {
            Out().Write(
                QCoreApplication::translate("qhtool", "Verbindung zu %1 verloren, warte auf das Gerät...\n")
                    .arg(port));
            eventPrinted = true;
        });
        QObject::connect(&link, &SerialLink::Reconnected, [&](const QString& device) {
            Out().Write(
                QCoreApplication::translate("qhtool", "Verbindung wiederhergestellt: %1\n").arg(device));
            m.session.LinkRestored();
            eventPrinted = true;
        });
    }
    const auto connected = [&] { return link.IsOpen() || link.Reconnecting(); };

    CsvWriter csv;
    if (!csvPath.isEmpty()) m.csv = &csv;
    auto openCsv = [&]() -> bool {
        if (!m.csv || m.csvOpen) return true;
        QStringList titles;
        for (const QString& n : m.names)
            titles << n;
        QString err;
        if (!csv.Open(csvPath, titles, QLatin1Char('.'), &err)) {
            PrintError(QStringLiteral("cannot write %1: %2").arg(csvPath, err));
            return false;
        }
        m.csvOpen = true;
        for (const auto& row : m.pendingRows)
            csv.AddRow(row);
        m.pendingRows.clear();
        return true;
    };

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
        if (m.csvOpen || (m.csv && openCsv())) {
            QString err;
            if (!csv.Close(&err)) {
                PrintError(QStringLiteral("cannot write %1: %2").arg(csvPath, err));
                rc = Failed;
            } else {
                Out().Write(QCoreApplication::translate("qhtool", "%1 Datensätze in %2 geschrieben.\n")
                                .arg(csv.Rows())
                                .arg(csvPath));
            }
            if (m.rowsDropped)
                PrintError(
                    QStringLiteral("the board never sent all names; only the first %1 records were kept")
                        .arg(MaxRowsBeforeNames));
        }
        return rc;
    };

    timer.start();
    Out().Write(QCoreApplication::translate("qhtool", "Verbinde mit dem Steer-Board an %1...\n").arg(port));
    const bool answered = TheClock().WaitUntil([&] { return m.State().versionKnown || !link.IsOpen(); },
                                               MonitorAnswerTimeoutMs);
    if (Terminating()) return finish(Success);
    if (!link.IsOpen()) {
        PrintError(QStringLiteral("the connection to %1 was lost").arg(port));
        return finish(Failed);
    }
    if (!answered) {
        PrintError(QStringLiteral("no answer from a Steer-Board on %1 within %2 s")
                       .arg(port)
                       .arg(MonitorAnswerTimeoutMs / 1000));
        return finish(Failed);
    }
    if (m.incompatible) {
        timer.stop();
        TheCliDialogs().Message(QCoreApplication::translate("qhtool", "WARNUNG"), m.Version().Incompatible(),
                                MsgIcon::Error);
        return finish(Failed);
    }
    Out().Write(QCoreApplication::translate("qhtool", "Steer-Board %1 (kompatibel), lese die Kanalnamen...\n")
                    .arg(m.Version().Text()));

    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = haveDuration ? qint64(duration * 1000.0) : -1;
    const bool tty = Out().IsTerminal();
    int shownLines = 0;
    qint64 nextRefresh = 0;
    while (!Terminating() && connected()) {
        const qint64 now = clock.elapsed();
        if (limitMs >= 0 && now >= limitMs) break;
        if (m.incompatible) {
            // A board flashed while it was away is checked as at the start.
            timer.stop();
            TheCliDialogs().Message(QCoreApplication::translate("qhtool", "WARNUNG"),
                                    m.Version().Incompatible(), MsgIcon::Error);
            return finish(Failed);
        }
        if (eventPrinted) {
            shownLines = 0; // the table starts afresh below the event's line
            eventPrinted = false;
        }
        if (m.namesComplete && !openCsv()) return finish(Failed);
        if (now >= nextRefresh) {
            if (tty)
                shownLines = PrintTable(m, port, now / 1000.0, shownLines);
            else
                PrintLine(m, now / 1000.0);
            nextRefresh = now + MonitorRefreshMs;
        }
        qint64 wait = nextRefresh - now;
        if (limitMs >= 0) wait = qMin(wait, limitMs - now);
        TheClock().WaitMs(int(qMax<qint64>(1, wait)));
    }
    if (!connected() && !Terminating()) {
        PrintError(QStringLiteral("the connection to %1 was lost").arg(port));
        return finish(Failed);
    }
    return finish(Success);
}

const Command
    monitor("monitor", "monitor --port DEV [--duration S] [--csv FILE] [--reconnect]",
            "poll a Steer-Board as the debug window does and print its 32 channels with their names; "
            "ends after S seconds or on Ctrl-C; --csv records every data frame in the scope's CSV format; "
            "--reconnect waits for a board that vanished and polls it again",
            RunMonitor, true);

} // namespace
} // namespace qh::cli
