#pragma once
#include "base/Console.h"
#include "firmware/Avrdude.h"
#include "params/ParamBackup.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace qh {

class Dialogs;

// The ISP write as both programs run it: avrdude's chip erase takes the EEPROM (the
// parameter sets) with it, so the EEPROM, flash and fuses are read through the same
// programmer first, into a backup folder beside the parameter backups, and the EEPROM
// is offered back after the write.

inline constexpr int AvrdudeNotStarted = -2;

// After the write: write the EEPROM back without asking, not at all, or ask.
enum class EepromRestore { Ask, Yes, No };

struct IspRunSetup {
    BackupPolicy backup = BackupPolicy::On; // [Setup] BackupBeforeIsp
    QString backupRoot;                     // the parameter backups' folder
    EepromRestore restore = EepromRestore::Ask;
    // Runs avrdude with arguments in folder and returns its exit code (-1: it did not
    // end by itself; AvrdudeNotStarted: it could not be started, said by the runner).
    std::function<int(const QStringList& arguments, const QString& folder)> run;
    // The user stopped the run: nothing more is started.
    std::function<bool()> stopped;
};

struct IspRunResult {
    bool backupOk = true; // made whole, or not wanted
    QString backupFolder; // empty when none was made
    bool written = false; // the write was started
    int writeExit = -1;
    enum class Restore { NotOffered, Declined, Done, Failed };
    Restore restore = Restore::NotOffered;
    // avrdude's write and the backup both succeeded (and a restore asked for, too).
    bool Ok() const { return backupOk && written && writeExit == 0 && restore != Restore::Failed; }
};

// The backup (when wanted), the write (write in writeFolder), the EEPROM written back
// (when a backup holds it), each reported on out; a failed backup read asks whether to
// go on without one (default No).
IspRunResult RunIspFlash(const AvrdudeConfig& config, const AvrdudeCommand& write, const QString& writeFolder,
                         const IspBackupCommands& backup, const IspRunSetup& setup, Console& out,
                         Dialogs& dialogs);

} // namespace qh
