#include "app/LedIndicator.h"
#include "app/MainWindow.h"
#include "app/PortSelector.h"
#include "app/StatusLine.h"
#include "link/BoardSession.h"

#include "base/Dialogs.h"
#include "base/Wait.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FlashImage.h"
#include "firmware/UpdateFlow.h"
#include "link/SerialLink.h"

#include "params/SetTransfer.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QUrl>

// The main window's bootloader operations: the firmware core does the work in the terminal.
qh::UpdateSetup MainWindow::BootloaderSetup() {
    qh::UpdateSetup setup;
    setup.sets = [this] { return MakeSetTransfer(); };
    setup.policy = qh::BackupPolicySetting();
    setup.backupRoot = backupsFolder.isEmpty() ? qh::DefaultBackupsFolder() : backupsFolder;
    // While the bootloader has the line nothing else may reach for it: neither another
    // command, nor another port, nor the lamp, the backups or the version list.
    setup.buttons = [this](bool on) {
        SetButtonsEnabled(on);
        for (QWidget* w :
             std::initializer_list<QWidget*>{portSelector, portLed, backupButton, versionsButton})
            w->setEnabled(on);
    };
    return setup;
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
    const QString chosen = qh::TheDialogs().OpenFile(
        tr("Über Bootloader updaten..."), tr("HEX-Datei (*.hex,*.hcx)|*.hex;*.hcx"), firmwareFileFolder);
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    if (qh::RefuseBootloaderImage(file.absoluteFilePath(), qh::TheDialogs())) return;
    firmwareFileFolder = file.absolutePath();
    RunFirmwareUpdate(file.absoluteFilePath(), QString());
}

