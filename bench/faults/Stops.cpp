// qhtool update stopped from outside at a random moment: Ctrl-C, SIGTERM, SIGHUP, or
// the reader of its output going away. Whatever the moment, the run must end within its
// limit by itself (not by the signal), report failure unless the whole image was
// written and verified, and leave the board running its firmware.
#include "bench/faults/BenchSupport.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace qh::bench {

namespace {

enum Stop { Interrupt, Terminate, HangUp, OutputClosed, StopKinds };
const char* const StopNames[StopKinds] = {"SIGINT", "SIGTERM", "SIGHUP", "output closed"};
constexpr int StopSignals[StopKinds] = {SIGINT, SIGTERM, SIGHUP, 0};

constexpr int RunLimitMs = 60000;

struct Outcome {
    int finished = 0, reportedFailure = 0, falseSuccess = 0, killedBySignal = 0, killedEarly = 0, hung = 0,
        leftInBootloader = 0, stoppedInBootloader = 0;
    std::array<int, StopKinds> runs{};
};

bool InBootloader(sim::SimHost& host) {
    bool boot = false;
    host.Run([&](sim::SimBoard& b) { boot = b.CurrentMode() == sim::SimBoard::Mode::Bootloader; });
    return boot;
}

} // namespace

int RunStops(int runs, uint32_t imageBytes, uint32_t seed) {
    QRandomGenerator rng(seed);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fw.hex"));
    QByteArray image;
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(test::FirmwareHex(int(imageBytes / 16 * 16), &image)) < 0)
            return 1;
    }
    const QString qhtool = QCoreApplication::applicationDirPath() + QStringLiteral("/../../cli/qhtool");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path()); // the backups before each update land here
    Outcome o;
    Watchdog watchdog;
    // Run -1 is not stopped: its length sets the range of the stops, which fall anywhere
    // from the start to a little past the end of an undisturbed run.
    qint64 fullRunMs = 0;
    for (int run = -1; run < runs; ++run) {
        const auto kind = run < 0 ? StopKinds : Stop(rng.bounded(int(StopKinds)));
        const int stopAtMs = run < 0 ? RunLimitMs : int(rng.bounded(quint32(fullRunMs * 6 / 5 + 1)));
        if (run >= 0) ++o.runs[size_t(kind)];
        const qint64 started = WallMs();
        sim::SimHost host{sim::SimOptions{}};
        if (!host.Start()) return 1;
        watchdog.Arm("stop", run, RunLimitMs + 10000);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return 1;
        QProcess p;
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([w = out[1]] { ::dup2(w, STDOUT_FILENO); });
        p.start(qhtool, {QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini")),
                         QStringLiteral("update"), file, QStringLiteral("--port"), host.DevicePath()});
        ::close(out[1]);
        ::fcntl(out[0], F_SETFL, O_NONBLOCK);
        const auto drain = [&] {
            char buf[512];
            while (out[0] >= 0 && ::read(out[0], buf, sizeof buf) > 0) {
            }
        };
        const QDeadlineTimer stopAt(stopAtMs);
        while (!stopAt.hasExpired() && p.state() != QProcess::NotRunning) {
            drain();
            QTest::qWait(5);
        }
        // A signal in the first milliseconds can come before the program has set up its
        // handlers; that is harmless as long as it has not talked to the board yet.
        quint64 framesAtStop = 0;
        host.Run([&](sim::SimBoard& b) { framesAtStop = b.FramesReceived(); });
        if (p.state() != QProcess::NotRunning) {
            if (InBootloader(host)) ++o.stoppedInBootloader;
            if (kind < StopKinds && StopSignals[kind] != 0) ::kill(pid_t(p.processId()), StopSignals[kind]);
        }
        if (kind == OutputClosed) ::close(std::exchange(out[0], -1));
        const QDeadlineTimer limit(RunLimitMs);
        while (p.state() != QProcess::NotRunning && !limit.hasExpired()) {
            drain();
            p.waitForFinished(20);
        }
        if (out[0] >= 0) ::close(out[0]);
        if (p.state() != QProcess::NotRunning) {
            ++o.hung;
            p.kill();
            p.waitForFinished(5000);
        } else if (p.exitStatus() != QProcess::NormalExit) {
            ++(framesAtStop == 0 ? o.killedEarly : o.killedBySignal);
        } else if (p.exitCode() == 0) {
            QByteArray flash;
            host.Run([&](sim::SimBoard& b) { flash = sim::BootMemoryOf(b).flash.left(image.size()); });
            ++(flash == image ? o.finished : o.falseSuccess);
        } else {
            ++o.reportedFailure;
        }
        // The exit command's answer: the firmware runs again within a moment.
        bool boot = InBootloader(host);
        for (int i = 0; i < 20 && boot; ++i) {
            QTest::qWait(50);
            boot = InBootloader(host);
        }
        o.leftInBootloader += boot ? 1 : 0;
        watchdog.Disarm();
        if (run < 0) {
            fullRunMs = WallMs() - started;
            if (o.finished != 1) {
                std::printf("stops: the undisturbed update did not succeed\n");
                return 1;
            }
            o = {};
        }
    }
    std::printf("stops: %d qhtool updates of %u bytes, each stopped at a random moment within 1.2 times "
                "an undisturbed run (%lld ms) (seed %u)\n",
                runs, imageBytes, qlonglong(fullRunMs), seed);
    std::printf("  ended before the stop, flash equal    %d\n", o.finished);
    std::printf("  reported failure                      %d\n", o.reportedFailure);
    std::printf("  reported success, flash differing     %d\n", o.falseSuccess);
    std::printf("  ended by the signal itself            %d\n", o.killedBySignal);
    std::printf("    the same before it reached the board %d (harmless)\n", o.killedEarly);
    std::printf("  not ended within %d s                 %d\n", RunLimitMs / 1000, o.hung);
    std::printf("  board left in its bootloader          %d\n", o.leftInBootloader);
    std::printf("  stopped while in the bootloader       %d\n", o.stoppedInBootloader);
    for (int k = 0; k < StopKinds; ++k)
        std::printf("    %-16s %3d runs\n", StopNames[k], o.runs[size_t(k)]);
    return o.falseSuccess + o.killedBySignal + o.hung + o.leftInBootloader;
}

} // namespace qh::bench
