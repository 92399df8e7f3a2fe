// bench_soak [--minutes N] [--monitor-seconds S] [--paints] [--main-hidden] [--measure]: first qhtool
// monitor at its default intervals for S seconds (default 60, 0 skips it) against a
// simulated board of its own; then the simulated Steer-Board streaming at its full rate
// over the throttled line, the debug window polling at its fastest intervals and the
// terminal beneath it showing everything, for a minute without the scope recording and
// N minutes (default 30) with it. --main-hidden leaves the main window with its terminal
// hidden, as while the debug window opened at start-up is open. --measure shows the page
// "Messen" with the tracker and marker A in view while recording. Prints the CPU shares,
// the main thread's wakes a second, the memory growth beyond what the recorded samples
// need, and every error seen.
// --paints also counts, while recording, the paint events each widget receives and the
// timers and port notifications that wake the main thread, to show what a sample makes
// the windows redraw and what keeps the thread from sleeping.
#include "app/MainWindow.h"
#include "app/TerminalWidget.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "bench/faults/BenchSupport.h"
#include "debug/DebugWindow.h"
#include "debug/ScopeCursors.h"
#include "debug/ScopeView.h"
#include "link/FrameCodec.h"
#include "link/PacketCollector.h"
#include "sim/SimBoard.h"
#include "tests/common/ProgramUnderTest.h"

#include <QApplication>
#include <QHash>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace qh;
using namespace qh::bench;

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;
constexpr int WarmUpMs = 10000; // start-up, names fetched, caches filled
constexpr int NotRecordingMs = 60000;
constexpr int RecordingWarmUpMs = 5000;
constexpr int ReportEveryMs = 60000;
constexpr int FastestIntervalMs = 50;
// A recorded sample: one point (x, y as two doubles) in each of the 32 series.
constexpr double BytesPerSample = ScopeView::AnalogCount * 2 * sizeof(double);
// qhtool monitor's CPU share of one core over its whole run (start-up included), or
// a negative number when it could not run.
double MonitorCpuShare(double seconds) {
    sim::SimHost host;
    QString error;
    if (!host.Start(&error)) {
        std::printf("soak: the simulated board for qhtool monitor cannot start: %s\n", qPrintable(error));
        return -1;
    }
    QTemporaryDir dir; // default settings: the default intervals
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const double cpu0 = ChildrenCpuMs();
    const qint64 wall0 = WallMs();
    p.start(QStringLiteral(QH_QHTOOL_PATH),
            {QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
             QStringLiteral("monitor"), QStringLiteral("--port"), host.DevicePath(),
             QStringLiteral("--duration"), QString::number(seconds)});
    const bool finished = p.waitForFinished(int(seconds * 1000) + 30000);
    const qint64 wall = WallMs() - wall0;
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::printf("soak: qhtool monitor failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return (ChildrenCpuMs() - cpu0) / double(qMax<qint64>(1, wall));
}

// An object's name for the census: its object name, or its class, with its parent's.
QString CensusName(const QObject* o) {
    const auto one = [](const QObject* x) {
        return x->objectName().isEmpty() ? QString::fromLatin1(x->metaObject()->className())
                                         : x->objectName();
    };
    return o->parent() ? one(o) + QStringLiteral(" in ") + one(o->parent()) : one(o);
}

// Counts the paint events of every widget, and the timers and port notifications that
// wake the event loop, by receiver.
class EventCensus : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paintCounts[CensusName(watched)];
        else if (e->type() == QEvent::Timer || e->type() == QEvent::SockAct)
            ++wakeCounts[(e->type() == QEvent::Timer ? QStringLiteral("timer: ") : QStringLiteral("port: ")) +
                         CensusName(watched)];
        return false;
    }
    void Print(double seconds) const {
        PrintCounts("paint events per second while recording", paintCounts, seconds);
        PrintCounts("timer and port events per second while recording", wakeCounts, seconds);
    }
    static void PrintCounts(const char* title, const QHash<QString, qint64>& counts, double seconds) {
        std::vector<std::pair<qint64, QString>> byCount;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            byCount.emplace_back(it.value(), it.key());
        std::sort(byCount.rbegin(), byCount.rend());
        std::printf("  %s:\n", title);
        for (const auto& [n, name] : byCount)
            std::printf("    %8.1f  %s\n", n / seconds, qPrintable(name));
    }
    QHash<QString, qint64> paintCounts, wakeCounts;
};

} // namespace

