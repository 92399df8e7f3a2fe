// Firmware updates against the simulated bootloader, each with one fault at a random
// point: a byte dropped, corrupted or withheld (held back, then sent late) in either
// direction, a stalled reply, or the board vanishing. The update runs as the button
// runs it (RunFirmwareUpdate through the core session, verification on). No run may
// report success with a flash that differs from the file, hang, or crash; after every
// run the port is back in normal use and the buttons are enabled.
#include "base/Console.h"
#include "base/Wait.h"
#include "bench/faults/BenchSupport.h"
#include "firmware/BootloaderSession.h"
#include "link/SerialLink.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace qh::bench {

namespace {

// The order matters: ArmFault picks the direction with kind <= WithholdToBoard, so the three
// tool->board kinds must stay first. FaultKinds is the count; it sizes the arrays and wraps the
// cycle of kinds in RunUpdates.
enum Fault {
    DropToBoard,
    CorruptToBoard,
    WithholdToBoard,
    DropFromBoard,
    CorruptFromBoard,
    WithholdFromBoard,
    Stall,
    Vanish,
    FaultKinds
};
// Indexed by Fault, so the order must match the enum. A kind added without a name here would leave
// a null pointer that printf is given as a string.
const char* const FaultNames[FaultKinds] = {"drop tool->board",
                                            "corrupt tool->board",
                                            "withhold tool->board",
                                            "drop board->tool",
                                            "corrupt board->tool",
                                            "withhold board->tool",
                                            "stall",
                                            "board vanishes"};

constexpr qint64 RunLimitMs = 120000; // watchdog: far past every limit of the dialogue
// The longest a single fault may add: the drain, a whole wake-up and one
// acknowledge limit, beyond the stall itself.
constexpr qint64 FaultBudgetMs = boot::DrainLimitMs +
                                 boot::WakePasses * (boot::WakeGapMs + boot::WakeRestMs) +
                                 boot::AckSteps * boot::AckStepMs * boot::AckStretch * 2;
// The upper bounds are exclusive in ArmFault, so a byte comes 200 to 3999 ms late and a stall
// lasts 200 to 5999 ms. RunUpdates adds the maxima to the time budget of those kinds.
constexpr int WithholdMinMs = 200, WithholdMaxMs = 4000;
constexpr int StallMinMs = 200, StallMaxMs = 6000;

struct Outcome {
    // Each run adds to exactly one of success, reportedFailure and successButDiffers. The other
    // counters are independent of that and can grow in the same run.
    int success = 0, reportedFailure = 0, successButDiffers = 0, overLimit = 0, notLeft = 0, buttonsOff = 0,
        simInBootloader = 0;
    std::array<int, FaultKinds> runs{}, failures{};
    qint64 maxMs = 0, maxExcessMs = 0;
};

// The simulated board and the tool's end of the line, kept through all runs. Members are destroyed
// in reverse order, so the link goes before the host it talks to.
struct Rig {
    sim::SimHost host;
    SerialLink link;
    QString linkPath;
    explicit Rig(bool throttle, const QString& path) : host(Options(throttle)), linkPath(path) {}
    // Static because the constructor calls it to initialise host, before any member exists.
    static sim::SimOptions Options(bool throttle) {
        sim::SimOptions o;
        o.throttle = throttle;
        return o;
    }
    // Reads the board's memory directly instead of asking over the line, so an armed line fault
    // cannot distort the comparison. The local is read right after Run, which relies on Run
    // returning after the lambda is done.
    QByteArray Flash(uint32_t size) {
        QByteArray f;
        host.Run([&](sim::SimBoard& b) { f = sim::BootMemoryOf(b).flash.left(qsizetype(size)); });
        return f;
    }
    bool InBootloader() {
        bool in = false;
        host.Run([&](sim::SimBoard& b) { in = b.CurrentMode() == sim::SimBoard::Mode::Bootloader; });
        return in;
    }
    // Running totals that are not reset between runs. Callers take them before and after and
    // subtract, or use them as the base of an absolute byte position.
    void Counts(quint64& toBoard, quint64& fromBoard) {
        host.Run([&](sim::SimBoard& b) {
            toBoard = b.Line().ReceivedCount();
            fromBoard = b.Line().SentCount();
        });
    }
    void ClearFaults() {
        host.Run([](sim::SimBoard& b) {
            b.Line().inboundFilter = nullptr;
            b.Line().outboundFilter = nullptr;
            sim::BootSettings(b).faults = sim::BootFaults();
        });
    }
};

// What one update did, seen from both sides: the tool's verdict and port, and the board's flash,
// commands and byte counts. The clean run's copy is the yardstick for the faulty ones.
struct RunResult {
    bool reported = false;
    bool flashEqual = false;
    bool buttonsOn = false;
    bool buttonsOffFirst = false;
    bool portNormal = false;
    qint64 ms = 0;
    QByteArray commands;
    quint64 toBoard = 0, fromBoard = 0;
};

// Runs one whole update with whatever fault is already armed and gathers the evidence without
// judging it. It neither arms nor clears faults, so the caller does ArmFault before and Restore
// after.
RunResult OneUpdate(Rig& rig, uint32_t size, QRandomGenerator& rng) {
    RunResult r;
    auto image = std::make_unique<FirmwareImage>();
    RecordingConsole console;
    std::vector<bool> buttons;
    // A new session, console and image for each run, so no state of an earlier update carries
    // over. The callback logs each switching of the buttons in order, for the two checks below.
    BootloaderSession session(rig.link, console, nullptr, *image, [&](bool on) { buttons.push_back(on); });
    quint64 in0 = 0, out0 = 0;
    rig.Counts(in0, out0);
    QByteArray commandsBefore;
    // The board's command log keeps growing over the runs; its length here marks where this run's
    // part begins.
    rig.host.Run([&](sim::SimBoard& b) { commandsBefore = sim::BootMemoryOf(b).commands; });
    const qint64 t0 = WallMs();
    r.reported = RunFirmwareUpdate(
        session,
        [&] {
            // The file: size bytes of fresh random data, so no earlier run's flash can pass for it.
            for (uint32_t i = 0; i < size; ++i)
                image->flash[i] = uint8_t(rng.generate());
            image->size = size;
            return true;
        },
        true);
    r.ms = WallMs() - t0;
    // Taken after the update, because the image is filled by the load callback during it.
    const QByteArray expected(reinterpret_cast<const char*>(image->flash.data()), qsizetype(size));
    r.flashEqual = rig.Flash(size) == expected;
    // The last switching must be on and the first must be off. An empty log fails both, so an
    // update that never touched the buttons does not pass.
    r.buttonsOn = !buttons.empty() && buttons.back();
    r.buttonsOffFirst = !buttons.empty() && !buttons.front();
    r.portNormal = rig.link.TerminalAttached() && rig.link.CollectorAttached();
    quint64 in1 = 0, out1 = 0;
    rig.Counts(in1, out1);
    r.toBoard = in1 - in0;
    r.fromBoard = out1 - out0;
    rig.host.Run(
        [&](sim::SimBoard& b) { r.commands = sim::BootMemoryOf(b).commands.mid(commandsBefore.size()); });
    return r;
}

// Arms one fault of the given kind at a random point of a run like the clean one.
QString ArmFault(Rig& rig, Fault kind, const RunResult& clean, QRandomGenerator& rng) {
    // The filters compare against the line's running count, so the random offset is added to the
    // current total. With 5000 bytes received so far and 3000 in the clean run, the fault falls on
    // 5000 to 7999. No traffic may pass between arming and the update, or the point shifts.
    quint64 in0 = 0, out0 = 0;
    rig.Counts(in0, out0);
    const quint64 at = (kind <= WithholdToBoard || kind == Vanish)
                           ? in0 + rng.bounded(quint64(clean.toBoard))
                           : out0 + rng.bounded(quint64(clean.fromBoard));
    // Exactly one bit is set, 0x01 to 0x80, so the XOR always changes the byte.
    const uint8_t mask = uint8_t(1u << rng.bounded(8));
    const int lateMs = WithholdMinMs + int(rng.bounded(WithholdMaxMs - WithholdMinMs));
    // Reported relative to the start of the run: position 6234 with a base of 5000 prints as byte
    // 1234.
    QString where =
        QStringLiteral("byte %1").arg(at - ((kind <= WithholdToBoard || kind == Vanish) ? in0 : out0));
    rig.host.Run([&](sim::SimBoard& b) {
        sim::PtyLine& line = b.Line();
        switch (kind) {
        case DropToBoard:
            // Returning false swallows the byte; returning true lets it through, with any change
            // made through the reference.
            line.inboundFilter = [at](uint8_t&, quint64 i) { return i != at; };
            break;
        case CorruptToBoard:
            line.inboundFilter = [at, mask](uint8_t& c, quint64 i) {
                if (i == at) c ^= mask;
                return true;
            };
            break;
        case WithholdToBoard:
            line.inboundFilter = [at, lateMs, &b](uint8_t& c, quint64 i) {
                if (i != at) return true;
                // Copied because c is a reference into the filter call, which is long over when
                // the timer fires.
                const QByteArray late(1, char(c));
                // With the board as context the timer fires in the board's thread and is dropped
                // if the board is destroyed. The line may have closed in the meantime, hence the
                // check inside.
                QTimer::singleShot(lateMs, &b, [&b, late] {
                    if (b.Line().IsOpen()) emit b.Line().Received(late);
                });
                return false;
            };
            break;
        case DropFromBoard:
            line.outboundFilter = [at](uint8_t&, quint64 i) { return i != at; };
            break;
        case CorruptFromBoard:
            line.outboundFilter = [at, mask](uint8_t& c, quint64 i) {
                if (i == at) c ^= mask;
                return true;
            };
            break;
        case WithholdFromBoard:
            line.outboundFilter = [at, lateMs, &b](uint8_t& c, quint64 i) {
                if (i != at) return true;
                const QByteArray late(1, char(c));
                QTimer::singleShot(lateMs, &b, [&b, late] { b.SendBytes(late); });
                return false;
            };
            break;
        case Vanish:
            // The board vanishes through a queued call, so the line is not torn down while its own
            // filter is still running. The byte itself is let through.
            line.inboundFilter = [at, &b](uint8_t&, quint64 i) {
                if (i == at)
                    QMetaObject::invokeMethod(
                        &b, [&b] { b.Vanish(); }, Qt::QueuedConnection);
                return true;
            };
            break;
        case Stall:
        case FaultKinds:
            break;
        }
        // A stall is placed by command, not by byte. For clean commands "ABBC" and k = 2 the
        // letter is 'B' and the first three hold two of them, so the second reply to 'B' is
        // delayed. An empty list is skipped, as there is nothing to pick from.
        if (kind == Stall && !clean.commands.isEmpty()) {
            const int k = int(rng.bounded(int(clean.commands.size())));
            const char letter = clean.commands[k];
            sim::BootFaults& f = sim::BootSettings(b).faults;
            f.stallFor = letter;
            f.stallNth = int(clean.commands.left(k + 1).count(letter));
            f.stallMs = StallMinMs + int(rng.bounded(StallMaxMs - StallMinMs));
            where =
                QStringLiteral("reply %1 of '%2' by %3 ms").arg(f.stallNth).arg(QChar(letter)).arg(f.stallMs);
        }
    });
    if (kind == WithholdToBoard || kind == WithholdFromBoard)
        where += QStringLiteral(", %1 ms late").arg(lateMs);
    if (kind == CorruptToBoard || kind == CorruptFromBoard)
        where += QStringLiteral(", ^0x%1").arg(mask, 2, 16, QLatin1Char('0'));
    return where;
}

// The board back as a user finds it after a failed update: plugged in, running its
// firmware (a power cycle where the bootloader was not left), the port reopened.
void Restore(Rig& rig) {
    // Faults go first, so that none can hit the traffic of the steps below. The device must then
    // be back before the link can open it.
    rig.ClearFaults();
    rig.host.Run([](sim::SimBoard& b) {
        if (!b.Line().IsOpen()) b.Return();
        if (b.CurrentMode() == sim::SimBoard::Mode::Bootloader) b.EnterFirmware();
    });
    if (!rig.link.IsOpen()) rig.link.Open();
    // Gives the board time to send what it still has, so the purge removes it and the next update
    // does not read it as a reply.
    TheClock().WaitMs(50);
    rig.link.PurgeInput();
}

} // namespace

