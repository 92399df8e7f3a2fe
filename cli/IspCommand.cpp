#include "base/Wait.h"
#include "cli/Cli.h"
#include "firmware/Avrdude.h"
#include "firmware/IspFlow.h"
#include "params/ParamBackup.h"

#include <QCoreApplication>
#include <QFileInfo>

// The ISP write on the command line: the avrdude calls the main window makes (the
// backup's reads, the write, the EEPROM written back), their error stream shown live.
namespace qh::cli {
namespace {

bool ParseRestore(const QString& text, EepromRestore& restore) {
    if (text == QLatin1String("yes"))
        restore = EepromRestore::Yes;
    else if (text == QLatin1String("no"))
        restore = EepromRestore::No;
    else if (text == QLatin1String("ask"))
        restore = EepromRestore::Ask;
    else
        return false;
    return true;
}

int RunIsp(const QStringList& args) {
    Options opts(args);
    QString port, programmer, restoreText;
    const bool havePort = opts.Value(QStringLiteral("--port"), port);
    const bool haveProgrammer = opts.Value(QStringLiteral("--programmer"), programmer);
    const bool noBackup = opts.Flag(QStringLiteral("--no-backup"));
    IspRunSetup setup;
    if (opts.Value(QStringLiteral("--restore-eeprom"), restoreText) &&
        !ParseRestore(restoreText, setup.restore)) {
        PrintError(QStringLiteral("--restore-eeprom takes yes, no or ask"));
        return Usage;
    }
    if (!opts.NoUnknown() || opts.Positional().size() != 1 || !havePort || port.isEmpty() ||
        (haveProgrammer && programmer.isEmpty())) {
        PrintError(QStringLiteral("usage: qhtool isp FILE --port DEV [--programmer P] [--no-backup] "
                                  "[--restore-eeprom yes|no|ask]"));
        return Usage;
    }
    const QFileInfo file(opts.Positional().first());
    if (!file.isFile()) {
        PrintError(QStringLiteral("cannot open %1").arg(file.filePath()));
        return Failed;
    }
    // The window's programmer file and port; --programmer chooses over the file.
    AvrdudeConfig config = ReadAvrdudeConfig(AvrdudeConfigPath(), port);
    if (haveProgrammer) config.programmer = programmer;
    QString error;
    const auto write = BuildAvrdudeCommand(config, file.absoluteFilePath(), &error);
    const auto backup =
        write ? BuildIspBackupCommands(config, file.absoluteFilePath(), &error) : std::nullopt;
    if (!write || !backup) {
        PrintError(QStringLiteral("'Parameter' in '%1': %2").arg(AvrdudeConfigFileName, error));
        return Failed;
    }
    const QString program = LocateAvrdude();
    if (program.isEmpty()) {
        PrintError(QCoreApplication::translate("qh::Avrdude", AvrdudeNotFoundText));
        return Failed;
    }

    setup.backup = noBackup ? BackupPolicy::Off : BackupPolicySetting(IspBackupPolicyKey);
    setup.backupRoot = DefaultBackupsFolder();
    setup.run = [&program](const QStringList& arguments, const QString& folder) {
        bool startFailed = false;
        int exitCode = -1;
        RunAvrdudeProcess(program, arguments, folder, Out(), nullptr, &startFailed, &exitCode);
        if (startFailed) {
            PrintError(QCoreApplication::translate("qh::Avrdude", AvrdudeNotFoundText));
            return AvrdudeNotStarted;
        }
        return exitCode;
    };
    setup.stopped = [] { return Terminating(); };
    // The file's own folder: avrdude gets its name alone, as from the window.
    const IspRunResult r =
        RunIspFlash(config, *write, file.absolutePath(), *backup, setup, Out(), TheCliDialogs());
    Out().Write(QStringLiteral("\n"));
    return r.Ok() && !Terminating() ? Success : Failed;
}

const Command isp(
    "isp",
    QT_TRANSLATE_NOOP("qhtool",
                      "isp DATEI --port GERÄT [--programmer P] [--no-backup] [--restore-eeprom yes|no|ask]"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "schreibt eine HEX-Datei (meist einen Bootloader) mit avrdude über ein ISP-Programmiergerät an "
        "GERÄT, "
        "mit denselben Argumenten wie das Hauptfenster (avrdude_programmer.txt; --programmer wählt das "
        "Gerät); "
        "liest vorher EEPROM, Flash und Fuses in einen Sicherungsordner (Einstellung BackupBeforeIsp), außer "
        "mit --no-backup, und schreibt danach das EEPROM zurück (--restore-eeprom, sonst gefragt); "
        "Rückgabewert 0 nur, wenn avrdude und die Sicherung gelangen"),
    RunIsp);

} // namespace
} // namespace qh::cli
