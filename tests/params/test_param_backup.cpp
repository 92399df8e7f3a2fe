/*
 * Tests comparing parameter sets, writing a board's five sets into a backup folder and reading
 * them back, both leniently and with the strict check that precedes a restore. Records come from a
 * formula, so an expected byte can be computed by hand. The file tests write into a QTemporaryDir
 * of their own and then compare the records, the error text and what is left in the folder. Sets
 * count from 1 in file names and callbacks but sit at index n - 1 in the arrays. The tests share
 * no records or folders; the write failure switch outlives a call, so whoever sets it must clear
 * it.
 */
#include "params/ParamBackup.h"
#include "params/ParamDiff.h"
#include "params/ParamFile.h"

#include "base/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>
#include <thread>

using namespace qh;

namespace {

// Set n: every byte its own value, different from the other sets' (names included).
ParamRecord DistinctSet(int n) {
    ParamRecord r;
    // 7 has no common factor with 240, so the bytes of one record cannot coincide, and 31 * n
    // shifts the whole pattern per set: byte 0 is 31 in set 1 and 62 in set 2. Results stop at
    // 239, so a test can add 1 without reaching 250, where displayed values merge, or the Poti
    // codes from 251.
    for (int i = 0; i < rec::Size; ++i)
        r[i] = uint8_t((7 * i + 31 * n) % 240);
    // This byte is a flag. The formula would give 162 for set 1, which the restore check reports
    // as outside 0..1.
    r[rec::ServoPitchInvert] = uint8_t(n % 2);
    r.SetNameBytes(QByteArray("Satz ") + QByteArray::number(n));
    return r;
}

// A set as the editor can make it: channels 1..8, values 0..250 and Poti where offered.
ParamRecord ValidSet(int n) {
    // Plain DistinctSet records will not do for the restore test: their channel bytes, such as 31
    // in set 1, lie outside 1..8 and would add notes to files that are expected to have none.
    ParamRecord r = DistinctSet(n);
    // The remainder plus 1 stays within 1..8 and wraps: set 2 gets channels 3, 4, 5, 6, 7, 8, 1,
    // 2.
    for (int c = 0; c < rec::ChannelCount; ++c)
        r[c] = uint8_t((c + n) % 8 + 1);
    // Sets 1 to 5 store 1 to 5, inside the accepted 0..15; the formula would give 155 for set 1.
    r[rec::LoopConfig] = uint8_t(n);
    return r;
}

// Returns an empty array both for an empty file and for one that cannot be opened, so a caller has
// to notice a failure by the content.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Version and time are fixed because the folder name is built from them. Two calls therefore ask
// for the same name, which the tests for repeated and simultaneous backups rely on.
BoardBackup Backup() {
    BoardBackup b;
    for (int n = 1; n <= ParamSetCount; ++n)
        b.sets[size_t(n - 1)] = DistinctSet(n);
    b.boardVersion = QStringLiteral("V0.74");
    b.activeSet = 3;
    b.time = QDateTime(QDate(2026, 12, 21), QTime(5, 40, 7));
    return b;
}

} // namespace

class ParamBackupTest : public QObject {
    Q_OBJECT
private slots:
    void diffCounts_data() {
        QTest::addColumn<int>("changes"); // how many value bytes differ on the right
        QTest::addColumn<int>("differing");
        QTest::newRow("equal") << 0 << 0;
        QTest::newRow("one value") << 1 << 1;
        QTest::newRow("all values") << rec::ValueCount << rec::ValueCount - 1; // byte 27 is not filed
    }
    void diffCounts() {
        QFETCH(int, changes);
        QFETCH(int, differing);
        const ParamRecord left = DistinctSet(1);
        ParamRecord right = left;
        // Value(k) counts from the first value byte, not from the start of the record. Adding 1
        // yields at most 240, so each changed byte also looks different when displayed.
        for (int k = 0; k < changes; ++k)
            right.Value(k) = uint8_t(left.Value(k) + 1);
        const ParamDiffResult d = DiffRecords(left, right);
        QCOMPARE(int(d.differing.size()), differing);
        // Only fields kept in a file take part in a comparison. Counting them here from the field
        // list ties the sum of equal and differing fields to that list, so a field that is skipped
        // or counted twice shows up.
        const int filed = int(std::count_if(ParamFields().begin(), ParamFields().end(),
                                            [](const ParamField& f) { return f.filed; }));
        QCOMPARE(d.equal + int(d.differing.size()), filed);
        const QString table = DiffTable(d, QStringLiteral("A"), QStringLiteral("B"));
        QVERIFY2(table.endsWith(QStringLiteral("%1 gleich, %2 verschieden\n").arg(d.equal).arg(differing)),
                 qPrintable(table));
        // With differences the table has a heading, one line per difference and the summary, so
        // one difference gives 3 line ends. Without differences only the summary remains.
        QCOMPARE(table.count(QLatin1Char('\n')), differing ? differing + 2 : 1);
    }

