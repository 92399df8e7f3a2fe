#include "app/MainWindow.h"
#include "link/BoardSession.h"

#include "base/Dialogs.h"
#include "base/Wait.h"
#include "firmware/BootloaderSession.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FlashImage.h"
#include "link/SerialLink.h"

#include <QFileInfo>

// The main window's bootloader operations: the session does the work in the terminal.
qh::BootloaderSession& MainWindow::BootSession() {
    if (!bootSession)
        bootSession = std::make_unique<qh::BootloaderSession>(session.Link(), TerminalOutput(), nullptr,
                                                              qh::TheFirmwareImage(),
                                                              [this](bool on) { SetButtonsEnabled(on); });
    return *bootSession;
}

bool MainWindow::ReadFirmwareFile(const QString& fileName) {
    QString error;
    const qh::ReadResult result =
        qh::ReadFirmwareFile(fileName, TerminalOutput(), qh::TheFirmwareImage(), session.Link().IsOpen(),
                             qh::HcxKeys::FromSettings(), &error);
    if (result == qh::ReadResult::CannotOpen) {
        // A file that cannot be opened is a platform error: the standard exception display.
        qh::TheDialogs().ShowException(error);
        return false;
    }
    return result == qh::ReadResult::Ok;
}

void MainWindow::UpdateFirmware() {
    const QString chosen =
        qh::TheDialogs().OpenFile(QStringLiteral("Über Bootloader updaten..."),
                                  QStringLiteral("HEX-Datei (*.hex,*.hcx)|*.hex;*.hcx"), firmwareFileFolder);
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    const QString path = file.absoluteFilePath();
    // Bootloader images go through the in-system programmer.
    if (path.contains(QStringLiteral("Boot"), Qt::CaseSensitive)) {
        qh::TheDialogs().Message(
            QStringLiteral("FEHLER"),
            QStringLiteral("Ein Bootloader muss mit einem ISP-Programm übertragen werden!"),
            qh::MsgIcon::Error);
        return;
    }
    firmwareFileFolder = file.absolutePath();
    terminalPanel->show();
    const qh::LineClaim claim(session.Link());
    qh::RunFirmwareUpdate(
        BootSession(), [&] { return ReadFirmwareFile(path); }, verifyAfterWrite);
}

void MainWindow::ReinitialiseEeprom() {
    if (!qh::TheDialogs().AskYesNo(
            QStringLiteral("EEPROM initalisieren..."),
            QStringLiteral("Wollen Sie wirklich das EEPROM neu initalisieren ?\n\nAlle "
                           "Parameter werden auf Defaultwerte zurückgesetzt !"),
            qh::MsgIcon::Question))
        return;
    const qh::LineClaim claim(session.Link());
    qh::RunEepromReinit(BootSession());
}
