// Backups of boards holding anything at all, restored: random sets with every byte
// value in every byte (the editor's or not) and random names, backed up before an
// update as the program does it, the board reset to its defaults, the backup restored.
// Every filed byte must come back; a name may differ only where the backup said it
// could not keep it, and then the restore must not count that set as restored.
#include "bench/faults/BenchSupport.h"
#include "link/SerialLink.h"
#include "params/ParamFile.h"
#include "params/SetTransfer.h"
#include "sim/SimBoard.h"
#include "sim/SimParams.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <array>
#include <cstdio>

namespace qh::bench {

namespace {

constexpr qint64 RunLimitMs = 60000;

// Names mostly of bytes a line of text carries; one in four of any twelve bytes (a
// line end, bytes after a zero, no zero at all).
sim::SimParamSet RandomSet(QRandomGenerator& rng) {
    sim::SimParamSet s{};
    for (auto& b : s)
        b = uint8_t(rng.bounded(256));
    if (rng.bounded(4) != 0) {
        const int length = int(rng.bounded(rec::NameMaxChars + 1));
        for (int i = 0; i < rec::NameSize; ++i) {
            uint8_t b = 0;
            while (i < length && (b == 0 || b == '\r' || b == '\n'))
                b = uint8_t(rng.bounded(256));
            s[size_t(rec::Name + i)] = b;
        }
    }
    return s;
}

bool FiledValue(int i) {
    return i < rec::Name && i != rec::CompassOrientation &&
           (i < rec::Reserved || i >= rec::Reserved + rec::ReservedSize);
}

} // namespace

int RunRoundTrips(int runs, uint32_t seed) {
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    BenchBoard board;
    if (!board.Open("round trips")) return 1;
    QRandomGenerator rng(seed ^ 0x5EEDu);
    Watchdog dog;
    QTemporaryDir work;
    // Which values each filed byte took: the sweep is only as good as its cover.
    std::array<std::array<bool, 256>, rec::Name> seen{};
    long bytesCompared = 0, valueDifferences = 0, nameDifferences = 0;
    int sets = 0, namesReported = 0, namesKept = 0, falseSuccesses = 0, falseAlarms = 0, failedRuns = 0,
        notes = 0;
    const QRegularExpression setLine(QStringLiteral(
        "Parametersatz (\\d) zurückschreiben\\.\\.\\.(OK|Werte OK, Name nicht wie gesichert)"));

    for (int run = 1; run <= runs; ++run) {
        std::array<sim::SimParamSet, ParamSetCount> given;
        for (auto& s : given)
            s = RandomSet(rng);
        board.host.Run([&](sim::SimBoard& b) {
            for (int n = 1; n <= ParamSetCount; ++n)
                sim::StoreParamSet(b, n, given[size_t(n - 1)]);
        });
        dog.Arm("round trip", run, RunLimitMs);
        RecordingConsole backupOut, restoreOut;
        UpdateBackup backup;
        {
            SetTransfer transfer = board.Transfer();
            backup = BackupBeforeUpdate(transfer, BackupPolicy::On, work.path(), backupOut, dialogs);
        }
        board.host.Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        BackupFiles files;
        QString error;
        bool restored = false;
        if (backup.outcome == UpdateBackup::Saved && ReadBackupForRestore(backup.folder, {}, files, &error)) {
            SetTransfer transfer = board.Transfer();
            restored = RestoreBackup(transfer, files, {}, restoreOut);
        }
        dog.Disarm();
        if (backup.outcome != UpdateBackup::Saved || !error.isEmpty()) {
            ++failedRuns;
            std::printf("run %d: no restore: %s%s\n", run, qPrintable(backupOut.Text().simplified()),
                        qPrintable(error));
            continue;
        }
        for (const QStringList& n : files.notes)
            notes += int(n.size());
        std::array<QString, ParamSetCount> result;
        for (const auto& m : setLine.globalMatch(restoreOut.Text()))
            result[size_t(m.captured(1).toInt() - 1)] = m.captured(2);
        bool allEqual = true;
        for (int n = 1; n <= ParamSetCount; ++n) {
            ++sets;
            sim::SimParamSet now{};
            board.host.Run([&](sim::SimBoard& b) { now = sim::StoredParamSet(b, n); });
            const sim::SimParamSet& want = given[size_t(n - 1)];
            for (int i = 0; i < rec::Name; ++i) {
                if (!FiledValue(i)) continue;
                ++bytesCompared;
                seen[size_t(i)][want[size_t(i)]] = true;
                if (now[size_t(i)] == want[size_t(i)]) continue;
                if (++valueDifferences <= 10)
                    std::printf("run %d set %d byte %d: %d after the restore, %d backed up\n", run, n, i,
                                now[size_t(i)], want[size_t(i)]);
            }
            const bool nameSame = std::equal(now.begin() + rec::Name, now.end(), want.begin() + rec::Name);
            const bool reported = files.nameNotKept[size_t(n - 1)];
            namesReported += reported;
            namesKept += nameSame;
            nameDifferences += !nameSame;
            allEqual = allEqual && nameSame;
            const QString& line = result[size_t(n - 1)];
            if (!nameSame && (!reported || line == QLatin1String("OK"))) {
                ++falseSuccesses;
                std::printf("run %d set %d: NAME CHANGED WITHOUT A WORD (%s)\n", run, n, qPrintable(line));
            }
            if (nameSame && reported) {
                ++falseAlarms;
                std::printf("run %d set %d: name reported as not kept, but it is\n", run, n);
            }
        }
        if (restored && !allEqual) ++falseSuccesses;
    }

    int cells = 0;
    for (const auto& byte : seen)
        for (bool v : byte)
            cells += v;
    int filed = 0;
    for (int i = 0; i < rec::Name; ++i)
        filed += FiledValue(i);
    std::printf("\nrandom sets backed up, reset to defaults and restored: %d runs, %d sets\n", runs, sets);
    std::printf("  filed value bytes compared           %ld\n", bytesCompared);
    std::printf("  (byte, value) pairs covered          %d of %d\n", cells, filed * 256);
    std::printf("  value bytes differing                %ld\n", valueDifferences);
    std::printf("  values beside the editor's (notes)   %d\n", notes);
    std::printf("  names back byte for byte             %d of %d\n", namesKept, sets);
    std::printf("  names the backup said it cannot keep %d (differing after the restore: %ld)\n",
                namesReported, nameDifferences);
    std::printf("  false successes / false alarms       %d / %d\n", falseSuccesses, falseAlarms);
    std::printf("  runs without a restore               %d\n", failedRuns);
    return valueDifferences == 0 && falseSuccesses == 0 && falseAlarms == 0 && failedRuns == 0 ? 0 : 1;
}

} // namespace qh::bench
