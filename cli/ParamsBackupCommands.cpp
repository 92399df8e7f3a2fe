/*
 * Runs params backup, restore and diff. Each command first settles its options and returns Usage
 * before a port is opened. Backup and restore then work on one BoardLink or, with several ports,
 * "all" or a report, hand a lambda to RunOnBoards that builds a link for each board. A restore has
 * its files checked and its question answered before it touches a board. A diff compares a set on
 * the board with a file, two folders or two files, and collects its result in one JSON document
 * when asked.
 */
#include "cli/ParamsBackupCommands.h"

#include "cli/BoardRuns.h"

#include "base/SettingsStore.h"
#include "debug/DebugSession.h"
#include "link/SerialLink.h"
#include "params/ParamDiff.h"
#include "params/ParamFile.h"
#include "params/SetTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <memory>

namespace qh::cli {
namespace {

// The returned sender keeps a reference to link, so the link has to outlive it and whatever holds
// it. The frame's length is taken from the payload itself.
ParamExchange::Sender LinkSender(SerialLink& link) {
    return [&link](char letter, uint8_t address, std::span<const uint8_t> payload) {
        link.SendFrame(letter, address, uint32_t(payload.size()), payload);
    };
}

} // namespace

// The transfer is made only once the port is open. After a false return sets is still null on a
// fresh BoardLink and must not be used.
bool BoardLink::Open(const QString& port, uint8_t address) {
    link.AttachTerminal(false);
    if (!OpenPort(link, port)) return false;
    sets = std::make_unique<SetTransfer>(link, LinkSender(link), address);
    return true;
}

namespace {

// Several --port (or all): every board at once, each into its own folder under root.
bool ManyPorts(const QStringList& ports) {
    // Decides by what was typed, not by what is found: "all" counts as many even when it turns out
    // to be a single device, while one named port does not.
    return ports.size() > 1 || (ports.size() == 1 && ports[0] == QLatin1String("all"));
}

// The lambda runs for each board with a link and transfer of its own. What it borrows from this
// frame (address, root, given) is only read; results go into the board's own outcome and console.
// When no port can be resolved, the exit code is the one PortsOf put into failure.
int BackupMany(const QStringList& given, uint8_t address, const QString& root, const QString& report) {
    int failure = Failed;
    const QStringList ports = PortsOf(given, &failure);
    if (ports.isEmpty()) return failure;
    return RunOnBoards({QStringLiteral("params backup"), QString(), report}, ports, [&](BoardContext& b) {
        SerialLink link;
        link.AttachTerminal(false);
        if (!OpenBoardLink(link, b)) return false;
        SetTransfer sets(link, LinkSender(link), address);
        BoardBackup backup;
        int missing = 0;
        // An incomplete read returns before WriteBackup, so no folder is written for that board;
        // missing names the set that did not answer.
        if (sets.ReadBackup(backup, &missing) != SetTransfer::BackupRead::Complete) {
            b.outcome.message =
                QCoreApplication::translate("BoardRuns", "keine Antwort auf das Lesen von Parametersatz %1")
                    .arg(missing);
            return false;
        }
        // Entered before the folder is written, so the outcome carries the version even if writing
        // fails.
        b.outcome.versionBefore = backup.boardVersion;
        QString error;
        // Boards side by side each get a folder of their own; one alone writes where asked.
        const QString into = ManyPorts(given) ? BoardBackupRoot(root, b.port, b.outcome.serial) : root;
        b.outcome.backup = WriteBackup(into, backup, &error);
        // An empty path is how WriteBackup tells of a failure, and the board's result below rests
        // on the same test. The notes are printed either way and do not change that result.
        if (b.outcome.backup.isEmpty()) b.outcome.message = error;
        for (const QString& note : BackupNotes(backup))
            b.console.Write(QStringLiteral("\n") + note + QLatin1Char('\n'), Role::Error);
        return !b.outcome.backup.isEmpty();
    });
}

int RunBackup(Options& opts) {
    QString port, out, report;
    uint8_t address = 0;
    const QStringList ports = opts.Values(QStringLiteral("--port"));
    const bool hasPort = !ports.isEmpty();
    if (hasPort) port = ports[0];
    const bool hasOut = opts.Value(QStringLiteral("-o"), out);
    opts.Value(QStringLiteral("--report"), report);
    if (!ParseAddress(opts, address) || !opts.NoUnknown()) return Usage;
    if (!hasPort || !opts.Positional().isEmpty()) {
        PrintError(QStringLiteral("usage: params backup --port DEV [-o DIR]"));
        return Usage;
    }
    // Checked before any port is opened, so a refused report path costs no read of the boards.
    if (const int rc = CheckReport(report, {}, {{QStringLiteral("-o"), out}}); rc != Success) return rc;
    // A report is the board table's: one board with --report runs as one of several.
    if (ManyPorts(ports) || !report.isEmpty())
        return BackupMany(ports, address, hasOut ? QDir(out).absolutePath() : DefaultBackupsFolder(), report);
    BoardLink board;
    if (!board.Open(port, address)) return Failed;
    BoardBackup b;
    int missing = 0;
    if (board.sets->ReadBackup(b, &missing) != SetTransfer::BackupRead::Complete) {
        PrintError(
            QStringLiteral("no answer from the Steer-Board to the read of parameter set %1 within %2 ms; "
                           "nothing written")
                .arg(missing)
                .arg(ParamExchange::ReadWatchMs));
        return Failed;
    }
    QString error;
    // Reached only after a complete read of the board, so a board that falls silent halfway leaves
    // no partial backup. A relative -o is made absolute, which makes the path printed below
    // absolute too.
    const QString folder = WriteBackup(hasOut ? QDir(out).absolutePath() : DefaultBackupsFolder(), b, &error);
    if (folder.isEmpty()) {
        PrintError(error);
        return Failed;
    }
    Out().Write(QStringLiteral("%1\n").arg(QDir::toNativeSeparators(folder)), Role::Ok);
    // Notes are remarks on a backup that was written: they go out as errors do, but the exit code
    // stays Success.
    for (const QString& note : BackupNotes(b))
        PrintError(note);
    return Success;
}

// Appends to sets in the order typed and skips repeats: "3, 1,3" gives 3 and 1. An empty part is
// no number, so "1,,2" is refused. On false, sets may already hold the numbers before the bad one,
// so the caller has to give up.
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
    QString port, setsText, report;
    uint8_t address = 0;
    const QStringList ports = opts.Values(QStringLiteral("--port"));
    const bool hasPort = !ports.isEmpty();
    if (hasPort) port = ports[0];
    opts.Value(QStringLiteral("--report"), report);
    const bool hasSets = opts.Value(QStringLiteral("--sets"), setsText);
    const bool yes = opts.Flag(QStringLiteral("--yes"));
    const bool no = opts.Flag(QStringLiteral("--no"));
    if (!ParseAddress(opts, address) || !opts.NoUnknown()) return Usage;
    const QStringList pos = opts.Positional();
    std::vector<int> sets;
    // ParseSets comes last, so it runs only when the rest of the line is right; its own message
    // then precedes the usage line. Without --sets the list stays empty, which goes on as no
    // selection.
    if (pos.size() != 1 || !hasPort || (yes && no) || (hasSets && !ParseSets(setsText, sets))) {
        PrintError(QStringLiteral("usage: params restore DIR --port DEV [--yes|--no] [--sets 1,3]"));
        return Usage;
    }
    // Names to CheckReport everything a restore may read: the folder, backup.txt and the file of
    // each set, including sets that --sets leaves out.
    std::vector<FileArg> read{{{}, pos[0]}, {{}, QDir(pos[0]).filePath(QStringLiteral("backup.txt"))}};
    for (int set = 1; set <= ParamSetCount; ++set)
        read.push_back({{}, QDir(pos[0]).filePath(BackupSetFileName(set))});
    if (const int rc = CheckReport(report, read); rc != Success) return rc;
    // Every file is checked before the first is written: a restore writes to the board unseen.
    BackupFiles files;
    QString error;
    if (!ReadBackupForRestore(pos[0], sets, files, &error)) {
        PrintError(error);
        // The hint about --sets helps only if the folder exists and no selection was made; for a
        // mistyped path it would mislead.
        if (!hasSets && QFileInfo(pos[0]).isDir())
            PrintError(QCoreApplication::translate(
                "ParamsBackupCommands", "Mit --sets 1,3 werden nur die genannten Sätze zurückgeschrieben."));
        return Failed;
    }
    // Has to be set before AskYesNo below, which is answered from it. With neither option the user
    // is asked.
    TheCliDialogs().answer = yes  ? CliDialogs::Answer::Yes
                             : no ? CliDialogs::Answer::No
                                  : CliDialogs::Answer::Ask;
    // One question covers all the boards. A no ends with Failed while no port has been opened yet.
    if (!TheDialogs().AskYesNo(QCoreApplication::translate("qhtool", "Sicherung"),
                               RestoreQuestion(files, pos[0]), MsgIcon::Question))
        return Failed;
    if (ManyPorts(ports) || !report.isEmpty()) {
        int failure = Failed;
        const QStringList resolved = PortsOf(ports, &failure);
        if (resolved.isEmpty()) return failure;
        const QString folder = QFileInfo(pos[0]).absoluteFilePath();
        // The lambda borrows files, sets and address from this frame, so it must not be kept
        // beyond this call. The files were read once above, and each board is given the same
        // content.
        return RunOnBoards({QStringLiteral("params restore"), folder, report}, resolved,
                           [&](BoardContext& b) {
                               SerialLink link;
                               link.AttachTerminal(false);
                               if (!OpenBoardLink(link, b)) return false;
                               SetTransfer board(link, LinkSender(link), address);
                               // Set before the restore starts, so the outcome names the folder
                               // also when the restore fails.
                               b.outcome.backup = folder;
                               return RestoreBackup(board, files, sets, b.console);
                           });
    }
    BoardLink board;
    if (!board.Open(port, address)) return Failed;
    const bool ok = RestoreBackup(*board.sets, files, sets, Out());
    Out().Write(QStringLiteral("\n"));
    return ok ? Success : Failed;
}

// json: the sets' differences are collected into sets instead of printed.
int DiffFolders(const QString& a, const QString& b, bool& differs, QJsonArray* json) {
    // Both folders have to be readable before the first set is printed, so a bad second folder
    // gives an error and no half comparison.
    BackupFiles left, right;
    QString error;
    if (!ReadBackupFolder(a, left, &error) || !ReadBackupFolder(b, right, &error)) {
        PrintError(error);
        return Failed;
    }
    // Sets are numbered from 1, their places in the folder's list from 0: set 1 is at index 0.
    for (int set = 1; set <= ParamSetCount; ++set) {
        const auto& l = left.sets[size_t(set - 1)];
        const auto& r = right.sets[size_t(set - 1)];
        if (!json)
            Out().Write(QCoreApplication::translate("qhtool", "Parametersatz %1\n").arg(set), Role::Error);
        if (!l || !r) {
            if (json && (l || r))
                json->append(QJsonObject{{QStringLiteral("set"), set},
                                         {QStringLiteral("same"), false},
                                         {QStringLiteral("only_in"), l ? a : b}});
            else if (!json)
                Out().Write(QCoreApplication::translate("qhtool", "nur in %1\n").arg(l ? a : b));
            // A set found in just one folder is a difference; one found in neither is not. There
            // is nothing to compare field by field in both cases.
            differs = differs || l || r;
            continue;
        }
        const ParamDiffResult d = DiffRecords(*l, *r);
        if (json) {
            QJsonObject o = DiffJson(d);
            o.insert(QStringLiteral("set"), set);
            json->append(o);
        } else {
            Out().Write(DiffTable(d, QCoreApplication::translate("qhtool", "links"),
                                  QCoreApplication::translate("qhtool", "rechts")));
        }
        // Adds up over the sets and never goes back to false, so one differing set marks the
        // folders as different. The caller starts it at false.
        differs = differs || !d.Same();
    }
    return Success;
}

int RunDiff(Options& opts) {
    QString port;
    uint8_t address = 0;
    const bool hasPort = opts.Value(QStringLiteral("--port"), port);
    const bool exitCode = opts.Flag(QStringLiteral("--exit-code"));
    const bool json = JsonOption(opts);
    if (!ParseAddress(opts, address) || !opts.NoUnknown()) return Usage;
    const QStringList pos = opts.Positional();
    if (pos.size() != 2) {
        PrintError(QStringLiteral("usage: params diff SET FILE.qhp --port DEV | params diff A.qhp B.qhp | "
                                  "params diff DIR_A DIR_B"));
        return Usage;
    }
    bool differs = false;
    QJsonObject doc;
    // For a single pair of records. It replaces doc as a whole, so left and right have to be
    // inserted after the call, not before.
    const auto show = [&](const ParamDiffResult& d, const QString& leftTitle, const QString& rightTitle) {
        if (json)
            doc = DiffJson(d);
        else
            Out().Write(DiffTable(d, leftTitle, rightTitle));
        differs = !d.Same();
    };
    // With --port the first argument is a set number and the second a file; without it both are
    // paths.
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
        // Since file starts as a copy of the board's set, whatever loading leaves untouched
        // compares as equal.
        if (!LoadExisting(pos[1], file)) return Failed;
        show(DiffRecords(onBoard, file), QCoreApplication::translate("qhtool", "Board"),
             QCoreApplication::translate("qhtool", "Datei"));
        doc.insert(QStringLiteral("left"), QStringLiteral("board set %1").arg(set));
        doc.insert(QStringLiteral("right"), pos[1]);
    } else if (QFileInfo(pos[0]).isDir() && QFileInfo(pos[1]).isDir()) {
        QJsonArray sets;
        // The null pointer selects printed tables; otherwise the sets are gathered in the array
        // and nothing is printed for them.
        if (DiffFolders(pos[0], pos[1], differs, json ? &sets : nullptr) != Success) return Failed;
        doc = {{QStringLiteral("same"), !differs}, {QStringLiteral("sets"), sets}};
        doc.insert(QStringLiteral("left"), pos[0]);
        doc.insert(QStringLiteral("right"), pos[1]);
    } else {
        // A folder paired with a file also comes here, and LoadExisting refuses the folder because
        // it is no regular file.
        ParamRecord l, r;
        if (!LoadExisting(pos[0], l) || !LoadExisting(pos[1], r)) return Failed;
        show(DiffRecords(l, r), QFileInfo(pos[0]).fileName(), QFileInfo(pos[1]).fileName());
        doc.insert(QStringLiteral("left"), pos[0]);
        doc.insert(QStringLiteral("right"), pos[1]);
    }
    if (json) PrintJson(doc);
    // Differences alone still give Success. Only with --exit-code do they give Failed, the same
    // code as an error.
    return exitCode && differs ? Failed : Success;
}

} // namespace

// The return value says whether sub was known, not whether it succeeded; that is in exitCode. For
// an unknown sub exitCode is left alone, and the caller prints the message.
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

} // namespace qh::cli
