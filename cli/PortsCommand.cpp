/*
 * Lists the computer's serial ports for the command line, as text lines or as one JSON document.
 * RunPorts checks the arguments, takes the list from ListPorts once and feeds that same list to
 * one of the two output forms. Finding no port still ends in Success in both forms.
 */
#include "cli/Cli.h"

#include "link/PortCatalog.h"
#include <QCoreApplication>

#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

namespace qh::cli {
namespace {

// The strings go in as they are, while the text output in RunPorts passes them through Printable.
QJsonObject PortJson(const PortEntry& p) {
    QJsonObject o{{QStringLiteral("name"), p.name},
                  {QStringLiteral("path"), p.devicePath},
                  {QStringLiteral("description"), p.description},
                  {QStringLiteral("manufacturer"), p.manufacturer},
                  {QStringLiteral("serial"), p.serialNumber},
                  {QStringLiteral("usb"), p.usbAdapter}};
    if (p.usbAdapter) {
        // The ids are strings padded to four lowercase hex digits, so 1027 becomes "0403". Ports
        // that are not USB adapters have neither key.
        o.insert(QStringLiteral("vendor_id"), QString::asprintf("%04x", p.vendorId));
        o.insert(QStringLiteral("product_id"), QString::asprintf("%04x", p.productId));
    }
    return o;
}

int RunPorts(const QStringList& args) {
    Options opts(args);
    const bool json = JsonOption(opts);
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;
    const QList<PortEntry> ports = ListPorts();
    if (json) {
        QJsonArray list;
        for (const PortEntry& p : ports)
            list.append(PortJson(p));
        PrintJson(QJsonObject{{QStringLiteral("ports"), list}});
        return Success;
    }
    if (ports.isEmpty()) std::printf("no serial ports found\n");
    for (const PortEntry& p : ports) {
        // The names and descriptions are the devices' own.
        QString line = Printable(p.devicePath);
        // Empty fields drop out with their punctuation; a full line reads "/dev/ttyUSB0  Adapter
        // (Maker)  S/N 123  [USB]".
        if (!p.description.isEmpty()) line += QStringLiteral("  ") + Printable(p.description);
        if (!p.manufacturer.isEmpty())
            line += QStringLiteral(" (") + Printable(p.manufacturer) + QLatin1Char(')');
        if (!p.serialNumber.isEmpty()) line += QStringLiteral("  S/N ") + Printable(p.serialNumber);
        if (p.usbAdapter) line += QStringLiteral("  [USB]");
        std::printf("%s\n", line.toLocal8Bit().constData());
    }
    return Success;
}

const Command ports(
    "ports", QT_TRANSLATE_NOOP("qhtool", "ports [--json]"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "listet die seriellen Schnittstellen des Computers mit ihren Beschreibungen; --json gibt sie als "
        "ein JSON-Dokument aus"),
    RunPorts);

} // namespace
} // namespace qh::cli
