/*
 * Lists the serial ports as entries and finds one of them by a typed or stored name. ListPorts
 * asks the system unless SetPortSource has put another source in its place. DevicePathOf brings
 * names into one form, so that on Unix a bare name and a full path lead FindPort to the same
 * entry.
 */
#include "link/PortCatalog.h"

#include <QDir>
#include <QSerialPortInfo>

namespace qh {

namespace {
PortSource& Source() {
    // One source for the whole process, created on first use; while it is empty, ListPorts asks
    // the system.
    static PortSource source;
    return source;
}
// COM names are the same whatever their case; device paths are not.
Qt::CaseSensitivity PathCase() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}
} // namespace

QString PortEntry::ListText() const {
    QString text = name;
    if (!description.isEmpty()) text += QStringLiteral(" — ") + description;
    if (!manufacturer.isEmpty()) text += QStringLiteral(" (") + manufacturer + QLatin1Char(')');
    return text;
}

QString PortEntry::Details() const {
    QStringList lines{devicePath};
    if (!description.isEmpty()) lines << description;
    if (!manufacturer.isEmpty()) lines << manufacturer;
    if (!serialNumber.isEmpty()) lines << QStringLiteral("S/N ") + serialNumber;
    return lines.join(QLatin1Char('\n'));
}

PortEntry EntryFromInfo(const QSerialPortInfo& info) {
    PortEntry e;
    e.name = info.portName();
    // Without a system location the short name has to do, which DevicePathOf puts below /dev on
    // Unix.
    e.devicePath = DevicePathOf(info.systemLocation().isEmpty() ? info.portName() : info.systemLocation());
#ifdef Q_OS_WIN
    // The system location is "\\.\COM3"; the link and avrdude take the COM name.
    e.devicePath = info.portName();
#endif
    e.description = info.description();
    e.manufacturer = info.manufacturer();
    e.serialNumber = info.serialNumber();
    // Both ids are required, because the udev rule against ModemManager is built from the pair.
    e.usbAdapter = info.hasVendorIdentifier() && info.hasProductIdentifier();
    e.vendorId = info.vendorIdentifier();
    e.productId = info.productIdentifier();
    return e;
}

QList<PortEntry> ListPorts() {
    if (Source()) return Source()();
    QList<PortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << EntryFromInfo(info);
    return ports;
}

void SetPortSource(PortSource source) {
    Source() = std::move(source);
}

QString DevicePathOf(const QString& nameOrPath) {
    const QString name = nameOrPath.trimmed();
    if (name.isEmpty()) return {};
#ifdef Q_OS_UNIX
    // Only a bare name is one of the system's devices; with a slash it is a path, a
    // relative one from the current folder ("./ttyV0" is not "/dev/./ttyV0").
    if (!name.contains(QLatin1Char('/'))) return QStringLiteral("/dev/") + name;
    // From /home/me, "sub/../x" becomes "/home/me/x", while an absolute path is merely tidied.
    // Links are not followed, so a link to a port does not match the port's own path.
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
#else
    return name;
#endif
}

int FindPort(const QList<PortEntry>& ports, const QString& nameOrPath) {
    const QString path = DevicePathOf(nameOrPath);
    // An empty name stops here, as it would otherwise equal an entry that has no device path.
    if (path.isEmpty()) return -1;
    for (int i = 0; i < ports.size(); ++i)
        if (ports[i].devicePath.compare(path, PathCase()) == 0) return i;
    return -1;
}

std::optional<PortEntry> FirstUsbAdapter(const QList<PortEntry>& ports) {
    for (const PortEntry& p : ports)
        if (p.usbAdapter) return p;
    return std::nullopt;
}

QString OpenFailureText(const QString& devicePath, const QString& reason, bool permissionDenied,
                        const QString& group) {
    QString text = devicePath + QStringLiteral(": ") + reason;
    // The advice needs a group to name; without one the text ends after the reason.
    if (permissionDenied && !group.isEmpty())
        text +=
            QStringLiteral(" — add your user to the group ") + group + QStringLiteral(" and log in again");
    return text;
}

} // namespace qh
