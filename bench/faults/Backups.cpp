// The backup before an update and the restore after it, each with one fault: the
// disk fills at a random byte, a random set goes unanswered, the backup folder
// cannot be made, the board answers nothing (in its bootloader), or a set file of
// the backup is damaged before the restore. A false success is an update let go on
// while the board's sets are not all safely in a complete folder (unless the board
// answered nothing at all), a folder left with only some of the sets, or a restore
// that reports OK while the board holds other values than the backup.
#include "base/SafeFile.h"
#include "bench/faults/BenchSupport.h"
#include "link/SerialLink.h"
#include "params/ParamFile.h"
#include "params/SetTransfer.h"
#include "sim/SimBoard.h"
#include "sim/SimParams.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <array>
#include <cerrno>
#include <cstdio>

namespace qh::bench {

namespace {

enum Fault { None, DiskFull, UnansweredSet, Unwritable, Silent, DamagedFile, FaultKinds };
const char* const FaultNames[FaultKinds] = {"none",           "disk full",    "set unanswered",
                                            "folder refused", "board silent", "damaged set file"};
constexpr qint64 RunLimitMs = 60000;

// A set as a board holds it, within what the editor allows, different each run.
sim::SimParamSet RandomSet(QRandomGenerator& rng) {
    sim::SimParamSet s{};
    for (int i = 0; i < 58; ++i)
        s[size_t(i)] = uint8_t(rng.bounded(251));
    for (int i = 0; i < rec::ChannelCount; ++i)
        s[size_t(i)] = uint8_t(1 + rng.bounded(8));
    s[rec::LoopConfig] = uint8_t(rng.bounded(16));
    s[rec::ServoPitchInvert] = uint8_t(rng.bounded(2));
    s[rec::Name] = 'B';
    s[rec::Name + 1] = char('a' + rng.bounded(26));
    return s;
}

bool FiledByte(int i) {
    return i != rec::CompassOrientation && (i < rec::Reserved || i >= rec::Reserved + rec::ReservedSize);
}

bool SameFiled(const sim::SimParamSet& a, const ParamRecord& b) {
    for (int i = 0; i < rec::Size; ++i)
        if (FiledByte(i) && a[size_t(i)] != b[i]) return false;
    return true;
}

// Damages one set file so that it is no longer the backup: cut before its last key,
// a value made no number, a value outside what the editor allows, a key removed.
// (A flipped digit that stays a valid value is no damage any check could see.)
QString Damage(const QString& file, QRandomGenerator& rng) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) return QStringLiteral("cannot open");
    QByteArray bytes = f.readAll();
    QList<QByteArray> lines = bytes.split('\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    std::vector<int> keys; // value lines other than the name
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains('=') && !lines[i].startsWith("Name=")) keys.push_back(i);
    const int line = keys[size_t(rng.bounded(int(keys.size())))];
    QString what;
    switch (rng.bounded(4)) {
    case 0: {
        const qsizetype lastStart = bytes.lastIndexOf('\n', bytes.size() - 3) + 1;
        const int at = int(rng.bounded(int(lastStart)));
        bytes.truncate(at);
        what = QStringLiteral("cut at byte %1").arg(at);
        break;
    }
    case 1:
        lines[line].insert(lines[line].indexOf('=') + 1, 'x');
        bytes = lines.join('\n') + '\n';
        what = QStringLiteral("'%1'").arg(QString::fromLatin1(lines[line].trimmed()));
        break;
    case 2: {
        ProfileText ini(bytes);
        ini.Write("Gyro", "P", "999");
        bytes = ini.Content();
        what = QStringLiteral("[Gyro] P=999");
        break;
    }
    default:
        what = QStringLiteral("'%1' removed").arg(QString::fromLatin1(lines[line].trimmed()));
        lines.removeAt(line);
        bytes = lines.join('\n') + '\n';
        break;
    }
    f.resize(0);
    f.seek(0);
    f.write(bytes);
    return what;
}

} // namespace

