#pragma once
#include <functional>

namespace qh {

// SIGINT, SIGTERM and SIGHUP reach the program as one stop request, run by its event
// loop: the handler only writes a byte to a pipe (elsewhere: sets a flag a timer looks
// at). SIGPIPE is ignored, so that a closed output shows as a failed write, which the
// program takes as a stop request of its own.
// The loop may not be running: a blocking system call (open() of a FIFO, a stuck
// device) never returns to it. What has not ended graceSeconds after the first signal
// ends there with exit code 1, and a second signal ends it at once.
void WatchStopSignals(std::function<void()> onStop, unsigned graceSeconds);
// The program has come to its end: the grace no longer runs out.
void EndStopGrace();

} // namespace qh
