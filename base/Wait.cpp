#include "base/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <vector>

namespace qh {
namespace {
// Per thread: a board run on a thread of its own ends its waits when its own stop is
// asked (its exit command's waits clear and restore it without touching another board's).
thread_local bool terminating = false;
RealClock realClock;
Clock* current = &realClock;

// One wake-up timer per nesting depth of the waits, built once and reused: a reply
// wait runs hundreds of times a second during an update.
class WakeTimers {
public:
    QTimer& At(size_t depth) {
        while (timers.size() <= depth) {
            auto t = std::make_unique<QTimer>();
            t->setSingleShot(true);
            t->setTimerType(Qt::PreciseTimer);
            timers.push_back(std::move(t));
        }
        return *timers[depth];
    }

private:
    std::vector<std::unique_ptr<QTimer>> timers;
};

const QElapsedTimer& Monotonic() {
    static const QElapsedTimer t = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return t;
}
} // namespace

bool Terminating() {
    return terminating;
}
void SetTerminating(bool on) {
    terminating = on;
}

void ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

qint64 RealClock::NowMs() {
    return Monotonic().elapsed();
}

void RealClock::WaitMs(int ms) {
    WaitUntil([] { return false; }, ms);
}

bool RealClock::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    if (!QCoreApplication::instance()) return false;
    const qint64 deadline = NowMs() + qMax(0, timeoutMs);
    // A timer at the deadline guarantees the blocking event wait wakes up in time.
    // Waits nest (a wait inside an event handled by a wait): each depth has its own.
    static thread_local WakeTimers wakeTimers;
    static thread_local size_t depth = 0;
    struct Level {
        QTimer& wake;
        explicit Level(int ms) : wake(wakeTimers.At(depth++)) { wake.start(ms); }
        ~Level() {
            wake.stop();
            --depth;
        }
    } level(qMax(0, timeoutMs));
    while (!terminating) {
        const qint64 left = deadline - NowMs();
        if (left <= 0) break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        if (done()) return true;
    }
    return done();
}

void VirtualClock::WaitMs(int ms) {
    const qint64 end = now + qMax(0, ms);
    while (now < end && !terminating) {
        now = qMin(end, now + stepMs);
        if (onAdvance) onAdvance(now);
        ProcessMessages();
    }
}

bool VirtualClock::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    ProcessMessages();
    if (done()) return true;
    const qint64 end = now + qMax(0, timeoutMs);
    while (now < end && !terminating) {
        now = qMin(end, now + stepMs);
        if (onAdvance) onAdvance(now);
        ProcessMessages();
        if (done()) return true;
    }
    return done();
}

Clock& TheClock() {
    return *current;
}
void SetClock(Clock* c) {
    current = c ? c : &realClock;
}

} // namespace qh
