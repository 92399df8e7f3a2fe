/*
 * Carries an update or EEPROM re-initialisation from its set-up to its result while the line is
 * claimed. The constructor hooks BackupBeforeReset into the session, and the two run methods hand
 * that session to the shared flow functions. The hook's answer says whether the run goes on after
 * the parameter backup.
 */
#include "firmware/UpdateFlow.h"

#include "base/Dialogs.h"
#include "link/SerialLink.h"
#include "params/SetTransfer.h"

#include <QCoreApplication>

namespace qh {

bool RefuseBootloaderImage(const QString& absolutePath, Dialogs& dialogs) {
    if (!absolutePath.contains(QStringLiteral("Boot"), Qt::CaseSensitive)) return false;
    dialogs.Message(QCoreApplication::translate("qh::UpdateFlow", "FEHLER"),
                    QCoreApplication::translate(
                        "qh::UpdateFlow", "Ein Bootloader muss mit einem ISP-Programm übertragen werden!"),
                    MsgIcon::Error);
    return true;
}

bool ConfirmEepromReinit(Dialogs& dialogs) {
    return dialogs.AskYesNo(
        QCoreApplication::translate("qh::UpdateFlow", "EEPROM initalisieren..."),
        QCoreApplication::translate("qh::UpdateFlow",
                                    "Wollen Sie wirklich das EEPROM neu initalisieren ?\n\nAlle Parameter "
                                    "werden auf Defaultwerte zurückgesetzt !"),
        MsgIcon::Question);
}

// Member order puts setup before session, so s has been moved from by the time session is built;
// session therefore takes its clock and buttons from setup.
UpdateRun::UpdateRun(SerialLink& link, Console& console, Dialogs& dialogs, FirmwareImage& image,
                     UpdateSetup s)
    : link(link), claim(link), console(console), dialogs(dialogs), setup(std::move(s)),
      session(link, console, setup.clock, image, setup.buttons) {
    // The hook holds this, so the object must stay where it is; its copying is deleted.
    session.beforeReset = [this] { return BackupBeforeReset(); };
}

UpdateRun::~UpdateRun() = default;

bool UpdateRun::BackupBeforeReset() {
    // A second run on the same object must not show the folder of the first.
    backupFolder.clear();
    if (!setup.sets) return true;
    const bool terminal = link.TerminalAttached();
    bool goOn = true;
    {
        // The braces end the transfer before the terminal is attached or detached below.
        const std::unique_ptr<SetTransfer> sets = setup.sets();
        const UpdateBackup backup =
            BackupBeforeUpdate(*sets, setup.policy, setup.backupRoot, console, dialogs);
        backupFolder = backup.folder;
        goOn = backup.goOn;
    }
    // The firmware's frames stay out of the terminal until the bootloader has the line
    // (the session attaches it again when it leaves); a closed port is left to the
    // session to open.
    if (goOn && link.IsOpen())
        link.AttachTerminal(false);
    else
        link.AttachTerminal(terminal);
    // Told even when goOn is false, as long as there is a folder.
    if (!backupFolder.isEmpty() && setup.backupMade) setup.backupMade(backupFolder);
    return goOn;
}

bool UpdateRun::UpdateFirmware(const std::function<bool()>& read, bool verify) {
    return RunFirmwareUpdate(session, read, verify);
}

bool UpdateRun::ReinitialiseEeprom() {
    return RunEepromReinit(session);
}

} // namespace qh