int RunBackups(int runs, uint32_t seed) {
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    BenchBoard board;
    if (!board.Open("backups")) return 1;
    sim::SimHost& host = board.host;
    QRandomGenerator rng(seed);
    Watchdog dog;
    std::array<int, FaultKinds> count{}, stopped{}, falseSuccess{};
    int partialFolders = 0;
    qint64 backupBytes = 0;

    for (int run = 1; run <= runs; ++run) {
        const Fault fault = Fault((run - 1) % FaultKinds);
        ++count[fault];
        QTemporaryDir work;
        const QString root = fault == Unwritable ? work.filePath("file/Backups") : work.filePath("Backups");
        if (fault == Unwritable) QFile(work.filePath("file")).open(QIODevice::WriteOnly);
        std::array<sim::SimParamSet, ParamSetCount> sets;
        for (auto& s : sets)
            s = RandomSet(rng);
        const int unanswered = 1 + int(rng.bounded(ParamSetCount));
        host.Run([&](sim::SimBoard& b) {
            for (int n = 1; n <= ParamSetCount; ++n)
                sim::StoreParamSet(b, n, sets[size_t(n - 1)]);
            sim::SetUnansweredParamSet(b, fault == UnansweredSet ? unanswered : 0);
            b.SetSilent(fault == Silent);
        });
        QString where;
        if (fault == DiskFull) {
            const qint64 room = backupBytes > 0 ? qint64(rng.bounded(quint64(backupBytes))) : 0;
            testing::FailWritesAt(room, ENOSPC);
            where = QStringLiteral("room for %1 bytes").arg(room);
        } else if (fault == UnansweredSet) {
            where = QStringLiteral("set %1").arg(unanswered);
        }

        dog.Arm(FaultNames[fault], run, RunLimitMs);
        RecordingConsole console;
        UpdateBackup result;
        {
            SetTransfer transfer = board.Transfer();
            result = BackupBeforeUpdate(transfer, BackupPolicy::On, root, console, dialogs);
        }
        testing::FailWritesAt(-1, 0);

        // What is on the disk: complete backups only, each equal to the board's sets.
        bool complete = !result.folder.isEmpty();
        if (complete) {
            BackupFiles files;
            complete = ReadBackupForRestore(result.folder, {}, files, nullptr);
            for (int n = 1; complete && n <= ParamSetCount; ++n)
                complete = SameFiled(sets[size_t(n - 1)], *files.sets[size_t(n - 1)]);
            if (fault == None && backupBytes == 0)
                for (const QFileInfo& f : QDir(result.folder).entryInfoList(QDir::Files))
                    backupBytes += f.size();
        }
        const QStringList left = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (left.size() > (result.folder.isEmpty() ? 0 : 1)) {
            ++partialFolders;
            std::printf("run %d (%s, %s): left behind: %s\n", run, FaultNames[fault], qPrintable(where),
                        qPrintable(left.join(QStringLiteral(", "))));
        }
        const bool safeToGoOn = complete || (fault == Silent && result.outcome == UpdateBackup::NoAnswer);
        if (!result.goOn) ++stopped[fault];
        if (result.goOn && !safeToGoOn) {
            ++falseSuccess[fault];
            std::printf("run %d (%s, %s): UPDATE LET GO ON without a complete backup (outcome %d)\n", run,
                        FaultNames[fault], qPrintable(where), int(result.outcome));
        }

        // The restore after the update, from the folder this run made.
        if (fault == DamagedFile && complete) {
            const int damaged = 1 + int(rng.bounded(ParamSetCount));
            where = QStringLiteral("Set%1.qhp ").arg(damaged) +
                    Damage(result.folder + QStringLiteral("/") + BackupSetFileName(damaged), rng);
            host.Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
            BackupFiles files;
            bool reported = ReadBackupForRestore(result.folder, {}, files, nullptr);
            if (reported) {
                SetTransfer transfer = board.Transfer();
                reported = RestoreBackup(transfer, files, {}, console);
            }
            bool boardEqual = true;
            host.Run([&](sim::SimBoard& b) {
                for (int n = 1; n <= ParamSetCount; ++n) {
                    const sim::SimParamSet now = sim::StoredParamSet(b, n);
                    for (int i = 0; i < rec::Size; ++i)
                        if (FiledByte(i) && now[size_t(i)] != sets[size_t(n - 1)][size_t(i)])
                            boardEqual = false;
                }
            });
            if (!reported) ++stopped[fault];
            if (reported && !boardEqual) {
                ++falseSuccess[fault];
                std::printf("run %d (%s, %s): RESTORE REPORTED OK, BOARD DIFFERS\n", run, FaultNames[fault],
                            qPrintable(where));
            }
        }
        dog.Disarm();
        host.Run([](sim::SimBoard& b) {
            sim::SetUnansweredParamSet(b, 0);
            b.SetSilent(false);
        });
    }

    int falseTotal = 0;
    std::printf("\nbackups before an update and restores after it, one fault each: %d runs\n", runs);
    std::printf("  per fault: runs / stopped or refused / false successes\n");
    for (int k = 0; k < FaultKinds; ++k) {
        std::printf("    %-18s %3d / %3d / %d\n", FaultNames[k], count[k], stopped[k], falseSuccess[k]);
        falseTotal += falseSuccess[k];
    }
    std::printf("  false successes                      %d\n", falseTotal);
    std::printf("  folders left with only some sets     %d\n", partialFolders);
    return falseTotal == 0 && partialFolders == 0 ? 0 : 1;
}

} // namespace qh::bench
