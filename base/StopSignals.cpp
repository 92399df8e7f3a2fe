/*
 * Carries a stop signal out of the signal handler, where little may be called, into the event
 * loop, which then runs the stored stop function. On Unix a pipe byte wakes a socket notifier and
 * an alarm limits the time left; elsewhere a timer polls a flag. WatchStopSignals() needs the
 * application object first, as notifier and timer belong to it.
 */
#include "base/StopSignals.h"

#include <QCoreApplication>
#include <csignal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <unistd.h>
#else
#include <QTimer>
#include <atomic>
#endif

namespace qh {

namespace {
std::function<void()>& StopHandler() {
    static std::function<void()> handler;
    return handler;
}
void RunStopHandler() {
    if (StopHandler()) StopHandler()();
}
} // namespace

#ifdef Q_OS_UNIX
namespace {
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalCount = 0;
unsigned graceLimit = 1;

void OnAlarm(int) {
    ::_exit(1);
}

void OnSignal(int) {
    // _exit() may be called in a signal handler; exit() would run destructors and exit handlers in
    // the interrupted state.
    if (signalCount != 0) ::_exit(1);
    signalCount = 1;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
    ::alarm(graceLimit);
}
} // namespace

void WatchStopSignals(std::function<void()> onStop, unsigned graceSeconds) {
    StopHandler() = std::move(onStop);
    // With 0, alarm() sets no limit at all.
    graceLimit = graceSeconds;
    std::signal(SIGPIPE, SIG_IGN);
    if (signalPipe[0] < 0 && ::pipe(signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        RunStopHandler();
    });
    std::signal(SIGALRM, OnAlarm);
    // Hooked last, once the pipe and the alarm handler are ready for OnSignal().
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, OnSignal);
}

void EndStopGrace() {
    ::alarm(0);
}
#else
namespace {
std::atomic<bool> signalled{false};

void OnSignal(int) {
    signalled = true;
}
} // namespace

void WatchStopSignals(std::function<void()> onStop, unsigned) {
    StopHandler() = std::move(onStop);
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        // The exchange clears the flag, so signals within one 50 ms tick give one call.
        if (signalled.exchange(false)) RunStopHandler();
    });
    timer->start(50);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

void EndStopGrace() {}
#endif

} // namespace qh
