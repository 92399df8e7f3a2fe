#include "app/Dialogs.h"
#include "app/Umain.h"
#include "app/Wait.h"
#include "firmware/Avrdude.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStringDecoder>

namespace {

const QString IdleCaption = QStringLiteral("FLASH Bootloader (ISP)...");
const QString StopCaption = QStringLiteral("! STOP !");
// After the stop request, before the port is taken back from the programmer.
constexpr int StopSettleMs = 500;
// When the program quits during a run: how long the killed avrdude may take to go.
constexpr int QuitKillWaitMs = 3000;

// Opens the port again after a run; a port that will not open is reported as
// every failed connect of the main window is.
void ReconnectTerminal(TFMain& w) {
    if (qh::Terminating()) return;
    QString error;
    if (!w.ComPort1->SetTerminalConnected(true, &error) && !error.isEmpty()) qh::TheDialogs().ShowException(error);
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
    const qh::AvrdudeConfig config = qh::ReadAvrdudeConfig(qh::AvrdudeConfigPath(), ComComboBox1->currentText());
    QString error;
    const auto cmd = qh::BuildAvrdudeCommand(config, fileName, &error);
    if (!cmd) {
        TermConsole().Write(QStringLiteral("FEHLER: 'Parameter' in '") + qh::AvrdudeConfigFileName +
                           QStringLiteral("': ") + error + QStringLiteral(".\n\r"),
                       qh::Role::Error);
        ReconnectTerminal(*this);
        return;
    }
    if (cmd->board != qh::IspBoard::None) {
        TermConsole().Write(QStringLiteral("Datei: BOOTLOADER für "), qh::Role::Error);
        TermConsole().Write(cmd->board == qh::IspBoard::Motorix ? QStringLiteral("Motorix\n\r")
                                                           : QStringLiteral("Steer-Board\n\r"));
    }
    TermConsole().Write(qh::AvrdudeProgramName() + QStringLiteral(" ") + cmd->arguments + QStringLiteral("\n\r"),
                   qh::Role::Progress);

    // avrdude gets the name alone (a drive letter would end -U's memory field),
    // so it runs in the folder the copy went to.
    const QString workingFolder = qh::CopyForAvrdude(fileName);
    Button1->setText(StopCaption);
    RunAvrdude(qh::LocateAvrdude(), cmd->argList, workingFolder);
    Button1->setText(IdleCaption);
    ReconnectTerminal(*this);
}

QString TFMain::RunAvrdude(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    if (program.isEmpty()) {
        qh::TheDialogs().Message(QStringLiteral("FEHLER"), qh::AvrdudeNotFoundText, qh::MsgIcon::None);
        return {};
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Only the diagnostics on the error stream are shown; nothing is ever typed in.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());

    QString collected;
    QStringDecoder decoder(QStringDecoder::System); // keeps a character split between chunks
    bool ended = false;
    bool startFailed = false;
    QEventLoop loop;
    const auto readChunk = [&] {
        const QByteArray bytes = process.readAllStandardError();
        if (bytes.isEmpty()) return;
        const QString text = decoder(bytes);
        collected += text;
        TermConsole().Write(text, qh::Role::Progress);
    };
    connect(&process, &QProcess::readyReadStandardError, &loop, readChunk);
    connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        startFailed = true;
        ended = true;
        loop.quit();
    });

    process.start();
    AvrdudeProcess = &process;
    if (!ended && !qh::Terminating()) loop.exec();
    AvrdudeProcess = nullptr;

    if (startFailed) {
        qh::TheDialogs().Message(QStringLiteral("FEHLER"), qh::AvrdudeNotFoundText, qh::MsgIcon::None);
        return {};
    }
    if (process.state() != QProcess::NotRunning) {
        // The program is quitting: no programmer run outlives it.
        process.kill();
        process.waitForFinished(QuitKillWaitMs);
    }
    readChunk();
    return collected;
}
