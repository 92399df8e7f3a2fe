#pragma once
#include "params/ParamRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;

namespace qh {

// The five parameter sets of a board as they were read before an update.
struct BoardBackup {
    std::array<ParamRecord, ParamSetCount> sets;
    QString boardVersion; // "V0.74"; empty when the board did not say
    int activeSet = 0;    // 0: not known
    QDateTime time;
};

// Sets read from a backup folder (or any folder of SetN.qhp files): the ones present.
struct BackupFiles {
    std::array<std::optional<ParamRecord>, ParamSetCount> sets;
    QString boardVersion;
    int activeSet = 0;
    QDateTime time; // invalid when backup.txt does not say
    // Sets whose name the backup could not keep byte for byte (backup.txt says which).
    std::array<bool, ParamSetCount> nameNotKept{};
    // Per set, the values a restore writes that the editor would not offer.
    std::array<QStringList, ParamSetCount> notes;
};

// <user data folder>/Backups
QString DefaultBackupsFolder();
// "Set1.qhp" .. "Set5.qhp"
QString BackupSetFileName(int set);
// "<yyyy-mm-dd_hh-mm-ss>_<board version>"
QString BackupFolderName(const BoardBackup& b);

// "<yyyy-mm-dd_hh-mm-ss>_<label>", the label kept usable in a folder name.
QString BackupFolderName(const QDateTime& time, const QString& label);

// A backup folder written whole: its files go into a hidden folder under root, which
// Commit() renames to its name (with the next number when that is taken, so an existing
// backup is never overwritten). Left uncommitted, the hidden folder is removed.
class PartialBackupFolder {
public:
    explicit PartialBackupFolder(const QString& root);
    ~PartialBackupFolder();
    PartialBackupFolder(const PartialBackupFolder&) = delete;
    PartialBackupFolder& operator=(const PartialBackupFolder&) = delete;

    // False (and error) when root or the hidden folder cannot be made.
    bool Valid(QString* error) const;
    QString Path() const;
    QString FilePath(const QString& name) const;
    // The folder's final path; empty (and error) when it cannot be renamed.
    QString Commit(const QString& name, QString* error);

private:
    QString root;
    std::unique_ptr<QTemporaryDir> partial;
    QString problem;
};

// Writes the backup as a new folder under root and returns its path. The files go into
// a hidden folder beside it that is renamed at the end, so a folder with the backup's
// name is always complete; an existing backup is never overwritten. Empty (and error)
// on failure, with nothing left behind.
QString WriteBackup(const QString& root, const BoardBackup& b, QString* error);

// One line for each set whose name the files cannot keep byte for byte, naming the
// characters lost; empty when the backup holds every set as the board does.
QStringList BackupNotes(const BoardBackup& b);

// False (and error) when the folder holds no set file or one cannot be read.
bool ReadBackupFolder(const QString& folder, BackupFiles& out, QString* error);
// The sets a restore is to write (1..5; all five when empty), each checked as a
// restore must check it (LoadRestorableParamFile). False (and error) when one is
// missing or is no parameter file: then nothing is to be written.
bool ReadBackupForRestore(const QString& folder, const std::vector<int>& sets, BackupFiles& out,
                          QString* error);
// The restore question, naming the backup by its time and the board's version.
QString RestoreQuestion(const BackupFiles& files, const QString& folder);

// Reads a record over the board's current one: bytes the file does not hold keep
// the board's values, as a load in the editor does.
ParamRecord RestoredRecord(const ParamRecord& onBoard, const ParamRecord& fromFile);

// Reads one set from the board: false when it does not arrive.
using ReadSetFn = std::function<bool(int set, ParamRecord& out)>;
// Reads all five sets; false and the first missing set when one does not arrive.
bool ReadAllSets(const ReadSetFn& read, BoardBackup& b, int* missing);

// The setting "Backup before update": [Setup] BackupBeforeUpdate = on / ask / off.
enum class BackupPolicy { On, Ask, Off };
inline constexpr const char* BackupPolicyKey = "BackupBeforeUpdate";
// The same choice for the backup over the programmer before an ISP write.
inline constexpr const char* IspBackupPolicyKey = "BackupBeforeIsp";
BackupPolicy BackupPolicySetting(const char* key = BackupPolicyKey);
void SetBackupPolicySetting(BackupPolicy p, const char* key = BackupPolicyKey);

} // namespace qh
