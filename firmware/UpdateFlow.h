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

// The board a firmware file is meant for, as the version list's tabs name the products.
enum class FirmwareBoard { Any, SteerBoard, Motorix };
// "SteerBoard" and "Motorix" (the version list's product words, without regard to case);
// Any for every other word.
FirmwareBoard FirmwareBoardOfProduct(const QString& product);
// "Steer-Board", "Motorix"; empty for Any.
QString FirmwareBoardName(FirmwareBoard board);
// The board a bootloader runs on: the Motorix boards carry a MEGA8, the Steer-Board the others.
FirmwareBoard FirmwareBoardOfController(boot::Controller controller);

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

    // The board the file is meant for (the tab of the version list it came from): the
    // update stops, nothing written, when the board says it is another. Any: not checked.
    FirmwareBoard target = FirmwareBoard::Any;
    QString fileName; // named in a refusal
    // Asks the running firmware for its version ("V1.05"); empty when none answers. Only
    // the Steer-Board's firmware answers the version request, so an answer tells its kind.
    std::function<QString()> askVersion;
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
    // The target checks: on the version answer before the reset, on the bootloader's
    // controller and the flash's size before the erase. False (said why) to stop.
    bool BoardMatchesBeforeReset();
    bool BoardMatchesBeforeErase();
    void Refuse(const QString& reason);

    SerialLink& link;
    LineClaim claim;
    Console& console;
    Dialogs& dialogs;
    UpdateSetup setup;
    BootloaderSession session;
    QString backupFolder;
};

} // namespace qh
