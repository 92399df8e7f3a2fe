#pragma once
#include <QtGlobal>
#include <functional>

namespace qh {

// The application is quitting: every wait ends at once. The flag is the calling thread's:
// work on another thread is stopped by setting it on that thread.
bool Terminating();
void SetTerminating(bool on);

// Runs the pending events once (the system's "process messages").
void ProcessMessages();

// Every wait of the core goes through a clock, so that tests of failure paths can
// run in virtual time. The real clock waits in a nested event loop on a precise
// timer; events (received bytes, timers, other windows) keep running meanwhile.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 NowMs() = 0;
    // Wait ms milliseconds while events run. Ends early when the application quits.
    virtual void WaitMs(int ms) = 0;
    // Wait until done() holds or timeoutMs passed, while events run; done() is
    // checked after every event, so the wait adds no latency. True when done() held.
    virtual bool WaitUntil(const std::function<bool()>& done, int timeoutMs) = 0;
};

class RealClock : public Clock {
public:
    qint64 NowMs() override;
    void WaitMs(int ms) override;
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs) override;
};

// Virtual time for unit tests: waits advance the clock at once and run pending
// events once; an optional hook runs at each step so a fake peer can answer.
class VirtualClock : public Clock {
public:
    qint64 NowMs() override { return now; }
    void WaitMs(int ms) override;
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs) override;
    std::function<void(qint64 nowMs)> onAdvance;
    qint64 now = 0;
    int stepMs = 1;
};

Clock& TheClock();
// Installs c (not owned); nullptr restores the real clock.
void SetClock(Clock* c);

inline void WaitMs(int ms) {
    TheClock().WaitMs(ms);
}

} // namespace qh