void MainWindow::UpdateFirmwareFromDownload(const QString& path, const QString& product) {
    if (versionsWindowOpen) {
        pendingUpdate = PendingUpdate{path, product};
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (qh::RefuseBootloaderImage(absolute, qh::TheDialogs())) return;
    RunFirmwareUpdate(absolute, product);
}

void MainWindow::RunFirmwareUpdate(const QString& path, const QString& product) {
    terminalPanel->show();
    qh::UpdateSetup setup = BootloaderSetup();
    setup.target = qh::FirmwareBoardOfProduct(product);
    setup.fileName = QFileInfo(path).fileName();
    setup.askVersion = [this] { return MakeSetTransfer()->ReadVersion(); };
    QElapsedTimer clock;
    clock.start();
    qh::UpdateRun run(session.Link(), TerminalOutput(), qh::TheDialogs(), qh::TheFirmwareImage(),
                      std::move(setup));
    const bool ok = run.UpdateFirmware([&] { return ReadFirmwareFile(path); }, verifyAfterWrite);
    lastBackupFolder = run.BackupFolder();
    // The board runs another firmware now: its version is read anew.
    if (ok) ShowBoardState(QString(), true);
    ReportCommandResult(tr("Update"), ok, clock.elapsed(), QString());
    if (ok) OfferRestore();
}

void MainWindow::ReinitialiseEeprom() {
    if (!qh::ConfirmEepromReinit(qh::TheDialogs())) return;
    qh::UpdateRun run(session.Link(), TerminalOutput(), qh::TheDialogs(), qh::TheFirmwareImage(),
                      BootloaderSetup());
    QElapsedTimer clock;
    clock.start();
    const bool ok = run.ReinitialiseEeprom();
    lastBackupFolder = run.BackupFolder();
    // Everything went out, but the bootloader never confirmed the EEPROM's preset.
    const bool unacknowledged = !ok && run.Session().blockSize > 0 && !run.Session().eepromAcknowledged;
    ReportCommandResult(tr("EEPROM-Initialisierung"), ok, clock.elapsed(),
                        unacknowledged ? tr("der Bootloader hat das Schreiben des EEPROM nicht bestätigt")
                                       : QString());
    if (ok) OfferRestore();
}

void MainWindow::ReportCommandResult(const QString& command, bool ok, qint64 ms, const QString& cause) {
    const QString seconds = QStringLiteral("%L1").arg(ms / 1000.0, 0, 'f', 1);
    if (ok) {
        ShowBoardState(boardVersion, true);
        ReportResult(tr("%1: fertig in %2 s").arg(command, seconds), true);
        return;
    }
    // The command's last line says where it stopped: "TIMEOUT!", "Lösche Flash...FEHLER".
    const QString why = cause.isEmpty() ? LastConsoleLine() : cause;
    ShowBoardState(boardVersion, false);
    ReportResult(why.isEmpty() ? tr("%1: FEHLER nach %2 s").arg(command, seconds)
                               : tr("%1: FEHLER nach %2 s: %3").arg(command, seconds, why),
                 false);
}

// The sets go out on the session like the bootloader's frames. No poll runs meanwhile
// (the debug window's poll ends with that window), so there is none to pause.
std::unique_ptr<qh::SetTransfer> MainWindow::MakeSetTransfer() {
    return std::make_unique<qh::SetTransfer>(
        session.Link(),
        [this](char letter, uint8_t address, std::span<const uint8_t> payload) {
            session.Send(letter, address, uint32_t(payload.size()), payload);
        },
        uint8_t(session.DeviceAddress()));
}

void MainWindow::OfferRestore() {
    if (lastBackupFolder.isEmpty()) return;
    qh::BackupFiles files;
    QString error;
    if (!qh::ReadBackupForRestore(lastBackupFolder, {}, files, &error)) {
        ReportResult(error, false);
        return;
    }
    if (!qh::TheDialogs().AskYesNo(tr("Sicherung"), qh::RestoreQuestion(files, lastBackupFolder),
                                   qh::MsgIcon::Question))
        return;
    const auto sets = MakeSetTransfer();
    // The firmware has just started again: the time of one read to answer.
    if (const QString version = sets->ReadVersion(); !version.isEmpty()) ShowBoardState(version, true);
    const bool restored = qh::RestoreBackup(*sets, files, {}, TerminalOutput());
    // The summary is the result: the board's next frames start below it.
    EndConsoleLine();
    statusLine->ShowResult(LastConsoleLine(), restored);
}

void MainWindow::OpenBackupsFolder() {
    const QString folder = backupsFolder.isEmpty() ? qh::DefaultBackupsFolder() : backupsFolder;
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void MainWindow::BuildBackupMenu() {
    auto* menu = new QMenu(backupButton);
    menu->addAction(tr("Sicherungsordner öffnen..."), this, &MainWindow::OpenBackupsFolder);
    // One choice of on / ask / off per setting; the menu shows the stored one each time it opens.
    const auto addPolicy = [this, menu](const QString& title, const char* key) {
        menu->addSection(title);
        auto* group = new QActionGroup(menu);
        const std::pair<const char*, qh::BackupPolicy> choices[] = {
            {QT_TR_NOOP("an"), qh::BackupPolicy::On},
            {QT_TR_NOOP("fragen"), qh::BackupPolicy::Ask},
            {QT_TR_NOOP("aus"), qh::BackupPolicy::Off}};
        for (const auto& [text, policy] : choices) {
            QAction* a = menu->addAction(tr(text));
            a->setCheckable(true);
            a->setObjectName(QString::fromLatin1(key) + QLatin1Char('_') + QString::fromUtf8(text));
            group->addAction(a);
            connect(a, &QAction::triggered, this, [p = policy, key] { qh::SetBackupPolicySetting(p, key); });
        }
        connect(menu, &QMenu::aboutToShow, this, [group, key] {
            const auto actions = group->actions();
            actions.at(int(qh::BackupPolicySetting(key)))->setChecked(true);
        });
    };
    addPolicy(tr("Sicherung vor dem Update"), qh::BackupPolicyKey);
    addPolicy(tr("Sicherung vor dem ISP-Schreiben"), qh::IspBackupPolicyKey);
    menu->addSeparator();
    menu->addAction(reconnectAction);
    backupButton->setMenu(menu);
}
