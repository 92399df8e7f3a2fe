#include "link/PortWatcher.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QTimer>

namespace qh {

QList<FoundPort> SystemPorts() {
    QList<FoundPort> out;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        FoundPort e;
        e.path = info.systemLocation();
        e.description = info.description();
        e.manufacturer = info.manufacturer();
        e.serialNumber = info.serialNumber();
        e.hasUsbIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
        e.vendorId = info.vendorIdentifier();
        e.productId = info.productIdentifier();
        out.append(e);
    }
    return out;
}

DeviceIdentity IdentifyDevice(const QString& path, const QList<FoundPort>& ports) {
    DeviceIdentity id;
    id.path = path;
    // A link (/dev/serial/by-id/..., a simulator's link) names the same device as its target.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const FoundPort& e : ports) {
        if (e.path != path && (target.isEmpty() || QFileInfo(e.path).canonicalFilePath() != target)) continue;
        id.serialNumber = e.serialNumber;
        id.hasUsbIds = e.hasUsbIds;
        id.vendorId = e.vendorId;
        id.productId = e.productId;
        break;
    }
    return id;
}

namespace {
bool SameIds(const DeviceIdentity& id, const FoundPort& e) {
    return e.hasUsbIds && e.vendorId == id.vendorId && e.productId == id.productId;
}
// Whether e can be the device id describes: the serial number decides when there is one.
bool SameDevice(const DeviceIdentity& id, const FoundPort& e) {
    if (!id.serialNumber.isEmpty())
        return e.serialNumber == id.serialNumber && (!id.hasUsbIds || SameIds(id, e));
    return !id.hasUsbIds || SameIds(id, e);
}
} // namespace

QString FindDevice(const DeviceIdentity& id, const QList<FoundPort>& ports,
                   const std::function<bool(const QString&)>& exists) {
    if (exists(id.path)) {
        // Another adapter plugged in meanwhile may have been given the old name.
        bool other = false;
        for (const FoundPort& e : ports)
            if (e.path == id.path) other = !SameDevice(id, e);
        if (!other) return id.path;
    }
#ifdef Q_OS_LINUX
    // The kernel may give a replugged adapter another name; its USB identity stays.
    if (!id.serialNumber.isEmpty()) {
        for (const FoundPort& e : ports)
            if (SameDevice(id, e)) return e.path;
        return {};
    }
    if (id.hasUsbIds) {
        QString found;
        for (const FoundPort& e : ports) {
            if (!SameIds(id, e)) continue;
            if (!found.isEmpty()) return {}; // two alike: which one is ours?
            found = e.path;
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
    QList<FoundPort> ports;
    if (wanted.hasUsbIds || !wanted.serialNumber.isEmpty()) ports = SystemPorts();
#else
    // COM names are no files: the port is back when the system lists it again.
    const QList<FoundPort> ports = SystemPorts();
    const auto exists = [&ports](const QString& p) {
        for (const FoundPort& e : ports)
            if (e.path.endsWith(p, Qt::CaseInsensitive)) return true;
        return false;
    };
#endif
    const QString path = FindDevice(wanted, ports, exists);
    if (!path.isEmpty()) emit DeviceBack(path);
}

} // namespace qh
