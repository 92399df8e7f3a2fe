/*
 * Runs a simulated board until the event loop ends. RunSimulate turns the options into board and
 * bootloader settings, starts the board, prints its device path and then hands control to the
 * event loop. While that runs, a signal can toggle the board's silence by way of a pipe. The
 * bootloader's memory is saved after the loop returns and before the board is stopped.
 */
#include "cli/Cli.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace qh::cli {
namespace {

// SIGUSR1 makes the board fall silent or speak again (for watchdog checks from
// outside); the handler only writes to a pipe, the event loop does the rest.
int silencePipe[2] = {-1, -1};
// A signal handler may call only async-signal-safe functions. write is one of them; SetSilent and
// fprintf cannot be relied on here.
void OnSilenceSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(silencePipe[1], &byte, 1);
}
// The pipe and its notifier exist before the handler is installed, so the handler never writes to
// descriptor -1. The notifier is a child of the board and goes with it.
void WatchSilenceSignal(sim::SimBoard& board) {
    if (::pipe(silencePipe) != 0) return;
    auto* notifier = new QSocketNotifier(silencePipe[0], QSocketNotifier::Read, &board);
    QObject::connect(notifier, &QSocketNotifier::activated, &board, [&board] {
        char byte;
        // One byte is taken for each activation. If it stayed in the pipe, the notifier would keep
        // firing and the board would flip without end.
        [[maybe_unused]] const auto n = ::read(silencePipe[0], &byte, 1);
        board.SetSilent(!board.Silent());
        std::fprintf(stderr, "qhtool simulate: the board %s\n",
                     board.Silent() ? "falls silent" : "speaks again");
    });
    std::signal(SIGUSR1, OnSilenceSignal);
}

int RunSimulate(const QStringList& args) {
    Options opts(args);
    sim::SimBoard::Options so;
    QString baud, link;
    // Without --baud, so.baud keeps the default of SimBoard::Options. Text that is no number fails
    // through ok, and 299 fails the range check.
    if (opts.Value(QStringLiteral("--baud"), baud)) {
        bool ok = false;
        so.baud = baud.toInt(&ok);
        if (!ok || so.baud < 300) {
            PrintError(QStringLiteral("--baud takes a number of at least 300"));
            return Usage;
        }
    }
    so.throttle = !opts.Flag(QStringLiteral("--no-throttle"));
    so.startInBootloader = opts.Flag(QStringLiteral("--bootloader"));
    so.chatter = opts.Flag(QStringLiteral("--chatter"));
    const bool silent = opts.Flag(QStringLiteral("--silent"));
    opts.Value(QStringLiteral("--link"), link);
    sim::BootConfig boot;
    QString model, code;
    // An empty --model counts as not given and leaves the default model; --device-code treats an
    // empty value likewise.
    if (opts.Value(QStringLiteral("--model"), model) && !model.isEmpty() &&
        !sim::ParseBootModel(model, boot.model)) {
        PrintError(QStringLiteral("--model takes m644, m32, m8 or str91x"));
        return Usage;
    }
    if (opts.Value(QStringLiteral("--device-code"), code) && !code.isEmpty()) {
        bool ok = false;
        // Base 0 lets the prefix choose the notation: "0x55" and "85" both give 85. Values outside
        // 0 to 255 are refused.
        boot.deviceCode = code.toInt(&ok, 0);
        if (!ok || boot.deviceCode < 0 || boot.deviceCode > 255) {
            PrintError(QStringLiteral("--device-code takes a byte value (0x55)"));
            return Usage;
        }
    }
    boot.oldBootloader = opts.Flag(QStringLiteral("--old-bootloader"));
    boot.blockSupport = !opts.Flag(QStringLiteral("--no-block-support"));
    boot.flashTiming = !opts.Flag(QStringLiteral("--no-flash-timing"));
    opts.Value(QStringLiteral("--flash-file"), boot.flashFile);
    opts.Value(QStringLiteral("--eeprom-file"), boot.eepromFile);
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;
    // The link replaces what is at its path; the memory files are read and written back.
    if (!OutputsApart({}, {{QStringLiteral("--link"), link},
                           {QStringLiteral("--flash-file"), boot.flashFile},
                           {QStringLiteral("--eeprom-file"), boot.eepromFile}}))
        return Usage;

    // The link path and the bootloader settings are put on the board before Start, so they are in
    // place when it begins to run.
    sim::SimBoard board(so);
    sim::BuildSteerBoard(board);
    board.SetLinkPath(link);
    sim::BootSettings(board) = boot;
    QString error;
    if (!board.Start(&error)) {
        PrintError(QStringLiteral("the simulated board cannot start: %1").arg(error));
        return Failed;
    }
    // The starting state is set before the signal is watched, so after --silent the first SIGUSR1
    // makes the board speak.
    board.SetSilent(silent);
    WatchSilenceSignal(board);
    std::printf("%s\n", board.DevicePath().toLocal8Bit().constData());
    // stdout is usually block-buffered when it is a pipe. Without the flush, a script waiting for
    // the device path would get nothing while the event loop runs.
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    if (!sim::SaveBootMemory(board, &error)) PrintError(error);
    board.Stop();
    // Being interrupted is the normal end of this command, so the loop's exit code 130 becomes
    // Success; other codes pass through.
    return rc == 130 ? Success : rc;
}

const Command simulate(
    "simulate",
    QT_TRANSLATE_NOOP(
        "qhtool",
        "simulate [--baud N] [--no-throttle] [--bootloader] [--silent] [--chatter] [--link PFAD] [--model "
        "m644|m32|m8|str91x] [--old-bootloader] [--device-code N] [--no-block-support] "
        "[--no-flash-timing] [--flash-file DATEI] [--eeprom-file DATEI]"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "betreibt ein simuliertes Steer-Board an einem Pseudo-Terminal; gibt seinen Gerätepfad aus und "
        "läuft, bis es unterbrochen wird (SIGUSR1 lässt es verstummen oder wieder sprechen); es antwortet "
        "nur auf Anfragen, mit --chatter sendet es auch von sich aus (Laufzustand, Empfängerkanäle); die "
        "Bootloader-Optionen wählen seinen Controller und sein Verhalten, die Dateien bewahren sein Flash "
        "und EEPROM von Lauf zu Lauf"),
    RunSimulate, true);

} // namespace
} // namespace qh::cli
