#include "cli/Cli.h"
#include "sim/SimBoard.h"

#include <QCoreApplication>
#include <cstdio>

namespace qh::cli {
namespace {

int RunSimulate(const QStringList& args) {
    Options opts(args);
    sim::SimBoard::Options so;
    QString baud, link;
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
    const bool silent = opts.Flag(QStringLiteral("--silent"));
    opts.Value(QStringLiteral("--link"), link);
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;

    sim::SimBoard board(so);
    sim::BuildSteerBoard(board);
    board.SetLinkPath(link);
    QString error;
    if (!board.Start(&error)) {
        PrintError(QStringLiteral("the simulated board cannot start: %1").arg(error));
        return Failed;
    }
    board.SetSilent(silent);
    std::printf("%s\n", board.DevicePath().toLocal8Bit().constData());
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    board.Stop();
    return rc == 130 ? Success : rc;
}

const Command simulate("simulate", "simulate [--baud N] [--no-throttle] [--bootloader] [--silent] [--link PATH]",
                       "run a simulated Steer-Board on a pseudo-terminal; prints its device path and runs "
                       "until interrupted",
                       RunSimulate);

} // namespace
} // namespace qh::cli
