#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QSerialPortInfo;

namespace qh {

// One serial port of the computer as the user meets it.
struct PortEntry {
    QString name;       // short name: "ttyUSB0", "COM3"
    QString devicePath; // what the link and avrdude open: "/dev/ttyUSB0", "COM3"
    QString description;
    QString manufacturer;
    QString serialNumber;
    bool usbAdapter = false; // a USB serial adapter (it has USB vendor and product ids)
    quint16 vendorId = 0, productId = 0;

    // "ttyUSB0 — FT232R USB UART (FTDI)": the drop-down list's entry.
    QString ListText() const;
    // The device path, then description, manufacturer and serial number, one a line.
    QString Details() const;
};

PortEntry EntryFromInfo(const QSerialPortInfo& info);

// The ports of the computer, read afresh at every call, in the system's order.
QList<PortEntry> ListPorts();
// Tests stand in their own list; an empty function gives the system's back.
using PortSource = std::function<QList<PortEntry>()>;
void SetPortSource(PortSource source);

// A typed, stored or listed port name as the device path the link opens: on
// Linux "ttyUSB0" becomes "/dev/ttyUSB0", a name with a slash is a path ("./x" and
// "sub/x" from the current folder, made absolute); on Windows the COM name stays.
// Blanks around the text are dropped; empty stays empty.
QString DevicePathOf(const QString& nameOrPath);

// Index in ports of the entry that opens the same device as nameOrPath, or -1.
int FindPort(const QList<PortEntry>& ports, const QString& nameOrPath);

// The first USB serial adapter of ports, for a first start without a stored port.
std::optional<PortEntry> FirstUsbAdapter(const QList<PortEntry>& ports);

// Why a port did not open, for the user: "/dev/ttyUSB0: Permission denied", and
// on a permission failure how to get the right ("— add your user to the group
// dialout and log in again"). group is the device's owning group, when known.
QString OpenFailureText(const QString& devicePath, const QString& reason, bool permissionDenied,
                        const QString& group = {});

} // namespace qh