// Sets up the rig, measures a clean update, then repeats arm, update, judge and restore. Returns 1
// if the setup or clean run fails or a rule is broken; a failure that the tool reports honestly is
// an allowed outcome.
int RunUpdates(int runs, bool throttle, uint32_t imageBytes, uint32_t seed) {
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    Rig rig(throttle, settings.Dir() + QStringLiteral("/board"));
    rig.host.Run([&](sim::SimBoard& b) {
        b.SetLinkPath(rig.linkPath);
        sim::BootSettings(b).flashTiming = true;
    });
    QString error;
    if (!rig.host.Start(&error)) {
        std::printf("updates: the simulated board cannot start: %s\n", qPrintable(error));
        return 1;
    }
    rig.link.SetPort(rig.linkPath);
    if (!rig.link.Open(&error)) {
        std::printf("updates: cannot open %s: %s\n", qPrintable(rig.linkPath), qPrintable(error));
        return 1;
    }
    // One generator supplies both the image data and the fault points, so an extra draw anywhere
    // changes all later runs of the same seed.
    QRandomGenerator rng(seed);
    Watchdog dog;

    // A clean run gives the byte counts in both directions and the command sequence.
    dog.Arm("clean update", 0, RunLimitMs);
    const RunResult clean = OneUpdate(rig, imageBytes, rng);
    dog.Disarm();
    // Without a good clean run there are no valid byte ranges for ArmFault and no base time, so
    // the bench stops.
    if (!clean.reported || !clean.flashEqual) {
        std::printf("updates: the clean update failed (reported %d, flash equal %d)\n", int(clean.reported),
                    int(clean.flashEqual));
        return 1;
    }
    std::printf(
        "updates: %d runs, %u-byte image, line %s; clean run %lld ms, %llu bytes to the board, %llu back\n",
        runs, imageBytes, throttle ? "throttled to 57600 baud" : "at full speed", qlonglong(clean.ms),
        qulonglong(clean.toBoard), qulonglong(clean.fromBoard));
    Restore(rig);

    Outcome o;
    for (int run = 1; run <= runs; ++run) {
        // Cycles through the kinds: run 1 drops a byte to the board, run 8 vanishes, run 9 drops
        // again. Fewer than eight runs leave the last kinds untried.
        const Fault kind = Fault((run - 1) % FaultKinds);
        const QString where = ArmFault(rig, kind, clean, rng);
        dog.Arm(FaultNames[kind], run, RunLimitMs);
        const RunResult r = OneUpdate(rig, imageBytes, rng);
        dog.Disarm();
        ++o.runs[kind];
        if (r.reported && r.flashEqual)
            ++o.success;
        else if (r.reported) {
            ++o.successButDiffers;
            std::printf("run %d (%s, %s): SUCCESS REPORTED, FLASH DIFFERS\n", run, FaultNames[kind],
                        qPrintable(where));
        } else {
            ++o.reportedFailure;
            ++o.failures[kind];
        }
        // Measured against the clean run, so the line speed and image size cancel out. It is
        // negative when a fault ends the update early; the maximum then stays at 0 or above.
        const qint64 excess = r.ms - clean.ms;
        o.maxMs = qMax(o.maxMs, r.ms);
        o.maxExcessMs = qMax(o.maxExcessMs, excess);
        // The fault's own delay comes on top of the recovery time, so a stall run may take
        // FaultBudgetMs plus 6000 ms longer than the clean one.
        qint64 budget = FaultBudgetMs;
        if (kind == Stall) budget += StallMaxMs;
        if (kind == WithholdToBoard || kind == WithholdFromBoard) budget += WithholdMaxMs;
        if (excess > budget) {
            ++o.overLimit;
            std::printf("run %d (%s, %s): %lld ms, past the limits\n", run, FaultNames[kind],
                        qPrintable(where), qlonglong(r.ms));
        }
        if (!r.portNormal) {
            ++o.notLeft;
            std::printf("run %d (%s): the port is not back in normal use\n", run, FaultNames[kind]);
        }
        if (!r.buttonsOn || !r.buttonsOffFirst) {
            ++o.buttonsOff;
            std::printf("run %d (%s): buttons not disabled and enabled again\n", run, FaultNames[kind]);
        }
        // Must be asked before Restore, which takes the board out of its bootloader. It is counted
        // for the report and does not affect the result.
        if (rig.InBootloader()) ++o.simInBootloader;
        Restore(rig);
    }

    std::printf("\nfirmware updates with one fault each: %d runs\n", runs);
    std::printf("  success, flash equal to the file     %d\n", o.success);
    std::printf("  reported failure                     %d\n", o.reportedFailure);
    std::printf("  reported success, flash differing    %d\n", o.successButDiffers);
    std::printf(
        "  past the limits                      %d (longest run %lld ms, %lld ms over the clean run)\n",
        o.overLimit, qlonglong(o.maxMs), qlonglong(o.maxExcessMs));
    std::printf("  crashes                              0 (the bench is still running)\n");
    std::printf("  port not back in normal use          %d\n", o.notLeft);
    std::printf("  buttons not enabled at the end       %d\n", o.buttonsOff);
    std::printf(
        "  board left in its bootloader         %d (the fault hit the exit command, or the board vanished)\n",
        o.simInBootloader);
    std::printf("  per fault: runs / reported failures\n");
    for (int k = 0; k < FaultKinds; ++k)
        std::printf("    %-22s %3d / %3d\n", FaultNames[k], o.runs[k], o.failures[k]);
    std::printf("  message boxes                        %lld\n", qlonglong(dialogs.shown.size()));
    // At most the first five texts; mid copes with a shorter list.
    for (const QString& s : dialogs.Texts().mid(0, 5))
        std::printf("    %s\n", qPrintable(s));
    return (o.successButDiffers == 0 && o.overLimit == 0 && o.notLeft == 0 && o.buttonsOff == 0) ? 0 : 1;
}

} // namespace qh::bench
