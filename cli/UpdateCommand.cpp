#include "base/Dialogs.h"
#include "base/Wait.h"
#include "cli/Cli.h"
#include "cli/ParamsBackupCommands.h"
#include "firmware/BootloaderSession.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FlashImage.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qh::cli {
namespace {

// The port is opened as the main window has it open; the session then takes it over
// and a loss meanwhile is told on the console.
bool OpenForBootloader(SerialLink& link, const QString& port) {
    QObject::connect(&link, &SerialLink::PortLost,
                     [](const QString& text) { Out().Write(text, Role::Error); });
    return OpenPort(link, port);
}

int RunUpdate(const QStringList& args) {
    Options opts(args);
    const bool verify = !opts.Flag(QStringLiteral("--no-verify"));
    const bool noBackup = opts.Flag(QStringLiteral("--no-backup"));
    QString port;
    if (!opts.Value(QStringLiteral("--port"), port) || port.isEmpty()) {
        PrintError(QStringLiteral("--port DEV is required"));
        return Usage;
    }
    if (!opts.NoUnknown() || opts.Positional().size() != 1) {
        PrintError(QStringLiteral("usage: qhtool update FILE --port DEV [--no-verify] [--no-backup]"));
        return Usage;
    }
    const QString path = QFileInfo(opts.Positional().first()).absoluteFilePath();
    if (path.contains(QStringLiteral("Boot"), Qt::CaseSensitive)) {
        TheDialogs().Message(QCoreApplication::translate("qhtool", "FEHLER"),
                             QCoreApplication::translate(
                                 "qhtool", "Ein Bootloader muss mit einem ISP-Programm übertragen werden!"),
                             MsgIcon::Error);
        return Failed;
    }
    SerialLink link;
    if (!OpenForBootloader(link, port)) return Failed;
    const LineClaim claim(link);

    FirmwareImage& image = TheFirmwareImage();
    BootloaderSession session(link, Out(), nullptr, image, {});
    session.beforeReset = [&] { return BackupBeforeUpdate(link, noBackup); };
    const bool ok = RunFirmwareUpdate(
        session,
        [&] {
            QString error;
            const ReadResult r =
                ReadFirmwareFile(path, Out(), image, link.IsOpen(), HcxKeys::FromSettings(), &error);
            if (r == ReadResult::CannotOpen)
                PrintError(error.isEmpty() ? QStringLiteral("cannot open %1").arg(path) : error);
            return r == ReadResult::Ok;
        },
        verify);
    Out().Write(QStringLiteral("\n"));
    link.Close();
    return ok ? Success : Failed;
}

int RunEepromReinit(const QStringList& args) {
    Options opts(args);
    if (opts.Flag(QStringLiteral("--yes"))) TheCliDialogs().answer = CliDialogs::Answer::Yes;
    if (opts.Flag(QStringLiteral("--no"))) TheCliDialogs().answer = CliDialogs::Answer::No;
    const bool noBackup = opts.Flag(QStringLiteral("--no-backup"));
    QString port;
    if (!opts.Value(QStringLiteral("--port"), port) || port.isEmpty()) {
        PrintError(QStringLiteral("--port DEV is required"));
        return Usage;
    }
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;
    if (!TheDialogs().AskYesNo(QCoreApplication::translate("qhtool", "EEPROM initalisieren..."),
                               QCoreApplication::translate(
                                   "qhtool",
                                   "Wollen Sie wirklich das EEPROM neu initalisieren ?\n\nAlle Parameter "
                                   "werden auf Defaultwerte zurückgesetzt !"),
                               MsgIcon::Question))
        return Failed;
    SerialLink link;
    if (!OpenForBootloader(link, port)) return Failed;
    const LineClaim claim(link);
    BootloaderSession session(link, Out(), nullptr, TheFirmwareImage(), {});
    session.beforeReset = [&] { return BackupBeforeUpdate(link, noBackup); };
    const bool ok = qh::RunEepromReinit(session);
    Out().Write(QStringLiteral("\n"));
    if (!ok && session.BlockSize > 0 && !session.EepromAcknowledged)
        PrintError(QStringLiteral("the bootloader did not acknowledge the EEPROM write"));
    link.Close();
    return ok ? Success : Failed;
}

const Command update("update", "update FILE --port DEV [--no-verify] [--no-backup]",
                     "update the board's firmware from a *.hex or *.hcx file through its serial bootloader "
                     "(erase, write, read back and compare unless --no-verify); exit 0 only when every step "
                     "succeeded; the five parameter sets are backed up first (setting BackupBeforeUpdate) "
                     "unless --no-backup",
                     RunUpdate);
const Command eepromReinit(
    "eeprom-reinit", "eeprom-reinit --port DEV [--yes|--no] [--no-backup]",
    "re-initialise the board's EEPROM through its bootloader, so that its firmware falls "
    "back to default parameters; asks first unless --yes; backs the five parameter sets up first "
    "unless --no-backup",
    RunEepromReinit);

} // namespace
} // namespace qh::cli