    void diffShowsValuesAsTheEditor() {
        // Both records start equal, so the rows found below stem from the edits alone. Some edits
        // change a byte without changing what is displayed, and these must produce no row.
        ParamRecord left = DistinctSet(2), right = left;
        right[rec::FirstValue + 2] = FirstPoti + 1; // "SollHöhe:" offers Poti choices
        right[rec::FirstValue + 0] =
            FirstPoti; // "Min. Gas:" does not: shown as 127 in a field without Poti choices
        left[rec::FirstValue + 0] = 127;
        left[rec::FirstValue + 1] = 255; // 255 is shown as 250: equal to 250
        left[rec::ChannelThrottle] = 96; // a channel beyond 8 is shown as 8
        right[rec::ChannelThrottle] = 8;
        right[rec::FirstValue + 1] = 250;
        right.SetNameBytes("Anders");
        // Flips a single switch bit; the other switches in this byte stay equal and must not be
        // listed.
        right[rec::GlobalConfig] ^= 1u << CfgGps;
        const ParamDiffResult d = DiffRecords(left, right);
        QStringList rows;
        for (const ParamDiffRow& row : d.differing)
            rows << ParamFields()[size_t(row.field)].caption + QLatin1Char('=') + row.right;
        // Three rows are expected from six changed bytes or names: the first two values and the
        // throttle channel differ in the record but read the same as text. The order is that of
        // ParamFields, not that of the edits above.
        QCOMPARE(rows, (QStringList{"Name:=\"Anders\"",
                                    QStringLiteral("GPS=") + (right.Bit(8, CfgGps) ? "on" : "off"),
                                    QStringLiteral("SollHöhe: (Setpoint)=Poti 2")}));
    }

    void copyFieldTakesOnlyThatField() {
        const ParamRecord from = DistinctSet(1);
        ParamRecord to = DistinctSet(2);
        const ParamRecord before = to;
        // The difference list is built once, before the loop changes the target, so copying does
        // not disturb the iteration. The switch bytes are 87 in set 1 and 118 in set 2, which
        // differ in bits 0 and 5, so the loop body has real work to do.
        for (const ParamDiffRow& row : DiffRecords(to, from).differing) {
            const ParamField& f = ParamFields()[size_t(row.field)];
            if (f.kind != ParamField::Bit || f.byte != rec::GlobalConfig) continue;
            CopyField(f, from, to);
            QCOMPARE(to.Bit(f.byte, f.bit), from.Bit(f.byte, f.bit));
            // The bit was listed because it differed, so the copy has inverted it. Inverting it
            // again must give back the old record exactly; any other bit or byte touched by
            // CopyField would remain visible.
            to[f.byte] ^= uint8_t(1u << f.bit);
            QCOMPARE(to, before); // nothing else moved
            to = before;
        }
    }

    void backupRoundTrip() {
        QTemporaryDir root;
        const BoardBackup b = Backup();
        QString error;
        const QString folder = WriteBackup(root.path(), b, &error);
        QVERIFY2(!folder.isEmpty(), qPrintable(error));
        QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("2026-12-21_05-40-07_V0.74"));
        QStringList files = QDir(folder).entryList(QDir::Files);
        // Sorting goes by character code, which puts the capital S of the set files before the
        // small b of backup.txt whatever order the file system delivers.
        files.sort();
        QCOMPARE(files,
                 (QStringList{"Set1.qhp", "Set2.qhp", "Set3.qhp", "Set4.qhp", "Set5.qhp", "backup.txt"}));
        BackupFiles read;
        QVERIFY2(ReadBackupFolder(folder, read, &error), qPrintable(error));
        QCOMPARE(read.boardVersion, b.boardVersion);
        QCOMPARE(read.activeSet, 3);
        for (int n = 1; n <= ParamSetCount; ++n) {
            // The sets are optional values, so presence is checked before the dereference below.
            QVERIFY(read.sets[size_t(n - 1)]);
            // The file does not hold bytes 27 and 54..57: those come from the board on restore.
            const ParamRecord restored = RestoredRecord(b.sets[size_t(n - 1)], *read.sets[size_t(n - 1)]);
            QCOMPARE(restored, b.sets[size_t(n - 1)]);
        }
        // Each file opens as a parameter file of its own.
        ParamRecord one;
        // Loading through the ordinary parameter file function shows that a set file does not
        // depend on its folder or on backup.txt.
        QVERIFY(LoadParamFile(folder + "/Set4.qhp", one, &error));
        QCOMPARE(one.Name(), QStringLiteral("Satz 4"));

