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

FirmwareBoard FirmwareBoardOfProduct(const QString& product) {
    if (product.compare(QLatin1String("SteerBoard"), Qt::CaseInsensitive) == 0)
        return FirmwareBoard::SteerBoard;
    if (product.compare(QLatin1String("Motorix"), Qt::CaseInsensitive) == 0) return FirmwareBoard::Motorix;
    return FirmwareBoard::Any;
}

QString FirmwareBoardName(FirmwareBoard board) {
    switch (board) {
    case FirmwareBoard::SteerBoard:
        return QStringLiteral("Steer-Board");
    case FirmwareBoard::Motorix:
        return QStringLiteral("Motorix");
    case FirmwareBoard::Any:
        break;
    }
    return {};
}

FirmwareBoard FirmwareBoardOfController(boot::Controller controller) {
    if (controller == boot::Controller::None) return FirmwareBoard::Any;
    return controller == boot::Controller::Mega8 ? FirmwareBoard::Motorix : FirmwareBoard::SteerBoard;
}

UpdateRun::UpdateRun(SerialLink& link, Console& console, Dialogs& dialogs, FirmwareImage& image,
                     UpdateSetup s)
    : link(link), claim(link), console(console), dialogs(dialogs), setup(std::move(s)),
      session(link, console, setup.clock, image, setup.buttons) {
    session.beforeReset = [this] { return BoardMatchesBeforeReset() && BackupBeforeReset(); };
    if (setup.target != FirmwareBoard::Any)
        session.beforeErase = [this] { return BoardMatchesBeforeErase(); };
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

void UpdateRun::Refuse(const QString& reason) {
    console.Write(QStringLiteral("\n\r") + QCoreApplication::translate(
                                               "qh::UpdateFlow", "%1 an %2: %3 - ABBRUCH, nichts geschrieben")
                                               .arg(setup.fileName, link.Port(), reason),
                  Role::Error);
}

bool UpdateRun::BoardMatchesBeforeReset() {
    if (setup.target == FirmwareBoard::Any || !setup.askVersion) return true;
    const QString version = setup.askVersion();
    // A silent board (already in its bootloader) is judged by its controller later.
    if (version.isEmpty() || setup.target == FirmwareBoard::SteerBoard) return true;
    Refuse(QCoreApplication::translate("qh::UpdateFlow",
                                       "die Datei ist für ein %1, hier antwortet ein %2 mit Firmware %3")
               .arg(FirmwareBoardName(setup.target), FirmwareBoardName(FirmwareBoard::SteerBoard), version));
    return false;
}

bool UpdateRun::BoardMatchesBeforeErase() {
    const FirmwareBoard found = FirmwareBoardOfController(session.controller);
    if (found != FirmwareBoard::Any && found != setup.target) {
        Refuse(QCoreApplication::translate("qh::UpdateFlow",
                                           "die Datei ist für ein %1, der Bootloader läuft auf einem %2 (%3)")
                   .arg(FirmwareBoardName(setup.target), session.ControllerName(), FirmwareBoardName(found)));
        return false;
    }
    const uint32_t flash = session.ControllerFlashSize();
    if (flash > 0 && session.Image().size > flash) {
        Refuse(
            QCoreApplication::translate("qh::UpdateFlow", "%1 Bytes Programm, der Flash des %2 hat %3 Bytes")
                .arg(session.Image().size)
                .arg(session.ControllerName())
                .arg(flash));
        return false;
    }
    return true;
}

bool UpdateRun::UpdateFirmware(const std::function<bool()>& read, bool verify) {
    if (setup.target == FirmwareBoard::Any) return RunFirmwareUpdate(session, read, verify);
    // A file meant for one kind of board: what is checked against what, before the reader's lines.
    const auto named = [&] {
        console.Write(QStringLiteral("\n\r") +
                          QCoreApplication::translate("qh::UpdateFlow", "Datei: %1 für ein %2, Board an %3")
                              .arg(setup.fileName, FirmwareBoardName(setup.target), link.Port()),
                      Role::Progress);
        return read();
    };
    return RunFirmwareUpdate(session, named, verify);
}

bool UpdateRun::ReinitialiseEeprom() {
    return RunEepromReinit(session);
}

} // namespace qh
