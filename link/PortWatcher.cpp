#include "link/PortWatcher.h"

#include <QFileInfo>
#include <QTimer>

namespace qh {

DeviceIdentity IdentifyDevice(const QString& path, const QList<PortEntry>& ports) {
    DeviceIdentity id;
    id.path = path;
    // A link (/dev/serial/by-id/..., a simulator's link) names the same device as its target.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const PortEntry& e : ports) {
        if (e.devicePath != path &&
            (target.isEmpty() || QFileInfo(e.devicePath).canonicalFilePath() != target))
            continue;
        id.serialNumber = e.serialNumber;
        id.hasUsbIds = e.usbAdapter;
        id.vendorId = e.vendorId;
        id.productId = e.productId;
        break;
    }
    return id;
}

namespace {
bool SameIds(const DeviceIdentity& id, const PortEntry& e) {
    return e.usbAdapter && e.vendorId == id.vendorId && e.productId == id.productId;
}
// Whether e can be the device id describes: the serial number decides when there is one.
bool SameDevice(const DeviceIdentity& id, const PortEntry& e) {
    if (!id.serialNumber.isEmpty())
        return e.serialNumber == id.serialNumber && (!id.hasUsbIds || SameIds(id, e));
    return !id.hasUsbIds || SameIds(id, e);
}
} // namespace

QString FindDevice(const DeviceIdentity& id, const QList<PortEntry>& ports,
                   const std::function<bool(const QString&)>& exists) {
    if (exists(id.path)) {
        // Another adapter plugged in meanwhile may have been given the old name.
        bool other = false;
        for (const PortEntry& e : ports)
            if (e.devicePath == id.path) other = !SameDevice(id, e);
        if (!other) return id.path;
    }
#ifdef Q_OS_LINUX
    // The kernel may give a replugged adapter another name; its USB identity stays.
    if (!id.serialNumber.isEmpty()) {
        for (const PortEntry& e : ports)
            if (SameDevice(id, e)) return e.devicePath;
        return {};
    }
    if (id.hasUsbIds) {
        QString found;
        for (const PortEntry& e : ports) {
            if (!SameIds(id, e)) continue;
            if (!found.isEmpty()) return {}; // two alike: which one is ours?
            found = e.devicePath;
        }
        return found;
    }
#else
    Q_UNUSED(ports)
#endif
    return {};
}

PortWatcher::PortWatcher(QObject* parent) : QObject(parent), timer(new QTimer(this)) {
    timer->setInterval(LookIntervalMs);
    timer->setTimerType(Qt::CoarseTimer);
    connect(timer, &QTimer::timeout, this, &PortWatcher::Look);
}

void PortWatcher::Start(const DeviceIdentity& id) {
    wanted = id;
    timer->start();
}

void PortWatcher::Stop() {
    timer->stop();
}

bool PortWatcher::Watching() const {
    return timer->isActive();
}

void PortWatcher::Look() {
    // The system's list is asked only when there is an identity to compare with.
#ifdef Q_OS_UNIX
    const auto exists = [](const QString& p) { return QFileInfo::exists(p); };
    QList<PortEntry> ports;
    if (wanted.hasUsbIds || !wanted.serialNumber.isEmpty()) ports = ListPorts();
#else
    // COM names are no files: the port is back when the system lists it again.
    const QList<PortEntry> ports = ListPorts();
    const auto exists = [&ports](const QString& p) {
        for (const PortEntry& e : ports)
            if (e.devicePath.endsWith(p, Qt::CaseInsensitive)) return true;
        return false;
    };
#endif
    const QString path = FindDevice(wanted, ports, exists);
    if (!path.isEmpty()) emit DeviceBack(path);
}

} // namespace qh
