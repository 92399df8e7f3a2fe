/*
 * Finds out why a serial port does not open and says so in German, mostly with a remedy.
 * ReadAccessFacts, ReadLockHolder and ModemManagerRunning gather facts from the system, while
 * AccessLine, InUseText and ModemManagerLine turn facts into text without asking the system
 * themselves. PermissionFailureText and OpenFailureHint join the two halves for a port that has
 * just failed. The facts are read anew at each call and describe that moment.
 */
#include "link/PortDiagnosis.h"

#include "link/PortCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace qh {

namespace {
QString GroupName(unsigned gid) {
#ifdef Q_OS_UNIX
    // The entry lies in storage that a later lookup may overwrite, so its name is copied at once.
    // A group without an entry goes by its number, which still compares correctly since all group
    // names here come from this function.
    if (const group* g = ::getgrgid(gid)) return QString::fromLocal8Bit(g->gr_name);
#endif
    return QString::number(gid);
}
} // namespace

AccessFacts ReadAccessFacts(const QString& device) {
    AccessFacts f;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    f.exists = ::stat(path.constData(), &st) == 0;
    if (f.exists) {
        f.ownerGroup = GroupName(st.st_gid);
        // Drops the file type and keeps the permission bits: a character device with 020660 gives
        // 0660.
        f.mode = st.st_mode & 07777;
        // The kernel is asked rather than mode and group evaluated here, so access control lists
        // and root's rights count as well.
        f.accessible = ::access(path.constData(), R_OK | W_OK) == 0;
    }
    const passwd* pw = ::getpwuid(::geteuid());
    f.userName = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    // The call with size 0 just counts. At least one slot is kept, which also covers a count of 0
    // and the -1 of a failure.
    std::vector<gid_t> groups(size_t(qMax(1, ::getgroups(0, nullptr))));
    const int n = ::getgroups(int(groups.size()), groups.data());
    // getgroups need not include the effective group, so it is added here; a resulting duplicate
    // is removed at the end.
    f.sessionGroups << GroupName(::getegid());
    for (int i = 0; i < n; ++i)
        f.sessionGroups << GroupName(groups[size_t(i)]);
    if (pw) {
        // These are the groups the user database lists, unlike the session's groups above, which
        // were fixed at login. If 64 slots are too few, the call fails and puts the number needed
        // into count: with 70 groups, the second call gets 70 slots.
        int count = 64;
        std::vector<gid_t> member(static_cast<size_t>(count));
        if (::getgrouplist(pw->pw_name, pw->pw_gid, member.data(), &count) < 0) {
            member.resize(size_t(count));
            ::getgrouplist(pw->pw_name, pw->pw_gid, member.data(), &count);
        }
        // The second bound matters if groups were added between the two calls, as count may then
        // exceed the slots.
        for (int i = 0; i < count && i < int(member.size()); ++i)
            f.memberOf << GroupName(member[size_t(i)]);
    }
#else
    f.exists = true;
    f.accessible = true; // Windows keeps no such rights on COM ports
    Q_UNUSED(device)
#endif
    f.sessionGroups.removeDuplicates();
    f.memberOf.removeDuplicates();
    return f;
}

// The order of the cases matters, as each builds on those before it having failed. The session's
// groups come before memberOf, since a user who already has the group in this session is normally
// in both and would otherwise be told to log in again.
QString AccessLine(const QString& device, const AccessFacts& f) {
    if (!f.exists)
        return QCoreApplication::translate("qh::PortDiagnosis",
                                           "%1 gibt es nicht: ist das Gerät eingesteckt? qhtool ports zeigt "
                                           "die gefundenen Schnittstellen.")
            .arg(device);
    if (f.accessible)
        return QCoreApplication::translate("qh::PortDiagnosis", "OK: %1 darf %2 öffnen.")
            .arg(f.userName, device);
    // Written in octal as chmod takes it, filled up to four digits: "660" becomes "0660".
    const QString mode = QString::number(f.mode, 8).rightJustified(4, QLatin1Char('0'));
    if (f.sessionGroups.contains(f.ownerGroup))
        return QCoreApplication::translate(
                   "qh::PortDiagnosis",
                   "%1 gehört der Gruppe '%2', die es nicht lesen und schreiben darf (Modus %3): sudo chmod "
                   "g+rw %1 (dauerhaft mit einer udev-Regel, MODE=\"0660\").")
            .arg(device, f.ownerGroup, mode);
    if (f.memberOf.contains(f.ownerGroup))
        return QCoreApplication::translate(
                   "qh::PortDiagnosis",
                   "%1 gehört der Gruppe '%2'; %3 ist darin, aber erst ab der nächsten Anmeldung: abmelden "
                   "und neu anmelden (oder für diese Shell: newgrp %2).")
            .arg(device, f.ownerGroup, f.userName);
    return QCoreApplication::translate("qh::PortDiagnosis",
                                       "%1 gehört der Gruppe '%2', in der %3 nicht ist: sudo usermod -aG %2 "
                                       "%3, danach abmelden und neu anmelden.")
        .arg(device, f.ownerGroup, f.userName);
}

bool ModemManagerRunning() {
#ifdef Q_OS_LINUX
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        // Folders with a number for a name are the processes. One that ends during the search
        // cannot be opened any more and is skipped.
        if (pid.isEmpty() || !pid[0].isDigit()) continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        // The kernel cuts this name to 15 characters; the 12 of "ModemManager" arrive whole, so an
        // exact comparison works.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ModemManager") return true;
    }
#endif
    return false;
}

