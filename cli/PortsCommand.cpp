#include "cli/Cli.h"
#include "link/PortCatalog.h"

#include <cstdio>

namespace qh::cli {
namespace {

int RunPorts(const QStringList& args) {
    Options opts(args);
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;
    const QList<PortEntry> ports = ListPorts();
    if (ports.isEmpty()) std::printf("no serial ports found\n");
    for (const PortEntry& p : ports) {
        QString line = p.devicePath;
        if (!p.description.isEmpty()) line += QStringLiteral("  ") + p.description;
        if (!p.manufacturer.isEmpty()) line += QStringLiteral(" (") + p.manufacturer + QLatin1Char(')');
        if (!p.serialNumber.isEmpty()) line += QStringLiteral("  S/N ") + p.serialNumber;
        if (p.usbAdapter) line += QStringLiteral("  [USB]");
        std::printf("%s\n", line.toLocal8Bit().constData());
    }
    return Success;
}

const Command ports("ports", "ports", "list the computer's serial ports with their descriptions", RunPorts);

} // namespace
} // namespace qh::cli
