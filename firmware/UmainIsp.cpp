#include "app/Dialogs.h"
#include "app/Umain.h"
#include "app/Wait.h"
#include "firmware/Avrdude.h"

#include <QComboBox>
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
void ReconnectTerminal(TFMain& w) {
    if (qh::Terminating()) return;
    QString error;
    if (!w.ComPort1->SetTerminalConnected(true, &error) && !error.isEmpty())
        qh::TheDialogs().ShowException(error);
}

} // namespace

void TFMain::Button1Click() {
    if (Button1->text() == StopCaption) {
        // The run's own loop ends once the killed process is gone.
        if (AvrdudeProcess) AvrdudeProcess->kill();
        TermConsole().Write(QStringLiteral("\n\rABBRUCH.\n\r"), qh::Role::Error);
        qh::TheClock().WaitMs(StopSettleMs);
        ReconnectTerminal(*this);
        return;
    }
    TermConsole().Clear();
    const QString file =
        qh::TheDialogs().OpenFile(QString(), QStringLiteral("HEX-Dateien|*.hex"), OpenDialog1_InitialDir);
    if (file.isEmpty()) return;
    OpenDialog1_InitialDir = QFileInfo(file).absolutePath();
    // A programmer on the same port needs it free.
    ComPort1->SetTerminalConnected(false);
    FlashBootloaderIsp(file);
}

void TFMain::FlashBootloaderIsp(const QString& fileName) {
    const qh::AvrdudeConfig config =
        qh::ReadAvrdudeConfig(qh::AvrdudeConfigPath(), ComComboBox1->currentText());
    QString error;
    const auto cmd = qh::BuildAvrdudeCommand(config, fileName, &error);
    if (!cmd) {
        TermConsole().Write(QStringLiteral("FEHLER: 'Parameter' in '") + qh::AvrdudeConfigFileName +
                                QStringLiteral("': ") + error + QStringLiteral(".\n\r"),
                            qh::Role::Error);
        ReconnectTerminal(*this);
        return;
    }
    qh::ReportIspCommand(TermConsole(), *cmd);
    // avrdude gets the name alone (a drive letter would end -U's memory field),
    // so it runs in the folder the copy went to.
    const QString workingFolder = qh::CopyForAvrdude(fileName);
    Button1->setText(StopCaption);
    RunAvrdude(qh::LocateAvrdude(), cmd->argList, workingFolder);
    Button1->setText(IdleCaption);
    ReconnectTerminal(*this);
}

QString TFMain::RunAvrdude(const QString& program, const QStringList& arguments,
                           const QString& workingFolder) {
    bool startFailed = false;
    const QString output = qh::RunAvrdudeProcess(program, arguments, workingFolder, TermConsole(),
                                                 &AvrdudeProcess, &startFailed);
    if (startFailed)
        qh::TheDialogs().Message(QStringLiteral("FEHLER"), qh::AvrdudeNotFoundText, qh::MsgIcon::None);
    return output;
}
