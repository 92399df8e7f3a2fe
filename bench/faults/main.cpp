// bench_faults: fault injection against the simulated board.
//   --updates N     firmware updates, each with one random fault (default 200)
//   --vanish N      cycles of the serial device vanishing and returning (default 100)
//   --downloads N   downloads that stall, are cut, send too much or are interrupted (default 100)
//   --stops N       qhtool updates stopped by a signal or a closed output at a random moment (default 40)
//   --backups N     backups before an update with a full disk, a set unanswered, a folder refused
//                   or a silent board, and restores from a damaged backup (default 60)
//   --roundtrips N  random sets with every byte value and random names backed up, reset to
//                   defaults and restored; every byte back or its loss reported (default 1000)
//   --kib K         image size for the updates (default 2)
//   --no-throttle   the simulated line at full speed instead of 57600 baud
//   --seed S        the random sequence of the faults
// Without --updates, --vanish, --downloads, --stops, --backups or --roundtrips all campaigns run with
// their defaults.
#include "bench/faults/BenchSupport.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    int updates = -1, vanish = -1, downloads = -1, stops = -1, backups = -1, roundTrips = -1, kib = 2;
    unsigned seed = 1;
    bool throttle = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](int& v) {
            if (i + 1 < argc) v = std::atoi(argv[++i]);
        };
        int s = 0;
        if (a == "--updates")
            next(updates);
        else if (a == "--vanish")
            next(vanish);
        else if (a == "--downloads")
            next(downloads);
        else if (a == "--stops")
            next(stops);
        else if (a == "--backups")
            next(backups);
        else if (a == "--roundtrips")
            next(roundTrips);
        else if (a == "--kib")
            next(kib);
        else if (a == "--seed")
            next(s), seed = unsigned(s);
        else if (a == "--no-throttle")
            throttle = false;
        else {
            std::printf("usage: bench_faults [--updates N] [--vanish N] [--downloads N] [--stops N] "
                        "[--backups N] [--roundtrips N] [--kib "
                        "K] [--no-throttle] "
                        "[--seed S]\n");
            return 2;
        }
    }
    if (updates < 0 && vanish < 0 && downloads < 0 && stops < 0 && backups < 0 && roundTrips < 0)
        updates = 200, vanish = 100, downloads = 100, stops = 40, backups = 60, roundTrips = 1000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    int failures = 0;
    if (updates > 0) failures += qh::bench::RunUpdates(updates, throttle, uint32_t(kib) * 1024u, seed);
    if (vanish > 0) failures += qh::bench::RunVanishCycles(vanish);
    if (downloads > 0) failures += qh::bench::RunDownloads(downloads, seed);
    if (stops > 0) failures += qh::bench::RunStops(stops, uint32_t(kib) * 1024u, seed);
    if (backups > 0) failures += qh::bench::RunBackups(backups, seed);
    if (roundTrips > 0) failures += qh::bench::RunRoundTrips(roundTrips, seed);
    return failures ? 1 : 0;
}
