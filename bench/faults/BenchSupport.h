#pragma once
#include "link/SerialLink.h"
#include "params/SetTransfer.h"
#include "sim/SimBoard.h"
#include "tests/common/TestSupport.h"

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <thread>

namespace qh::bench {

// Message boxes are recorded (tests/common: ScriptedDialogs), settings go to a
// temporary file (TempSettings).

// Ends the process when a run takes longer than its limit: a hang is a finding,
// and the main thread cannot be trusted to notice one itself.
class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    // Starts a run named what that must end within limitMs.
    void Arm(const char* what, int run, qint64 limitMs);
    void Disarm();

private:
    std::atomic<qint64> deadline{0};
    std::atomic<int> runNumber{0};
    std::atomic<const char*> name{""};
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The simulated board at full speed with a link to it, for the campaigns on parameter sets.
struct BenchBoard {
    BenchBoard();
    // False (and the reason printed under the campaign's name) when the board or the link does not start.
    bool Open(const char* campaign);
    // The sets' exchange on the link, at device address 0.
    SetTransfer Transfer();
    sim::SimHost host;
    SerialLink link;
};

// CPU time used so far, in milliseconds: the whole process, the calling thread, and
// the child processes that ended and were waited for.
double ProcessCpuMs();
double ThreadCpuMs();
// How often the calling thread went to sleep and was woken since it started: on a
// virtual machine each wake costs tens of microseconds of the thread's own time.
long ThreadSleeps();
double ChildrenCpuMs();
// Resident set size in KiB.
long RssKiB();
qint64 WallMs();

int RunVanishCycles(int cycles);
int RunUpdates(int runs, bool throttle, uint32_t imageBytes, uint32_t seed);
// Downloads against tests/update/hostile_server.py; returns the partial or wrong ones.
int RunDownloads(int runs, uint32_t seed);
// Backups before an update and restores after it, one fault each; 1 on a false success.
int RunBackups(int runs, uint32_t seed);
// Random sets (every byte value) backed up, reset and restored; 1 on any difference not reported.
int RunRoundTrips(int runs, uint32_t seed);
// qhtool updates stopped by a signal or a closed output; returns the runs that broke a promise.
int RunStops(int runs, uint32_t imageBytes, uint32_t seed);

} // namespace qh::bench