        // A second backup in the same second gets a folder of its own.
        const QString second = WriteBackup(root.path(), b, &error);
        QVERIFY(!second.isEmpty() && second != folder);
        // Hidden entries are listed too, so a leftover working folder with a leading dot would
        // raise the count above 2.
        QCOMPARE(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
    }

    void backupIsCompleteOrAbsent() {
        QTemporaryDir root;
        BoardBackup b = Backup();
        // Set 4 does not arrive: nothing is read further and nothing written.
        int missing = 0;
        QStringList asked;
        const bool all = ReadAllSets(
            [&](int set, ParamRecord& r) {
                asked << QString::number(set);
                // The record is filled even for the set that fails, so ReadAllSets has to go by
                // the return value and not by the content it received.
                r = DistinctSet(set);
                return set != 4;
            },
            b, &missing);
        QVERIFY(!all);
        QCOMPARE(missing, 4);
        // Set 5 must not be requested after set 4 has failed.
        QCOMPARE(asked, (QStringList{"1", "2", "3", "4"}));

        // A root that cannot be made: nothing written, a clear message.
        QFile plain(root.filePath("plain"));
        // A regular file cannot have a folder beneath it, so creating this root fails whatever the
        // permissions are, even for root.
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QString error;
        QVERIFY(WriteBackup(root.filePath("plain/Backups"), Backup(), &error).isEmpty());
        QVERIFY(error.contains(QStringLiteral("plain/Backups")));
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"plain"});
    }

    // The disk fills at any byte of the backup: no folder at all, and the message
    // names the file and the reason.
    void fullDiskLeavesNoFolder() {
        QTemporaryDir probe;
        // A complete backup without injected failure measures how many bytes have to be written.
        // Below that total a write must fail, which is what the loop relies on.
        QVERIFY(!WriteBackup(probe.path(), Backup(), nullptr).isEmpty());
        qint64 total = 0;
        for (const QFileInfo& f : QDir(probe.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QFileInfo& file : QDir(f.filePath()).entryInfoList(QDir::Files))
                total += file.size();
        // Room 0 fails on the first byte. Steps of 97 place later failures at varied positions
        // across the files without running a backup for every single byte.
        for (qint64 room = 0; room < total; room += 97) {
            QTemporaryDir root;
            QString error;
            testing::FailWritesAt(room, ENOSPC);
            const QString folder = WriteBackup(root.path(), Backup(), &error);
            // Switched off before the checks: a failing QVERIFY2 leaves the function at once, and
            // the failure would otherwise stay active for the tests that follow.
            testing::FailWritesAt(-1, 0);
            QVERIFY2(folder.isEmpty(), qPrintable(QString("room %1: %2").arg(room).arg(folder)));
            QVERIFY2(error.contains("kein Speicherplatz") && error.contains(root.path()), qPrintable(error));
            // Hidden entries count as well, so a partly written working folder is caught along
            // with a finished one.
            QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
        }
    }

    // Backups started at the same moment into one folder each get a folder.
    void simultaneousBackups() {
        QTemporaryDir root;
        constexpr int Count = 9, Rounds = 10; // the race is narrow: several rounds to meet it
        for (int round = 0; round < Rounds; ++round) {
            std::array<QString, Count> folders;
            std::vector<std::thread> threads;
            // Each thread writes its own array element and builds its own backup, so no lock is
            // needed. The index is captured by value because the loop variable moves on while the
            // threads run.
            for (int i = 0; i < Count; ++i)
                threads.emplace_back(
                    [&, i] { folders[size_t(i)] = WriteBackup(root.path(), Backup(), nullptr); });
            // All threads are joined before any check. Reading the names earlier would be a data
            // race, and a failed QVERIFY returning past a joinable thread would end the program.
            for (auto& t : threads)
                t.join();
            for (const QString& f : folders)
                QVERIFY(!f.isEmpty());
        }
        // All rounds share one root, so later rounds also meet names already taken. The 90 folders
        // must all still exist, with nothing hidden beside them.
        QCOMPARE(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                 Rounds * Count);
    }

    // What a restore accepts: parameter files with every key, each value a number that
    // fits its byte. Such a value is taken as it stands, also where the editor would not
    // offer it (a blank EEPROM cell, a board's own bits), with a note naming it; each
    // refusal names the file and the first problem.
    void restoreChecksEveryFile_data() {
        QTest::addColumn<QByteArray>("content"); // Set2.qhp; special kinds below
        QTest::addColumn<QString>("problem");    // empty: taken
        QTest::addColumn<int>("byte");           // taken: this record byte ...
        QTest::addColumn<int>("value");          // ... holds this value
        QTest::addColumn<QString>("note");       // taken: the note, or none
        QByteArray noise(2000, 0);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 256);
        // QTest stores a streamed string literal as a QString, which the text columns need, while
        // the content goes in as a QByteArray through the parameter. The zeros only fill columns
        // that a refused row does not use.
        const auto refused = [](const char* row, const QByteArray& content, const char* problem) {
            QTest::newRow(row) << content << problem << 0 << 0 << "";
        };
        refused("random bytes", noise, "fehlt");
        refused("empty", {}, "[Setup] Name fehlt");
        refused("HEX file", ":100000000C9434000C943E000C943E000C943E0082\n:00000001FF\n", "fehlt");
        refused("keys without sections", "Name=x\nGas=3\nP=120\n", "[Setup] Name fehlt");
        refused("a key missing", "drop:NotGasTime", "[Others] NotGasTime fehlt");
        // The range is checked on the full number. Loading the file as an ordinary parameter file
        // would keep just the low byte, turning 256 into 0 unnoticed.
        refused("999", "[Gyro]\nP=999", "[Gyro] P=999 liegt nicht in 0..255");
        refused("256", "[Loop]\nConfig=256", "[Loop] Config=256 liegt nicht in 0..255");
        refused("-5", "[Others]\nMaxGas=-5", "[Others] MaxGas=-5 liegt nicht in 0..255");
        refused("0x1FF", "[Stick]\nGier-P=0x1FF", "[Stick] Gier-P=0x1FF liegt nicht in 0..255");
        refused("not a number", "[Others]\nMinGas=viel", "[Others] MinGas=viel ist keine ganze Zahl");
        refused("link to a system file", "link:/etc/passwd", "fehlt");
        refused("link loop", "loop", "Verweis ohne Ziel");
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so the
        // file type has to be recognised without such a wait.
        refused("FIFO", "fifo", "keine reguläre Datei");
        refused("folder", "folder", "keine reguläre Datei");
        refused("missing", "missing", "fehlt Set2.qhp");
        const auto taken = [](const char* row, const QByteArray& content, int byte, int value,
                              const char* note) {
            QTest::newRow(row) << content << "" << byte << value << note;
        };
        // 0xFB is 251, the first Poti code, in a field that offers Poti choices, so no note is
        // expected.
        taken("hexadecimal Poti", "[Gyro]\nP=0xFB", rec::FirstValue + 13, FirstPoti, "");
        taken("all switches", "[Setup]\nGlobalConfig=0xFF", rec::GlobalConfig, 255, "");
        taken("blank EEPROM cell", "[Gyro]\nACC_Gyro-Factor=255", 20, 255,
              "[Gyro] ACC_Gyro-Factor=255 liegt nicht in 0..250 (was der Editor anbietet)");
        // 97 is 64 + 32 + 1: bits above the lower four are set, and they must be kept rather than
        // masked to 1.
        taken("looping bits beyond the four", "[Loop]\nConfig=97", rec::LoopConfig, 97,
              "[Loop] Config=97 liegt nicht in 0..15");
        taken("channel 0", "[Channels]\nPoti_2=0", 5, 0, "[Channels] Poti_2=0 liegt nicht in 1..8");
        taken("Poti where none is offered", "[Others]\nMinGas=251", 18, 251,
              "[Others] MinGas=251 liegt nicht in 0..250");
        // The byte must hold 2 itself, not be reduced to an on or off value.
        taken("invert 2", "[Camera]\nServoNickInvert=2", rec::ServoPitchInvert, 2,
              "[Camera] ServoNickInvert=2 liegt nicht in 0..1");
        // Thirteen letters are cut to eleven, so K is the last one kept, at offset 10 of the name.
        taken("name of 13", "[Setup]\nName=ABCDEFGHIJKLM", rec::Name + 10, 'K',
              "[Setup] Name hat mehr als 11 Zeichen");
    }
    void restoreChecksEveryFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        QFETCH(int, byte);
        QFETCH(int, value);
        QFETCH(QString, note);
        QTemporaryDir root;
        QString error;
        // All five files start out valid, so a refusal or a note can only come from the replaced
        // second file.
        for (int n = 1; n <= ParamSetCount; ++n)
            QVERIFY(SaveParamFile(root.filePath(BackupSetFileName(n)), ValidSet(n), &error));
        const QString set2 = root.filePath("Set2.qhp");
        const QByteArray whole = ReadFile(set2);
        // The original has to go first: a link, FIFO or folder cannot be created under a name that
        // is in use.
        QFile::remove(set2);
        if (content.startsWith("link:"))
            QVERIFY(QFile::link(QString::fromUtf8(content.mid(5)), set2));
        else if (content == "loop")
            QVERIFY(QFile::link(set2, set2));
        else if (content == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(set2).constData(), 0600) == 0);
        else if (content == "folder")
            QVERIFY(QDir(root.path()).mkdir("Set2.qhp"));
        else if (content != "missing") {
            // A whole file of the format with the one entry changed or dropped, or the content as it is.
            QByteArray text = content;
            if (content.startsWith("drop:")) {
                // The preceding line end is part of the search text, so a longer key that merely
                // ends in this word cannot match.
                const QByteArray key = "\r\n" + content.mid(5) + '=';
                const qsizetype at = whole.indexOf(key);
                QVERIFY(at > 0);
                // Cuts from the line end before the key up to the line feed that ends its line.
                // That line feed is kept and now ends the previous line, so the lines do not run
                // together.
                text = whole.left(at) + whole.mid(whole.indexOf('\n', at + 2));
            } else if (content.startsWith('[') && content.contains('=')) {
                ProfileText ini(whole);
                // "[Gyro]\nP=999" splits into the section Gyro and the rest, which after trimming
                // splits into P and 999. Writing that into the valid text leaves its other entries
                // as they were.
                const QList<QByteArray> parts = content.mid(1).split(']');
                const QList<QByteArray> kv = parts[1].trimmed().split('=');
                ini.Write(parts[0], kv[0], kv[1]);
                text = ini.Content();
            }
            // The file object ends with this block, which flushes and closes it before the folder
            // is read.
            QFile f(set2);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        BackupFiles files;
        // With no sets chosen, Set2.qhp is required and examined. There is no backup.txt in this
        // folder, so a restore must work without one.
        const bool ok = ReadBackupForRestore(root.path(), {}, files, &error);
        if (problem.isEmpty()) {
            QVERIFY2(ok, qPrintable(error));
            QCOMPARE(int((*files.sets[1])[byte]), value);
            ParamRecord expected = ValidSet(2);
            expected[byte] = uint8_t(value);
            expected[rec::CompassOrientation] = 0; // not in the file
            std::fill_n(expected.Bytes().begin() + rec::Reserved, rec::ReservedSize, uint8_t(0));
            // Rows that change the name are left out, since their effect is spread over several
            // bytes and not just the one compared.
            if (byte < rec::Name) QCOMPARE(*files.sets[1], expected); // nothing else moved
            if (note.isEmpty())
                QCOMPARE(files.notes[1], QStringList());
            else
                QVERIFY2(files.notes[1].size() == 1 && files.notes[1][0].startsWith(note),
                         qPrintable(files.notes[1].join('|')));
            QCOMPARE(files.notes[0], QStringList());
            return;
        }
        QVERIFY(!ok);
        QVERIFY2(error.contains("Set2.qhp") && error.contains(problem), qPrintable(error));
        // The sets chosen without it are restorable.
        QVERIFY2(ReadBackupForRestore(root.path(), {1, 3}, files, &error), qPrintable(error));
        // The same result object is used again, so a second set kept from the failed call would
        // show here.
        QVERIFY(files.sets[0] && !files.sets[1] && files.sets[2]);
    }

    void readFolderErrors() {
        QTemporaryDir root;
        BackupFiles read;
        QString error;
        // With no set file at all the call fails; a single one is enough further down.
        QVERIFY(!ReadBackupFolder(root.path(), read, &error));
        QVERIFY(error.contains(QStringLiteral("Set1.qhp")));
        // Any folder with some SetN.qhp files: the others stay absent.
        QVERIFY(SaveParamFile(root.filePath("Set2.qhp"), DistinctSet(2), &error));
        QVERIFY(ReadBackupFolder(root.path(), read, &error));
        QVERIFY(!read.sets[0] && read.sets[1] && !read.sets[4]);
        // The active set is known only from backup.txt; without that file it is 0, which is no
        // valid set number.
        QCOMPARE(read.activeSet, 0);
    }
};

// Runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ParamBackupTest)
#include "test_param_backup.moc"
