#pragma once
#include "link/PortCatalog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace qh {

// What is known of a serial device while it is open, to find it again after it vanished.
struct DeviceIdentity {
    QString path;         // as opened (a typed path, /dev/ttyUSB1, a link to a pseudo-terminal)
    QString serialNumber; // the USB serial number; empty when the device has none
    bool hasUsbIds = false;
    quint16 vendorId = 0, productId = 0;
};

// The identity of the device at path (the system's entry for it, when it has one).
DeviceIdentity IdentifyDevice(const QString& path, const QList<PortEntry>& ports);

// Where the device is now: its old path when that exists again (and the system lists no
// other USB device there); otherwise the one port
// with the same USB serial number, or, for a device without one, the one port with the
// same vendor:product (two alike are ambiguous: none is taken). Empty while it is away.
QString FindDevice(const DeviceIdentity& id, const QList<PortEntry>& ports,
                   const std::function<bool(const QString&)>& exists);

// Looks for a vanished device a few times a second, and only while one is missing.
class PortWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int LookIntervalMs = 330;

    explicit PortWatcher(QObject* parent = nullptr);
    void Start(const DeviceIdentity& id);
    void Stop();
    bool Watching() const;

signals:
    // The device is there again under path; the watcher keeps looking until stopped.
    void DeviceBack(const QString& path);

private:
    void Look();
    QTimer* timer;
    DeviceIdentity wanted;
};

} // namespace qh
