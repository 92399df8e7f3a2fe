/*
 * Lets the user start a firmware update or an EEPROM re-initialisation from the main window.
 * Cancelling or answering No returns before the session is fetched, and so does a refused file.
 */
#include "app/Umain.h"

#include "app/Dialogs.h"
#include "firmware/BootloaderSession.h"

#include <QFileInfo>

void TFMain::BFirmwareupdateClick() {
    const QString chosen = qh::TheDialogs().OpenFile(QStringLiteral("Über Bootloader updaten..."),
                                                     QStringLiteral("HEX-Datei (*.hex,*.hcx)|*.hex;*.hcx"),
                                                     OpenDialog2_InitialDir);
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    // The folders count in the test below as well: a file under "Boot/" is refused, one under
    // "boot/" is not refused for its folder.
    const QString path = file.absoluteFilePath();
    // Bootloader images go through the in-system programmer.
    if (path.contains(QStringLiteral("Boot"), Qt::CaseSensitive)) {
        qh::TheDialogs().Message(
            QStringLiteral("FEHLER"),
            QStringLiteral("Ein Bootloader muss mit einem ISP-Programm übertragen werden!"),
            qh::MsgIcon::Error);
        return;
    }
    OpenDialog2_InitialDir = file.absolutePath();
    PTerm->show();
    // The lambda holds path by reference, so the file has to be read before this method returns.
    qh::RunFirmwareUpdate(
        BootSession(), [&] { return ReadFirmwareFile(path); }, CBVerify_Checked);
}

void TFMain::EepromReinit() {
    if (!qh::TheDialogs().AskYesNo(
            QStringLiteral("EEPROM initalisieren..."),
            QStringLiteral("Wollen Sie wirklich das EEPROM neu initalisieren ?\n\nAlle "
                           "Parameter werden auf Defaultwerte zurückgesetzt !"),
            qh::MsgIcon::Question))
        return;
    qh::RunEepromReinit(BootSession());
}
