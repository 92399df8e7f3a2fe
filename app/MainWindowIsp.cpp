#include "app/MainWindow.h"
#include "base/Dialogs.h"
#include "base/Wait.h"
#include "firmware/Avrdude.h"
#include "firmware/IspFlow.h"
#include "link/BoardSession.h"
#include "params/ParamBackup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>

namespace {

const QString IdleCaption = QStringLiteral("FLASH Bootloader (ISP)...");
const QString StopCaption = QStringLiteral("! STOP !");
// After the stop request, before the port is taken back from the programmer.
constexpr int StopSettleMs = 500;

// Opens the port again after a run; a port that will not open is reported as
// every failed connect of the main window is.
void ReconnectTerminal(MainWindow& w) {
    if (qh::Terminating()) return;
    QString error;
    if (!w.Session().Link().SetTerminalConnected(true, &error) && !error.isEmpty())
        qh::TheDialogs().ShowException(error);
}

} // namespace

void MainWindow::StartIspFlash() {
    if (ispRunning) {
        // The run's own loop ends once the killed process is gone.
        ispStopped = true;
        if (avrdudeProcess) avrdudeProcess->kill();
        TerminalOutput().Write(QStringLiteral("\n\r") + (tr("ABBRUCH.") + QStringLiteral("\n\r")),
                               qh::Role::Error);
        qh::TheClock().WaitMs(StopSettleMs);
        ReconnectTerminal(*this);
        return;
    }
    TerminalOutput().Clear();
    // avrdude would be started with an empty -P and try a port of its own choice.
    if (session.Link().Port().isEmpty()) {
        TerminalOutput().Write(
            tr("\n\rKeine Schnittstelle gewählt: bitte unten links im Feld neben der Lampe "
               "die Schnittstelle wählen, an der das ISP-Programmiergerät hängt.\n\r"),
            qh::Role::Error);
        return;
    }
    const QString file = qh::TheDialogs().OpenFile(QString(), tr("HEX-Dateien|*.hex"), ispFileFolder);
    if (file.isEmpty()) return;
    ispFileFolder = QFileInfo(file).absolutePath();
    // A programmer on the same port needs it free.
    const qh::LineClaim claim(session.Link());
    session.Link().SetTerminalConnected(false);
    FlashBootloaderIsp(file);
}

void MainWindow::FlashBootloaderIsp(const QString& fileName) {
    const qh::AvrdudeConfig config = qh::ReadAvrdudeConfig(qh::AvrdudeConfigPath(), session.Link().Port());
    QString error;
    const auto cmd = qh::BuildAvrdudeCommand(config, fileName, &error);
    const auto backup = cmd ? qh::BuildIspBackupCommands(config, fileName, &error) : std::nullopt;
    if (!cmd || !backup) {
        TerminalOutput().Write(tr("FEHLER: 'Parameter' in '") + qh::AvrdudeConfigFileName +
                                   QStringLiteral("': ") + error + QStringLiteral(".\n\r"),
                               qh::Role::Error);
        ReconnectTerminal(*this);
        return;
    }
    // avrdude gets the name alone (a drive letter would end -U's memory field),
    // so it runs in the folder the copy went to.
    const QString workingFolder = qh::CopyForAvrdude(fileName);
    ispRunning = true;
    ispStopped = false;
    ispButton->setText(StopCaption);
    qh::IspRunSetup setup;
    setup.backup = qh::BackupPolicySetting(qh::IspBackupPolicyKey);
    setup.backupRoot = backupsFolder.isEmpty() ? qh::DefaultBackupsFolder() : backupsFolder;
    const QString program = qh::LocateAvrdude();
    setup.run = [this, program](const QStringList& arguments, const QString& folder) {
        return RunAvrdude(program, arguments, folder);
    };
    setup.stopped = [this] { return ispStopped; };
    QElapsedTimer clock;
    clock.start();
    const qh::IspRunResult result =
        qh::RunIspFlash(config, *cmd, workingFolder, *backup, setup, TerminalOutput(), qh::TheDialogs());
    ispRunning = false;
    ispButton->setText(IdleCaption);
    ReportCommandResult(tr("ISP-Flash"), result.Ok(), clock.elapsed(), QString());
    ReconnectTerminal(*this);
}

int MainWindow::RunAvrdude(const QString& program, const QStringList& arguments,
                           const QString& workingFolder) {
    bool startFailed = false;
    int exitCode = -1;
    qh::RunAvrdudeProcess(program, arguments, workingFolder, TerminalOutput(), &avrdudeProcess, &startFailed,
                          &exitCode);
    if (startFailed) {
        qh::TheDialogs().Message(tr("FEHLER"),
                                 QCoreApplication::translate("qh::Avrdude", qh::AvrdudeNotFoundText),
                                 qh::MsgIcon::None);
        return qh::AvrdudeNotStarted;
    }
    return exitCode;
}