QString ModemManagerLine(bool running, const PortEntry* device) {
    if (!running) return QCoreApplication::translate("qh::PortDiagnosis", "OK: ModemManager läuft nicht.");
    QString match = QStringLiteral("KERNEL==\"ttyACM*\"");
    // With known ids the rule is narrowed from all ttyACM devices to this model. udev compares the
    // ids as text, so they need four hex digits: 0x403 has to read 0403. device may be null, which
    // leaves the general rule.
    if (device && device->usbAdapter)
        match = QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\"")
                    .arg(device->vendorId, 4, 16, QLatin1Char('0'))
                    .arg(device->productId, 4, 16, QLatin1Char('0'));
    return QCoreApplication::translate(
               "qh::PortDiagnosis",
               "ModemManager läuft: er prüft neue ttyACM-Geräte und stört dabei die Boards. Abhilfe: die "
               "Zeile '%1, ENV{ID_MM_DEVICE_IGNORE}=\"1\"' in /etc/udev/rules.d/99-quendelhorn.rules, dann "
               "sudo udevadm control --reload-rules und das Gerät neu einstecken (oder: sudo systemctl "
               "disable --now ModemManager).")
        .arg(match);
}

QString PortLine(const PortEntry& e) {
    QStringList parts{e.devicePath};
    if (!e.description.isEmpty()) parts << e.description;
    if (!e.manufacturer.isEmpty()) parts << e.manufacturer;
    if (e.usbAdapter)
        parts << QStringLiteral("USB %1:%2")
                     .arg(e.vendorId, 4, 16, QLatin1Char('0'))
                     .arg(e.productId, 4, 16, QLatin1Char('0'));
    if (!e.serialNumber.isEmpty())
        parts << QCoreApplication::translate("qh::PortDiagnosis", "Seriennummer %1").arg(e.serialNumber);
    return parts.join(QStringLiteral(", "));
}

QList<PortEntry> CandidateOrder(QList<PortEntry> ports) {
    // The partition is stable, so the given order survives within both groups: ttyS0, ttyUSB1,
    // ttyUSB0 becomes ttyUSB1, ttyUSB0, ttyS0.
    std::stable_partition(ports.begin(), ports.end(), [](const PortEntry& e) { return e.usbAdapter; });
    return ports;
}

QStringList LockFolders() {
    return {
        QStringLiteral("/var/lock"),         QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"),   QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
}

std::optional<LockHolder> ReadLockHolder(const QString& device) {
#ifdef Q_OS_UNIX
    // The lock is named after the path below /dev, slashes made underscores.
    QString name = device;
    // As an example, "/dev/pts/3" leads to the lock file "LCK..pts_3".
    if (name.startsWith(QLatin1String("/dev/"))) name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The first folder whose lock names a living process decides; a stale or unreadable lock does
    // not end the search.
    for (const QString& folder : LockFolders()) {
        QFile lock(folder + QStringLiteral("/LCK..") + name);
        if (!lock.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> lines = lock.read(4096).split('\n');
        bool ok = false;
        LockHolder h;
        h.pid = lines.value(0).trimmed().toLongLong(&ok);
        // Signal 0 sends nothing and just tests whether the process exists; EPERM means that it
        // does, under another user. Numbers of 0 and below are sorted out first, because kill
        // would take them for process groups.
        if (!ok || h.pid <= 0 || (::kill(pid_t(h.pid), 0) != 0 && errno != EPERM)) continue; // stale
        QFile comm(QStringLiteral("/proc/%1/comm").arg(h.pid));
        // The running process's own name is preferred; where /proc does not offer it, the lock's
        // second line is used, and the name stays empty if that is missing too.
        h.name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                                : QString::fromLocal8Bit(lines.value(1).trimmed());
        return h;
    }
#else
    Q_UNUSED(device)
#endif
    return std::nullopt;
}

QString InUseText(const QString& device, const std::optional<LockHolder>& holder) {
    QString who;
    if (holder)
        who = holder->name.isEmpty()
                  ? QCoreApplication::translate("PortDiagnosis", " (Prozess %1)").arg(holder->pid)
                  : QCoreApplication::translate("PortDiagnosis", " (%1, Prozess %2)")
                        .arg(holder->name)
                        .arg(holder->pid);
    return QCoreApplication::translate("PortDiagnosis",
                                       "%1: die Schnittstelle benutzt gerade ein anderes "
                                       "Programm%2; erst nach dessen Ende lässt sie sich öffnen.")
        .arg(device, who);
}

QString PermissionFailureText(const QString& device, const QString& reason) {
    const std::optional<LockHolder> holder = ReadLockHolder(device);
    const AccessFacts facts = ReadAccessFacts(device);
    // The serial port library reports a lock held by another process as a permission error.
    if (holder || (facts.exists && facts.accessible)) return InUseText(device, holder);
    return OpenFailureText(device, reason, true, facts.ownerGroup);
}

QString OpenFailureHint(const QString& path) {
    // Existence comes first, as the remaining hint makes sense only for a device that is there. An
    // empty result means that there is nothing to add to the plain failure, which on Windows is
    // the regular case.
    if (const AccessFacts f = ReadAccessFacts(path); !f.exists) return AccessLine(path, f);
    if (ModemManagerRunning() && QFileInfo(path).fileName().startsWith(QStringLiteral("ttyACM")))
        return QCoreApplication::translate("qh::PortDiagnosis",
                                           "ModemManager läuft und hält %1 womöglich gerade belegt (qhtool "
                                           "doctor zeigt, wie man ihn fernhält).")
            .arg(path);
    return {};
}

} // namespace qh
