#pragma once
#include "base/Console.h"
#include "firmware/BootloaderSession.h"
#include "link/SerialLink.h"
#include "params/ParamBackup.h"

#include <QString>
#include <functional>
#include <memory>

namespace qh {

class Clock;
class Dialogs;
class SetTransfer;

// The policy of the firmware update and the EEPROM re-initialisation, shared by the
// main window and qhtool: what may be flashed, what is asked first, and the set-up of
// a run (the line claimed, the bootloader session, the parameter backup before the
// reset into the bootloader).

// Bootloader images (their path holds "Boot") go through the in-system programmer:
// refused with the system's message. True when refused.
bool RefuseBootloaderImage(const QString& absolutePath, Dialogs& dialogs);

// The question before an EEPROM re-initialisation; true for Yes.
bool ConfirmEepromReinit(Dialogs& dialogs);

struct UpdateSetup {
    // Makes the set transfer the backup reads with (each program sends its frames its own
    // way); empty: no backup.
    std::function<std::unique_ptr<SetTransfer>()> sets;
    BackupPolicy policy = BackupPolicy::On;
    QString backupRoot;
    // Told the folder of a backup just made (qhtool names it on its own line).
    std::function<void(const QString& folder)> backupMade;
    // The controls that start a run, off while the bootloader has the line.
    BootloaderSession::ButtonsFn buttons;
    Clock* clock = nullptr; // nullptr: the program's clock
};

// One run on one board. The line is claimed while the run lives.
class UpdateRun {
public:
    UpdateRun(SerialLink& link, Console& console, Dialogs& dialogs, FirmwareImage& image, UpdateSetup setup);
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // read: reads the chosen file into the image, reporting as it goes. True only when
    // every step succeeded.
    bool UpdateFirmware(const std::function<bool()>& read, bool verify);
    bool ReinitialiseEeprom();

    // The backup made before the reset; empty when none was made.
    QString BackupFolder() const { return backupFolder; }
    BootloaderSession& Session() { return session; }

private:
    bool BackupBeforeReset();

    SerialLink& link;
    LineClaim claim;
    Console& console;
    Dialogs& dialogs;
    UpdateSetup setup;
    BootloaderSession session;
    QString backupFolder;
};

} // namespace qh
