#pragma once
#include "link/PortWatcher.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qh {

// The checks of qhtool doctor (and the one-sentence hint of the desktop program's
// open-failure box) as functions of facts read from the system, so that each rule
// can be tried with facts made up for it.

// Who may open a device, as the system says.
struct AccessFacts {
    bool exists = false;
    bool accessible = false; // read and write allowed for this process
    QString ownerGroup;      // the device's group
    unsigned mode = 0;       // permission bits
    QString userName;
    QStringList sessionGroups; // the groups this process runs with
    QStringList memberOf;      // the groups the user belongs to now (a new login takes them up)
};
AccessFacts ReadAccessFacts(const QString& device);

// One line: OK, or what keeps the user from the device and the command that mends it.
QString AccessLine(const QString& device, const AccessFacts& facts);

// ModemManager probes new ttyACM devices with AT commands, which disturbs a board.
bool ModemManagerRunning();
QString ModemManagerLine(bool running, const PortEntry* device);

// A port as the doctor lists it: path, description, manufacturer, vendor:product, serial number.
QString PortLine(const PortEntry& e);

// Serial adapters on USB first, then the rest, each group in the system's order.
QList<PortEntry> CandidateOrder(QList<PortEntry> ports);

// The process that holds a device's lock file (the serial port library's "LCK.." file, or
// one of another program in the same folders), while it runs.
struct LockHolder {
    qint64 pid = 0;
    QString name; // the process's command name, or the one the lock file gives
};
std::optional<LockHolder> ReadLockHolder(const QString& device);
// The folders searched, in the order the serial port library tries them.
QStringList LockFolders();

// "The port is in use by another program", naming the holder when known.
QString InUseText(const QString& device, const std::optional<LockHolder>& holder);

// Why an open that the system refused for permission failed: another program holding
// the device (its lock, or this user may read and write it anyway), else the rights.
QString PermissionFailureText(const QString& device, const QString& reason);

// The sentence the open-failure box adds to the system's reason for a device path; empty
// when there is nothing to say.
QString OpenFailureHint(const QString& path);

} // namespace qh
