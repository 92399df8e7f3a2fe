#include "cli/ParamsBackupCommands.h"

#include "base/SettingsStore.h"
#include "debug/DebugSession.h"
#include "link/SerialLink.h"
#include "params/ParamDiff.h"
#include "params/ParamFile.h"
#include "params/SetTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

namespace qh::cli {
namespace {

ParamExchange::Sender LinkSender(SerialLink& link) {
    return [&link](char letter, uint8_t address, std::span<const uint8_t> payload) {
        link.SendFrame(letter, address, uint32_t(payload.size()), payload);
    };
}

} // namespace

bool BoardLink::Open(const QString& port, uint8_t address) {
    link.AttachTerminal(false);
    if (!OpenPort(link, port)) return false;
    sets = std::make_unique<SetTransfer>(link, LinkSender(link), address);
    return true;
}

namespace {

int RunBackup(Options& opts) {
    QString port, out;
    uint8_t address = 0;
    const bool hasPort = opts.Value(QStringLiteral("--port"), port);
    const bool hasOut = opts.Value(QStringLiteral("-o"), out);
    if (!ParseAddress(opts, address) || !opts.NoUnknown()) return Usage;
    if (!hasPort || !opts.Positional().isEmpty()) {
        PrintError(QStringLiteral("usage: params backup --port DEV [-o DIR]"));
        return Usage;
    }
    BoardLink board;
    if (!board.Open(port, address)) return Failed;
    BoardBackup b;
    int missing = 0;
    if (!board.sets->ReadBackup(b, &missing)) {
        PrintError(
            QStringLiteral("no answer from the Steer-Board to the read of parameter set %1 within %2 ms; "
                           "nothing written")
                .arg(missing)
                .arg(ParamExchange::ReadWatchMs));
        return Failed;
    }
    QString error;
    const QString folder = WriteBackup(hasOut ? QDir(out).absolutePath() : DefaultBackupsFolder(), b, &error);
    if (folder.isEmpty()) {
        PrintError(error);
        return Failed;
    }
    Out().Write(QStringLiteral("%1\n").arg(QDir::toNativeSeparators(folder)), Role::Ok);
    return Success;
}

bool ParseSets(const QString& text, std::vector<int>& sets) {
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int set = part.trimmed().toInt(&ok);
        if (!ok || set < 1 || set > ParamSetCount) {
            PrintError(
                QStringLiteral("--sets takes set numbers 1..5 separated by commas, not '%1'").arg(text));
            return false;
        }
        if (std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(set);
    }
    return true;
}

int RunRestore(Options& opts) {
    QString port, setsText;
    uint8_t address = 0;
    const bool hasPort = opts.Value(QStringLiteral("--port"), port);
    const bool hasSets = opts.Value(QStringLiteral("--sets"), setsText);
    const bool yes = opts.Flag(QStringLiteral("--yes"));
    const bool no = opts.Flag(QStringLiteral("--no"));
    if (!ParseAddress(opts, address) || !opts.NoUnknown()) return Usage;
    const QStringList pos = opts.Positional();
    std::vector<int> sets;
    if (pos.size() != 1 || !hasPort || (yes && no) || (hasSets && !ParseSets(setsText, sets))) {
        PrintError(QStringLiteral("usage: params restore DIR --port DEV [--yes|--no] [--sets 1,3]"));
        return Usage;
    }
    BackupFiles files;
    QString error;
    if (!ReadBackupFolder(pos[0], files, &error)) {
        PrintError(error);
        return Failed;
    }
    for (int set : sets)
        if (!files.sets[size_t(set - 1)]) {
            PrintError(QStringLiteral("%1 holds no %2").arg(pos[0], BackupSetFileName(set)));
            return Failed;
        }
    TheCliDialogs().answer = yes  ? CliDialogs::Answer::Yes
                             : no ? CliDialogs::Answer::No
                                  : CliDialogs::Answer::Ask;
    if (!TheDialogs().AskYesNo(
            QCoreApplication::translate("qhtool", "Sicherung"),
            QCoreApplication::translate("qhtool", "Parametersätze aus der Sicherung zurückschreiben?"),
            MsgIcon::Question))
        return Failed;
    BoardLink board;
    if (!board.Open(port, address)) return Failed;
    const bool ok = RestoreBackup(*board.sets, files, sets, Out());
    Out().Write(QStringLiteral("\n"));
    return ok ? Success : Failed;
}

int DiffFolders(const QString& a, const QString& b, bool& differs) {
    BackupFiles left, right;
    QString error;
    if (!ReadBackupFolder(a, left, &error) || !ReadBackupFolder(b, right, &error)) {
        PrintError(error);
        return Failed;
    }
    for (int set = 1; set <= ParamSetCount; ++set) {
        const auto& l = left.sets[size_t(set - 1)];
        const auto& r = right.sets[size_t(set - 1)];
        Out().Write(QCoreApplication::translate("qhtool", "Parametersatz %1\n").arg(set), Role::Error);
        if (!l || !r) {
            Out().Write(QCoreApplication::translate("qhtool", "nur in %1\n").arg(l ? a : b));
            differs = differs || l || r;
            continue;
        }
        const ParamDiffResult d = DiffRecords(*l, *r);
        Out().Write(DiffTable(d, QCoreApplication::translate("qhtool", "links"),
                              QCoreApplication::translate("qhtool", "rechts")));
        differs = differs || !d.Same();
    }
    return Success;
}

int RunDiff(Options& opts) {
    QString port;
    uint8_t address = 0;
    const bool hasPort = opts.Value(QStringLiteral("--port"), port);
    const bool exitCode = opts.Flag(QStringLiteral("--exit-code"));
    if (!ParseAddress(opts, address) || !opts.NoUnknown()) return Usage;
    const QStringList pos = opts.Positional();
    if (pos.size() != 2) {
        PrintError(QStringLiteral("usage: params diff SET FILE.qhp --port DEV | params diff A.qhp B.qhp | "
                                  "params diff DIR_A DIR_B"));
        return Usage;
    }
    bool differs = false;
    if (hasPort) {
        int set = 0;
        if (!ParseSet(pos[0], set)) return Usage;
        BoardLink board;
        ParamRecord onBoard;
        if (!board.Open(port, address)) return Failed;
        if (!board.sets->Read(set, onBoard)) {
            PrintError(
                QStringLiteral("no answer from the Steer-Board to the read of parameter set %1 within %2 ms")
                    .arg(set)
                    .arg(ParamExchange::ReadWatchMs));
            return Failed;
        }
        ParamRecord file = onBoard; // loaded over the set, as the editor loads a file
        if (!LoadExisting(pos[1], file)) return Failed;
        const ParamDiffResult d = DiffRecords(onBoard, file);
        Out().Write(DiffTable(d, QCoreApplication::translate("qhtool", "Board"),
                              QCoreApplication::translate("qhtool", "Datei")));
        differs = !d.Same();
    } else if (QFileInfo(pos[0]).isDir() && QFileInfo(pos[1]).isDir()) {
        if (DiffFolders(pos[0], pos[1], differs) != Success) return Failed;
    } else {
        ParamRecord l, r;
        if (!LoadExisting(pos[0], l) || !LoadExisting(pos[1], r)) return Failed;
        const ParamDiffResult d = DiffRecords(l, r);
        Out().Write(DiffTable(d, QFileInfo(pos[0]).fileName(), QFileInfo(pos[1]).fileName()));
        differs = !d.Same();
    }
    return exitCode && differs ? Failed : Success;
}

} // namespace

bool RunParamsBackupCommand(const QString& sub, Options& opts, int& exitCode) {
    if (sub == QLatin1String("backup"))
        exitCode = RunBackup(opts);
    else if (sub == QLatin1String("restore"))
        exitCode = RunRestore(opts);
    else if (sub == QLatin1String("diff"))
        exitCode = RunDiff(opts);
    else
        return false;
    return true;
}

bool BackupBeforeUpdate(SerialLink& link, bool skip) {
    if (skip) return true;
    QString folder;
    bool goOn = true;
    {
        SetTransfer sets(link, LinkSender(link), uint8_t(DebugSession::StoredDeviceAddress(Settings())));
        goOn = qh::BackupBeforeUpdate(sets, BackupPolicySetting(), DefaultBackupsFolder(), Out(),
                                      TheDialogs(), folder);
    }
    if (!folder.isEmpty())
        Out().Write(
            QStringLiteral("\n\r") +
            QCoreApplication::translate("qhtool", "Sicherung: %1").arg(QDir::toNativeSeparators(folder)));
    return goOn;
}

} // namespace qh::cli
