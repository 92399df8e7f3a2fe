#include "app/MainWindow.h"
#include "base/Dialogs.h"
#include "base/Wait.h"
#include "firmware/Avrdude.h"
#include "link/BoardSession.h"

#include <QCoreApplication>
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
    if (!cmd) {
        TerminalOutput().Write(tr("FEHLER: 'Parameter' in '") + qh::AvrdudeConfigFileName +
                                   QStringLiteral("': ") + error + QStringLiteral(".\n\r"),
                               qh::Role::Error);
        ReconnectTerminal(*this);
        return;
    }
    qh::ReportIspCommand(TerminalOutput(), *cmd);
    // avrdude gets the name alone (a drive letter would end -U's memory field),
    // so it runs in the folder the copy went to.
    const QString workingFolder = qh::CopyForAvrdude(fileName);
    ispRunning = true;
    ispButton->setText(StopCaption);
    RunAvrdude(qh::LocateAvrdude(), cmd->argList, workingFolder);
    ispRunning = false;
    ispButton->setText(IdleCaption);
    ReconnectTerminal(*this);
}

QString MainWindow::RunAvrdude(const QString& program, const QStringList& arguments,
                               const QString& workingFolder) {
    bool startFailed = false;
    const QString output = qh::RunAvrdudeProcess(program, arguments, workingFolder, TerminalOutput(),
                                                 &avrdudeProcess, &startFailed);
    if (startFailed)
        qh::TheDialogs().Message(tr("FEHLER"),
                                 QCoreApplication::translate("qh::Avrdude", qh::AvrdudeNotFoundText),
                                 qh::MsgIcon::None);
    return output;
}
