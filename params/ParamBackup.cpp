/*
 * Saves a board's parameter sets as a folder of set files plus an information file, and reads such
 * folders back, either as they are or checked for a restore. WriteBackup fills a
 * PartialBackupFolder file by file, and only its Commit gives the folder the final name; a return
 * before that lets the destructor drop the work. Both readers reset their output, load the set
 * files and leave the information file to ReadInfo, whose gaps do not make a read fail. Sets are
 * numbered from 1, while the arrays holding them start at 0.
 */
#include "params/ParamBackup.h"

#include "base/SafeFile.h"
#include "base/SettingsStore.h"
#include "base/UserData.h"
#include "params/ParamFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qh {

namespace {
// WriteInfo and ReadInfo share these names; with a changed one, backups already on disk would lose
// that information when read.
constexpr const char* InfoFileName = "backup.txt";
constexpr const char* InfoSection = "Backup";
constexpr const char* NamesNotKeptKey = "NamesNotKept";

// The sets whose name the files cannot keep, as "2,5".
QByteArray NamesNotKept(const BoardBackup& b) {
    QByteArrayList sets;
    for (int set = 1; set <= ParamSetCount; ++set)
        if (!NameBytesNotKept(b.sets[size_t(set - 1)]).empty()) sets << QByteArray::number(set);
    return sets.join(',');
}

// Keeps a version text the board sent usable as part of a folder name.
QString FolderSafe(const QString& text) {
    // Only letters, digits, dots and hyphens pass, so "V0.74 a/b" becomes "V0.74_a_b" and no path
    // separator reaches the folder name.
    QString out;
    for (QChar c : text)
        out +=
            (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-')) ? c : QLatin1Char('_');
    return out.isEmpty() ? QStringLiteral("unbekannt") : out;
}

bool WriteInfo(const QString& path, const BoardBackup& b, QString* error) {
    ProfileText ini;
    // Stored in the same form as in the folder name, so a board that gave no version reads back as
    // "unbekannt" and not as an empty text.
    ini.Write(InfoSection, "Version", FolderSafe(b.boardVersion).toUtf8());
    ini.Write(InfoSection, "ActiveSet", QByteArray::number(b.activeSet));
    // ISODate keeps whole seconds only; ReadInfo has to parse the same format.
    ini.Write(InfoSection, "Time", b.time.toString(Qt::ISODate).toUtf8());
    // The key is left out when every name is kept, and ReadInfo takes a missing key as no set
    // marked.
    if (const QByteArray sets = NamesNotKept(b); !sets.isEmpty())
        ini.Write(InfoSection, NamesNotKeptKey, sets);
    return SaveProfile(path, ini, error);
}

// backup.txt: the board's version, its active set and the time, where it says them.
void ReadInfo(const QString& folder, BackupFiles& out) {
    // Only a regular file of sensible size: the folder may be anyone's.
    QByteArray infoText;
    // When the file cannot be read, out simply keeps its defaults: empty version, active set 0,
    // invalid time. The caller is not told, as the sets are usable without it.
    if (ReadWholeFile(QDir(folder).filePath(QString::fromLatin1(InfoFileName)), 64 * 1024, infoText,
                      nullptr)) {
        const ProfileText ini(infoText);
        out.boardVersion = QString::fromUtf8(ini.Read(InfoSection, "Version").value_or(QByteArray()));
        const auto active = ParseProfileInt(ini.Read(InfoSection, "ActiveSet").value_or(QByteArray()));
        // Text that is no number and numbers outside 1 to ParamSetCount both become 0, the value
        // for "not known".
        out.activeSet = active && *active >= 1 && *active <= ParamSetCount ? *active : 0;
        out.time = QDateTime::fromString(
            QString::fromUtf8(ini.Read(InfoSection, "Time").value_or(QByteArray())), Qt::ISODate);
        // "2,5" marks indexes 1 and 4. The range check below keeps a damaged list from writing
        // past the array.
        for (const QByteArray& part :
             ini.Read(InfoSection, NamesNotKeptKey).value_or(QByteArray()).split(',')) {
            const auto set = ParseProfileInt(part);
            if (set && *set >= 1 && *set <= ParamSetCount) out.nameNotKept[size_t(*set - 1)] = true;
        }
    }
}
} // namespace

QString DefaultBackupsFolder() {
    return DefaultUserDataFolder() + QStringLiteral("/Backups");
}

QStringList BackupNotes(const BoardBackup& b) {
    QStringList notes;
    for (int set = 1; set <= ParamSetCount; ++set) {
        const ParamRecord& r = b.sets[size_t(set - 1)];
        QStringList lost;
        // The position is counted from 1 within the name and the value given as two hex digits: a
        // 10 in the byte at rec::Name + 2 is listed as "3 = 0x0a".
        for (int byte : NameBytesNotKept(r))
            lost << QStringLiteral("%1 = 0x%2")
                        .arg(byte - rec::Name + 1)
                        .arg(r[byte], 2, 16, QLatin1Char('0'));
        if (!lost.isEmpty())
            notes << QCoreApplication::translate(
                         "ParamBackup", "Hinweis: Der Name von Satz %1 lässt sich in der Datei nicht "
                                        "Byte für Byte halten (Zeichen %2); er wird anders "
                                        "zurückgeschrieben.")
                         .arg(set)
                         .arg(lost.join(QStringLiteral(", ")));
    }
    return notes;
}

QString BackupSetFileName(int set) {
    return QStringLiteral("Set%1.qhp").arg(set);
}

QString BackupFolderName(const QDateTime& time, const QString& label) {
    // Fields run from year to second with leading zeros, so sorting by name also sorts by time.
    // The time uses hyphens because Windows allows no colon in a file name.
    return time.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QLatin1Char('_') + FolderSafe(label);
}

QString BackupFolderName(const BoardBackup& b) {
    return BackupFolderName(b.time, b.boardVersion);
}

// A constructor cannot return a failure, so the reason is kept in problem, which Valid() hands out
// and Commit() checks first.
PartialBackupFolder::PartialBackupFolder(const QString& root) : root(root) {
    if (!QDir().mkpath(root)) {
        problem = QCoreApplication::translate("qh::ParamBackup", "Der Ordner %1 kann nicht angelegt werden.")
                      .arg(root);
        return;
    }
    // Made inside root and not in the system's temporary folder, so the rename in Commit() stays
    // on one volume. QTemporaryDir replaces the X's to get an unused name.
    partial = std::make_unique<QTemporaryDir>(root + QStringLiteral("/.backup-XXXXXX"));
    if (!partial->isValid())
        problem =
            QCoreApplication::translate("qh::ParamBackup", "Im Ordner %1 kann nicht geschrieben werden: %2")
                .arg(root, partial->errorString());
}

// Defined here because the header only declares QTemporaryDir, and unique_ptr needs the full type
// to delete it. Deleting it removes the hidden folder unless Commit() succeeded.
PartialBackupFolder::~PartialBackupFolder() = default;

bool PartialBackupFolder::Valid(QString* error) const {
    if (problem.isEmpty()) return true;
    if (error) *error = problem;
    return false;
}

// Empty when root could not be made, as partial is then null. After a successful Commit() this is
// still the old hidden path; use the path Commit() returned.
QString PartialBackupFolder::Path() const {
    return partial ? partial->path() : QString();
}

QString PartialBackupFolder::FilePath(const QString& name) const {
    return partial ? partial->filePath(name) : QString();
}

QString PartialBackupFolder::Commit(const QString& name, QString* error) {
    if (!Valid(error)) return {};
    // Two backups in the same second get a number rather than one replacing the other;
    // a name another backup takes between the check and the rename counts as taken.
    for (int n = 1; n < 100; ++n) {
        // n = 1 gives the plain name, n = 2 "name_2", up to "name_99". If all are taken, the loop
        // ends and the error below is reported.
        const QString target =
            root + QLatin1Char('/') + name + (n > 1 ? QStringLiteral("_%1").arg(n) : QString());
        if (QFileInfo::exists(target)) continue;
        if (!QDir().rename(partial->path(), target)) {
            if (QFileInfo::exists(target)) continue;
            // The rename failed though the name is free, so another number would not help.
            break;
        }
        // Only after the rename: switched off earlier, a failed commit would leave the hidden
        // folder behind.
        partial->setAutoRemove(false);
        // The rename changed the entries of root, so root is synced and not the new folder.
        SyncFolder(root);
        return target;
    }
    if (error)
        *error = QCoreApplication::translate("qh::ParamBackup",
                                             "Der Sicherungsordner %1 kann nicht angelegt werden.")
                     .arg(root + QLatin1Char('/') + name);
    return {};
}

QString WriteBackup(const QString& root, const BoardBackup& b, QString* error) {
    PartialBackupFolder folder(root);
    if (!folder.Valid(error)) return {};
    // Each early return from here on destroys folder, and with it the files written so far.
    for (int set = 1; set <= ParamSetCount; ++set)
        if (!SaveParamFile(folder.FilePath(BackupSetFileName(set)), b.sets[size_t(set - 1)], error))
            return {};
    if (!WriteInfo(folder.FilePath(QString::fromLatin1(InfoFileName)), b, error)) return {};
    return folder.Commit(BackupFolderName(b), error);
}

bool ReadBackupFolder(const QString& folder, BackupFiles& out, QString* error) {
    out = BackupFiles();
    bool any = false;
    for (int set = 1; set <= ParamSetCount; ++set) {
        const QString path = QDir(folder).filePath(BackupSetFileName(set));
        // A missing set is no error here: with only Set2 and Set4 present, indexes 1 and 3 are
        // filled and the others stay empty.
        if (!QFileInfo(path).isFile()) continue;
        ParamRecord r;
        // One unreadable file fails the whole read. Sets loaded before it remain in out, so out
        // counts only when true is returned.
        if (!LoadParamFile(path, r, error)) return false;
        out.sets[size_t(set - 1)] = r;
        any = true;
    }
    if (!any) {
        if (error)
            *error = QCoreApplication::translate("qh::ParamBackup",
                                                 "Im Ordner %1 liegt keine Datei Set1.qhp .. Set5.qhp.")
                         .arg(folder);
        return false;
    }
    ReadInfo(folder, out);
    return true;
}

bool ReadBackupForRestore(const QString& folder, const std::vector<int>& sets, BackupFiles& out,
                          QString* error) {
    out = BackupFiles();
    // The numbers index the arrays directly, so callers must pass 1 to ParamSetCount.
    std::vector<int> chosen = sets;
    if (chosen.empty())
        for (int set = 1; set <= ParamSetCount; ++set)
            chosen.push_back(set);
    // Checked first, so a wrong path is reported as such and not as a list of missing files.
    if (!QFileInfo(folder).isDir()) {
        if (error)
            *error = QCoreApplication::translate("ParamBackup", "%1 ist kein Ordner.")
                         .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Missing files are listed together: the user may then choose the sets to write.
    QStringList missing;
    for (int set : chosen) {
        const QFileInfo info(QDir(folder).filePath(BackupSetFileName(set)));
        // exists() follows links, so a link to a missing target counts as not existing. It is not
        // listed as missing but goes on to the loader, which reports its own reason.
        if (!info.exists() && !info.isSymLink()) missing << BackupSetFileName(set);
    }
    if (!missing.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("ParamBackup", "Im Ordner %1 fehlt %2; nichts geschrieben.")
                         .arg(QDir::toNativeSeparators(folder), missing.join(QStringLiteral(", ")));
        return false;
    }
    for (int set : chosen) {
        ParamRecord r;
        QString problem;
        // The reason goes into a local text first, so that the remark that nothing was written can
        // be added to it.
        if (!LoadRestorableParamFile(QDir(folder).filePath(BackupSetFileName(set)), r, &problem,
                                     &out.notes[size_t(set - 1)])) {
            if (error) *error = problem + QCoreApplication::translate("ParamBackup", "; nichts geschrieben.");
            return false;
        }
        out.sets[size_t(set - 1)] = r;
    }
    ReadInfo(folder, out);
    return true;
}

QString RestoreQuestion(const BackupFiles& files, const QString& folder) {
    // Without a time from backup.txt, the folder path has to tell the user which backup is meant.
    if (!files.time.isValid())
        return QCoreApplication::translate("ParamBackup",
                                           "Parametersätze aus der Sicherung %1 zurückschreiben?")
            .arg(QDir::toNativeSeparators(folder));
    // Both texts go in with one arg call, so a "%1" inside a version read from the file is not
    // taken for a placeholder.
    return QCoreApplication::translate(
               "ParamBackup", "Parametersätze aus der Sicherung vom %1 (Version %2) zurückschreiben?")
        .arg(files.time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
             files.boardVersion.isEmpty() ? QCoreApplication::translate("ParamBackup", "unbekannt")
                                          : files.boardVersion);
}

ParamRecord RestoredRecord(const ParamRecord& onBoard, const ParamRecord& fromFile) {
    ParamRecord r = fromFile;
    // The compass orientation is not filed, so fromFile has no saved value for it; copying its
    // byte would overwrite the board's setting.
    r[rec::CompassOrientation] = onBoard[rec::CompassOrientation];
    for (int i = 0; i < rec::ReservedSize; ++i)
        r[rec::Reserved + i] = onBoard[rec::Reserved + i];
    return r;
}

// Fills only b.sets; version, active set and time are left to the caller. It stops at the first
// set that fails, so after false b holds just the sets before it. missing may be null and is not
// touched on success.
bool ReadAllSets(const ReadSetFn& read, BoardBackup& b, int* missing) {
    for (int set = 1; set <= ParamSetCount; ++set) {
        if (!read(set, b.sets[size_t(set - 1)])) {
            if (missing) *missing = set;
            return false;
        }
    }
    return true;
}

BackupPolicy BackupPolicySetting(const char* key) {
    const QString v =
        Settings().String(QStringLiteral("Setup"), QString::fromLatin1(key)).trimmed().toLower();
    if (v == QLatin1String("ask")) return BackupPolicy::Ask;
    if (v == QLatin1String("off")) return BackupPolicy::Off;
    // Anything but "ask" or "off" counts as on, so a mistyped value still leads to a backup.
    return BackupPolicy::On;
}

// The words must match those BackupPolicySetting compares with; a further policy needs a case in
// both, or it is stored as "on".
void SetBackupPolicySetting(BackupPolicy p, const char* key) {
    Settings().SetString(QStringLiteral("Setup"), QString::fromLatin1(key),
                         p == BackupPolicy::Ask   ? QStringLiteral("ask")
                         : p == BackupPolicy::Off ? QStringLiteral("off")
                                                  : QStringLiteral("on"));
}

} // namespace qh