int main(int argc, char** argv) {
    double minutes = 30, monitorSeconds = 60;
    bool paints = false, mainHidden = false, measure = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--minutes") && i + 1 < argc)
            minutes = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--monitor-seconds") && i + 1 < argc)
            monitorSeconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--paints"))
            paints = true;
        else if (!std::strcmp(argv[i], "--main-hidden"))
            mainHidden = true;
        else if (!std::strcmp(argv[i], "--measure"))
            measure = true;
        else {
            std::printf("usage: bench_soak [--minutes N] [--monitor-seconds S] [--paints] [--main-hidden] "
                        "[--measure]\n");
            return 2;
        }
    }
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;

    if (monitorSeconds > 0) {
        const double share = MonitorCpuShare(monitorSeconds);
        if (share < 0) return 1;
        std::printf("qhtool monitor, default intervals, %.0f s: %.2f %% of one core (goal <= 1.5 %%)\n",
                    monitorSeconds, 100 * share);
    }

    sim::SimHost host; // throttled to 57600 baud: the board's real rate
    QString error;
    if (!host.Start(&error)) {
        std::printf("soak: the simulated board cannot start: %s\n", qPrintable(error));
        return 1;
    }
    Settings().SetString(QStringLiteral("Setup"), QStringLiteral("ComPort1_Port"), host.DevicePath());
    // The board's full rate: the shortest data and display intervals the window offers.
    Settings().SetInt(QStringLiteral("Debug"), QStringLiteral("REDebugIntervall_Value"), FastestIntervalMs);
    Settings().SetInt(QStringLiteral("Debug"), QStringLiteral("RERemoteDisplayIntervall_Value"),
                      FastestIntervalMs);
    program = std::make_unique<qh::test::ProgramUnderTest>();
    program->main->RestoreSettings();
    SerialLink& link = program->Link();

    // Every frame the tool receives, watched beside the terminal.
    std::map<char, quint64> frames;
    quint64 badPackets = 0, bytes = 0, losses = 0;
    PacketCollector watch([&](QByteArrayView p) {
        if (!CheckFrame(p))
            ++badPackets;
        else if (p.size() > 1)
            ++frames[p[1]];
    });
    TerminalWidget* const terminal = program->main->findChild<TerminalWidget*>(QStringLiteral("terminal"));
    link.SetTerminalSink([&](QByteArrayView b) {
        bytes += quint64(b.size());
        terminal->Feed(b);
        watch.Feed(b);
    });
    QStringList errors;
    QObject::connect(&link, &SerialLink::PortLost, [&](const QString& t) {
        ++losses;
        errors << t.trimmed();
    });
    if (!link.Open(&error)) {
        std::printf("soak: cannot open %s: %s\n", qPrintable(host.DevicePath()), qPrintable(error));
        return 1;
    }

    // The program as a user starts it: the main window's first show opens the debug
    // window modally; the soak runs inside that window's event loop, then closes it.
    int rc = 0;
    QTimer opened;
    opened.setInterval(10);
    QObject::connect(&opened, &QTimer::timeout, [&] {
        if (!program->debug->isVisible()) return;
        opened.stop();
        // As after the main window's "Debug..." button: the terminal beneath shows the stream.
        if (!mainHidden) program->main->show();
        ScopeView* scope = program->debug->findChild<ScopeView*>();
        if (!program->debug->findChild<QTimer*>(QStringLiteral("pollTimer"))->isActive())
            errors << QStringLiteral("the debug window does not poll");
        TheClock().WaitMs(WarmUpMs);
        const double idleCpu0 = ThreadCpuMs();
        const long idleSleeps0 = ThreadSleeps();
        const qint64 idleWall0 = WallMs();
        TheClock().WaitMs(NotRecordingMs);
        const double idleSeconds = double(qMax<qint64>(1, WallMs() - idleWall0)) / 1000;
        const double idleShare = (ThreadCpuMs() - idleCpu0) / (1000 * idleSeconds);
        const double idleWakes = double(ThreadSleeps() - idleSleeps0) / idleSeconds;
        std::printf("soak: main window %s\n",
                    mainHidden ? "hidden (as at start-up)" : "shown, its terminal beneath");
        std::printf("soak: main thread CPU, the scope not recording: %.2f %% of one core\n", 100 * idleShare);
        if (scope) scope->StartRecording();
        TheClock().WaitMs(RecordingWarmUpMs);
        if (measure && scope) {
            // The measuring page in front, the tracker and the markers in the view.
            auto* pages = program->debug->findChild<QTabWidget*>(QStringLiteral("pages"));
            pages->setCurrentWidget(program->debug->findChild<QWidget*>(QStringLiteral("statisticsPanel")));
            const double now = scope->SampleCounter();
            scope->Cursors()->SetTracker(now - 20);
            scope->Cursors()->SetMarkerA(now - 60);
            std::printf(
                "soak: the page Messen shown, tracker and marker A set (the table follows the view)\n");
        }
        auto samples = [&] { return scope ? qint64(scope->SampleCounter()) : 0; };

        EventCensus census;
        if (paints) app.installEventFilter(&census);
        const long rss0 = RssKiB();
        const qint64 samples0 = samples();
        const double cpu0 = ThreadCpuMs(), proc0 = ProcessCpuMs();
        const long sleeps0 = ThreadSleeps();
        const qint64 wall0 = WallMs();
        const quint64 d0 = frames['D'];
        const qint64 totalMs = qint64(minutes * 60000);
        std::printf("soak: %.1f minutes; the debug window polls; scope %s\n", minutes,
                    scope ? (scope->Recording() ? "recording" : "NOT recording") : "not found");
        std::printf("%8s %10s %10s %12s %10s %10s %8s\n", "minute", "main CPU", "RSS KiB", "samples",
                    "D frames", "bytes", "errors");
        std::fflush(stdout);
        qint64 nextReport = wall0 + ReportEveryMs;
        while (WallMs() - wall0 < totalMs) {
            TheClock().WaitMs(1000);
            if (WallMs() >= nextReport || WallMs() - wall0 >= totalMs) {
                nextReport += ReportEveryMs;
                const double share = (ThreadCpuMs() - cpu0) / double(qMax<qint64>(1, WallMs() - wall0));
                std::printf("%8.1f %9.1f%% %10ld %12lld %10llu %10llu %8lld\n", (WallMs() - wall0) / 60000.0,
                            100 * share, RssKiB(), qlonglong(samples() - samples0),
                            qulonglong(frames['D'] - d0), qulonglong(bytes),
                            qlonglong(errors.size() + dialogs.shown.size() + qsizetype(badPackets)));
                std::fflush(stdout);
            }
        }
        const qint64 wall = WallMs() - wall0;
        if (paints) app.removeEventFilter(&census);
        const double share = (ThreadCpuMs() - cpu0) / double(wall);
        const double wakes = double(ThreadSleeps() - sleeps0) * 1000 / double(wall);
        const double procShare = (ProcessCpuMs() - proc0) / double(wall);
        const long rssGrowth = RssKiB() - rss0;
        const qint64 recorded = samples() - samples0;
        const double expectedKiB = recorded * BytesPerSample / 1024.0;

        std::printf("\nsoak over %.1f minutes\n", wall / 60000.0);
        std::printf("  main thread CPU          %.2f %% of one core recording (goal <= 2.5 %%), %.2f %% not "
                    "recording; whole process %.1f %%\n",
                    100 * share, 100 * idleShare, 100 * procShare);
        std::printf("  main thread wakes        %.0f per second recording, %.0f not recording\n", wakes,
                    idleWakes);
        std::printf("  D frames                 %llu (%.1f per second)\n", qulonglong(frames['D'] - d0),
                    (frames['D'] - d0) * 1000.0 / double(wall));
        std::printf("  frames by letter        ");
        for (const auto& [letter, n] : frames)
            std::printf(" %c:%llu", letter, qulonglong(n));
        std::printf("\n  samples recorded         %lld (%.0f KiB at %.0f bytes each)\n", qlonglong(recorded),
                    expectedKiB, BytesPerSample);
        std::printf("  RSS growth               %ld KiB; beyond the samples %.0f KiB (%.1f KiB per minute)\n",
                    rssGrowth, rssGrowth - expectedKiB, (rssGrowth - expectedKiB) / (wall / 60000.0));
        std::printf("  packets failing the check %llu, port losses %llu, message boxes %lld\n",
                    qulonglong(badPackets), qulonglong(losses), qlonglong(dialogs.shown.size()));
        if (paints) census.Print(wall / 1000.0);
        for (const QString& e : errors)
            std::printf("    %s\n", qPrintable(e));
        for (const QString& s : dialogs.Texts())
            std::printf("    %s\n", qPrintable(s));
        rc = (badPackets || losses || !dialogs.shown.empty()) ? 1 : 0;
        program->main->RequestClose();
        program->debug->reject();
    });
    opened.start();
    program->main->Start();
    program.reset();
    return rc;
}
