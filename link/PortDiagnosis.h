#pragma once
#include "link/PortWatcher.h"

#include <QString>
#include <QStringList>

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

// The sentence the open-failure box adds to the system's reason for a device path; empty
// when there is nothing to say.
QString OpenFailureHint(const QString& path);

} // namespace qh
