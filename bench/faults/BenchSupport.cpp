/*
 * Gives the fault benches a simulated board behind an opened serial link, a watchdog that ends a
 * hung process, and readings of CPU time, sleeps and memory. A bench opens the board first, then
 * takes transfers from it that send their frames over its link. Around each run it arms and
 * disarms the watchdog, whose own thread compares the deadline with the clock they share.
 */
#include "bench/faults/BenchSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace qh::bench {

qint64 WallMs() {
    static QElapsedTimer t;
    if (!t.isValid()) t.start();
    return t.elapsed();
}

Watchdog::Watchdog() {
    // Starts the shared clock before the thread exists, since its first-use check in WallMs is not
    // guarded against two threads.
    WallMs();
    thread = std::thread([this] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const qint64 d = deadline;
            // Zero means disarmed. Polling every 100 ms, a run armed at 5000 with a limit of 60000
            // is ended soon after 65000.
            if (d > 0 && WallMs() > d) {
                std::fprintf(stderr, "\nHANG: %s run %d passed its limit; ending the bench\n", name.load(),
                             runNumber.load());
                std::fflush(stderr);
                // Leaves without running destructors, which could wait on the hung thread.
                std::_Exit(3);
            }
        }
    });
}

Watchdog::~Watchdog() {
    stop = true;
    thread.join();
}

void Watchdog::Arm(const char* what, int run, qint64 limitMs) {
    name = what;
    runNumber = run;
    // Set last, so that a report names this run and not the one before.
    deadline = WallMs() + limitMs;
}

void Watchdog::Disarm() {
    deadline = 0;
}

namespace {
sim::SimOptions FullSpeed() {
    sim::SimOptions o;
    o.throttle = false;
    return o;
}
} // namespace

BenchBoard::BenchBoard() : host(FullSpeed()) {}

bool BenchBoard::Open(const char* campaign) {
    QString error;
    if (!host.Start(&error)) {
        std::printf("%s: the simulated board cannot start: %s\n", campaign, qPrintable(error));
        return false;
    }
    link.SetPort(host.DevicePath());
    if (!link.Open(&error)) {
        std::printf("%s: cannot open %s: %s\n", campaign, qPrintable(host.DevicePath()), qPrintable(error));
        return false;
    }
    return true;
}

SetTransfer BenchBoard::Transfer() {
    // The sender keeps this board's address, so the board must outlive the transfer.
    return SetTransfer(
        link,
        [this](char letter, uint8_t address, std::span<const uint8_t> payload) {
            link.SendFrame(letter, address, uint32_t(payload.size()), payload);
        },
        0);
}

namespace {
double Ms(const timeval& t) {
    return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}
} // namespace

double ProcessCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Ms(u.ru_utime) + Ms(u.ru_stime);
}

double ThreadCpuMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return Ms(u.ru_utime) + Ms(u.ru_stime);
}

long ThreadSleeps() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

// Counts a child only once it has ended and been waited for.
double ChildrenCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return Ms(u.ru_utime) + Ms(u.ru_stime);
}

long RssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace qh::bench
