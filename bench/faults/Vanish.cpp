// The serial device vanishing and coming back while the debug window polls: every
// loss must be reported, the program must neither crash nor spin while the device
// is gone, and once the port is reopened the board must answer again.
#include "app/MainWindow.h"
#include "app/TerminalWidget.h"
#include "base/Wait.h"
#include "bench/faults/BenchSupport.h"
#include "debug/DebugWindow.h"
#include "link/FrameCodec.h"
#include "link/PacketCollector.h"
#include "sim/SimBoard.h"
#include "tests/common/ProgramUnderTest.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace qh::bench {

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;
constexpr int SyncLimitMs = 3000;      // the board answers a poll within a few polls
constexpr int LossLimitMs = 2000;      // the port reports the vanished device
constexpr int ConnectedMs = 300;       // normal traffic before the device goes
constexpr int GoneMs = 300;            // the device stays away this long
constexpr qint64 CycleLimitMs = 15000; // watchdog
constexpr double SpinShare = 0.5;      // main-thread CPU share that counts as spinning
} // namespace

int RunVanishCycles(int cycles) {
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    const QString linkPath = settings.Dir() + QStringLiteral("/board");

    sim::SimHost host; // throttled: the real line rate
    host.Run([&](sim::SimBoard& b) { b.SetLinkPath(linkPath); });
    QString error;
    if (!host.Start(&error)) {
        std::printf("vanish: the simulated board cannot start: %s\n", qPrintable(error));
        return 1;
    }

    program = std::make_unique<qh::test::ProgramUnderTest>();
    program->main->portOverride = linkPath;
    program->main->RestoreSettings();
    SerialLink& link = program->Link();

    // Frames the tool receives, seen beside the terminal (which shows everything).
    int frames = 0, syncReplies = 0;
    PacketCollector watch([&](QByteArrayView p) {
        if (!CheckFrame(p)) return;
        ++frames;
        if (p.size() > 1 && p[1] == 'G') ++syncReplies;
    });
    TerminalWidget* const terminal = program->main->findChild<TerminalWidget*>(QStringLiteral("terminal"));
    link.SetTerminalSink([&](QByteArrayView bytes) {
        terminal->Feed(bytes);
        watch.Feed(bytes);
    });
    int losses = 0;
    QObject::connect(&link, &SerialLink::PortLost, [&](const QString&) { ++losses; });

    if (!link.Open(&error)) {
        std::printf("vanish: cannot open %s: %s\n", qPrintable(linkPath), qPrintable(error));
        return 1;
    }
    // The debug window shown as at start-up; its poll timer does the polling.
    program->debug->show();
    QApplication::processEvents();
    if (!program->debug->findChild<QTimer*>("pollTimer")->isActive()) {
        std::printf("vanish: the debug window does not poll\n");
        return 1;
    }

    Watchdog dog;
    int resynced = 0, lossesSeen = 0, spins = 0, syncedByG = 0, windowLinked = 0, healed = 0, healing = 0;
    std::vector<double> cycleCpu, goneShare;
    // The gone time with the watcher looking for the device against the same without it.
    std::vector<double> goneWatching, goneReference;
    for (int c = 1; c <= cycles; ++c) {
        dog.Arm("vanish cycle", c, CycleLimitMs);
        const double cpu0 = ProcessCpuMs();
        // Odd cycles heal by themselves; in even ones the user reconnects (the port LED).
        const bool reconnect = c % 2 == 1;
        // The previous cycle's setting decided whether its return healed by itself.
        if (c > 1 && link.AutoReconnect()) {
            ++healing;
            if (TheClock().WaitUntil([&] { return link.IsOpen(); }, SyncLimitMs)) ++healed;
        }
        link.SetAutoReconnect(reconnect);
        if (!link.IsOpen()) program->main->TogglePort();
        const int framesBefore = frames, syncBefore = syncReplies;
        if (TheClock().WaitUntil([&] { return frames > framesBefore; }, SyncLimitMs))
            ++resynced;
        else
            std::printf("cycle %d: no answer after the port was reopened (open: %d)\n", c,
                        int(link.IsOpen()));
        TheClock().WaitMs(ConnectedMs);
        if (syncReplies > syncBefore) ++syncedByG;
        if (program->debug->LinkState().debugOutActive) ++windowLinked;

        const int lossesBefore = losses;
        host.Run([](sim::SimBoard& b) { b.Vanish(); });
        if (TheClock().WaitUntil([&] { return !link.IsOpen() && losses > lossesBefore; }, LossLimitMs))
            ++lossesSeen;
        else
            std::printf("cycle %d: loss not reported (open: %d)\n", c, int(link.IsOpen()));
        const double t0 = ThreadCpuMs();
        const qint64 w0 = WallMs();
        TheClock().WaitMs(GoneMs);
        const double share = (ThreadCpuMs() - t0) / double(qMax<qint64>(1, WallMs() - w0));
        goneShare.push_back(share);
        (reconnect ? goneWatching : goneReference).push_back(share);
        if (share > SpinShare) ++spins;
        bool back = false;
        host.Run([&](sim::SimBoard& b) { back = b.Return(&error); });
        if (!back) std::printf("cycle %d: the simulated device cannot return: %s\n", c, qPrintable(error));
        cycleCpu.push_back(ProcessCpuMs() - cpu0);
        dog.Disarm();
    }
    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v)
            s += x;
        return v.empty() ? 0.0 : s / double(v.size());
    };
    const double maxCpu = cycleCpu.empty() ? 0 : *std::max_element(cycleCpu.begin(), cycleCpu.end());
    const double maxShare = goneShare.empty() ? 0 : *std::max_element(goneShare.begin(), goneShare.end());
    const double cycleWall = ConnectedMs + GoneMs;
    std::printf("\nvanish and return, %d cycles (the debug window polling)\n", cycles);
    std::printf("  losses reported           %d of %d\n", lossesSeen, cycles);
    std::printf("  answering after reopening %d of %d ('G' among the answers: %d; debug window linked: %d)\n",
                resynced, cycles, syncedByG, windowLinked);
    std::printf("  process CPU per cycle     mean %.1f ms, max %.1f ms (cycle at least %.0f ms wall)\n",
                mean(cycleCpu), maxCpu, cycleWall);
    std::printf("  main thread while gone    mean %.1f %%, max %.1f %% of one core; spinning cycles %d\n",
                100 * mean(goneShare), 100 * maxShare, spins);
    std::printf("  reopened by itself        %d of %d cycles with reconnect on\n", healed, healing);
    std::printf(
        "  main thread while gone    watching %.1f %% against %.1f %% without the watch (ratio %.2f)\n",
        100 * mean(goneWatching), 100 * mean(goneReference),
        mean(goneReference) > 0 ? mean(goneWatching) / mean(goneReference) : 0.0);
    std::printf("  message boxes             %lld\n", qlonglong(dialogs.shown.size()));
    for (const QString& s : dialogs.Texts().mid(0, 5))
        std::printf("    %s\n", qPrintable(s));
    program.reset();
    return (lossesSeen == cycles && resynced == cycles && spins == 0 && healed == healing) ? 0 : 1;
}

} // namespace qh::bench
