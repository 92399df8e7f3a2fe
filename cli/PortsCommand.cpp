#include "cli/Cli.h"

#include <QSerialPortInfo>
#include <cstdio>

namespace qh::cli {
namespace {

int RunPorts(const QStringList& args) {
    Options opts(args);
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;
    const auto ports = QSerialPortInfo::availablePorts();
    if (ports.isEmpty()) std::printf("no serial ports found\n");
    for (const QSerialPortInfo& p : ports) {
        QString line = p.systemLocation();
        if (!p.description().isEmpty()) line += QStringLiteral("  ") + p.description();
        if (!p.manufacturer().isEmpty()) line += QStringLiteral(" (") + p.manufacturer() + QLatin1Char(')');
        std::printf("%s\n", line.toLocal8Bit().constData());
    }
    return Success;
}

const Command ports("ports", "ports", "list the computer's serial ports with their descriptions", RunPorts);

} // namespace
} // namespace qh::cli
