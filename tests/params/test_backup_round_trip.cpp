// A backup made from the simulated board and restored onto it after its sets fell back
// to their defaults gives back every byte the board held, whatever it held.
#include "link/SerialLink.h"
#include "params/ParamBackup.h"
#include "params/SetTransfer.h"
#include "sim/SimBoard.h"
#include "sim/SimParams.h"
#include "tests/common/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace qh;

namespace {

using Sets = std::array<sim::SimParamSet, ParamSetCount>;

bool Filed(int i) {
    return i != rec::CompassOrientation && (i < rec::Reserved || i >= rec::Reserved + rec::ReservedSize);
}

// Round k of the full sweep: set n holds 5k + n - 1 (plus an offset of its own) in every
// byte, so that over the rounds each byte takes every value 0..255. The names run
// through every byte a line of text can carry.
Sets Sweep(int k) {
    Sets sets{};
    int nameByte = 11 * ParamSetCount * k;
    for (int n = 1; n <= ParamSetCount; ++n) {
        sim::SimParamSet& s = sets[size_t(n - 1)];
        for (int i = 0; i < rec::Name; ++i)
            s[size_t(i)] = uint8_t(5 * k + n - 1 + 97 * i);
        for (int c = 0; c < rec::NameMaxChars; ++c) {
            uint8_t b = 0;
            while (b == 0 || b == '\r' || b == '\n')
                b = uint8_t(1 + nameByte++ % 255);
            s[size_t(rec::Name + c)] = b;
        }
    }
    return sets;
}

} // namespace

class BackupRoundTripTest : public QObject {
    Q_OBJECT
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<sim::SimHost> host;
    std::unique_ptr<SerialLink> link;
    QTemporaryDir root;

    std::unique_ptr<SetTransfer> Transfer() {
        return std::make_unique<SetTransfer>(
            *link,
            [this](char letter, uint8_t address, std::span<const uint8_t> payload) {
                link->SendFrame(letter, address, uint32_t(payload.size()), payload);
            },
            0);
    }

    struct Result {
        QString backupText, restoreText;
        bool restored = false;
        Sets after{}, defaults{};
    };
    // The backup before an update, the defaults of a re-initialisation, the restore after it.
    Result BackupResetRestore(const Sets& sets) {
        Result r;
        host->Run([&](sim::SimBoard& b) {
            for (int n = 1; n <= ParamSetCount; ++n)
                sim::StoreParamSet(b, n, sets[size_t(n - 1)]);
        });
        RecordingConsole backupOut, restoreOut;
        const UpdateBackup backup =
            BackupBeforeUpdate(*Transfer(), BackupPolicy::On, root.path(), backupOut, dialogs);
        r.backupText = backupOut.Text();
        if (backup.outcome != UpdateBackup::Saved) return r;
        host->Run([&](sim::SimBoard& b) {
            sim::ResetParamSetsToDefaults(b);
            for (int n = 1; n <= ParamSetCount; ++n)
                r.defaults[size_t(n - 1)] = sim::StoredParamSet(b, n);
        });
        BackupFiles files;
        QString error;
        if (!ReadBackupForRestore(backup.folder, {}, files, &error)) {
            r.restoreText = error;
            return r;
        }
        r.restored = RestoreBackup(*Transfer(), files, {}, restoreOut);
        r.restoreText = restoreOut.Text();
        host->Run([&](sim::SimBoard& b) {
            for (int n = 1; n <= ParamSetCount; ++n)
                r.after[size_t(n - 1)] = sim::StoredParamSet(b, n);
        });
        return r;
    }

private slots:
    void initTestCase() {
        sim::SimOptions o;
        o.throttle = false;
        host = std::make_unique<sim::SimHost>(o);
        QVERIFY(host->Start());
        link = std::make_unique<SerialLink>();
        link->SetPort(host->DevicePath());
        QString error;
        QVERIFY2(link->Open(&error), qPrintable(error));
    }
    void cleanupTestCase() {
        link.reset();
        host.reset();
    }

    // Every value 0..255 in every byte, the editor's or not (255 of a blank EEPROM cell,
    // looping bits beyond the four, channel 0): each comes back. The bytes a parameter file
    // does not hold (the orientation, the four the editor passes on) stay the board's.
    void everyValueComesBack_data() {
        QTest::addColumn<int>("round");
        for (int k = 0; k * ParamSetCount < 256; ++k)
            QTest::newRow(qPrintable(QString("values %1..%2").arg(5 * k).arg(5 * k + 4))) << k;
    }
    void everyValueComesBack() {
        QFETCH(int, round);
        const Sets sets = Sweep(round);
        const Result r = BackupResetRestore(sets);
        QVERIFY2(r.backupText.contains("OK") && !r.backupText.contains("Hinweis"), qPrintable(r.backupText));
        QVERIFY2(r.restored && r.restoreText.contains("5 von 5 Sätzen zurückgeschrieben"),
                 qPrintable(r.restoreText));
        for (int n = 0; n < ParamSetCount; ++n)
            for (int i = 0; i < rec::Size; ++i)
                QVERIFY2(r.after[size_t(n)][size_t(i)] ==
                             (Filed(i) ? sets : r.defaults)[size_t(n)][size_t(i)],
                         qPrintable(QString("set %1 byte %2: %3, backed up %4")
                                        .arg(n + 1)
                                        .arg(i)
                                        .arg(r.after[size_t(n)][size_t(i)])
                                        .arg(sets[size_t(n)][size_t(i)])));
    }

    // A name comes back byte for byte wherever the file can hold its bytes; where it
    // cannot (a line end, bytes after its end, no end in its twelve bytes), the backup
    // names the characters and the restore does not count that set as restored.
    void nameRoundTrip_data() {
        QTest::addColumn<QByteArray>("name"); // the twelve bytes 58..69
        QTest::addColumn<QString>("lost");    // empty: kept
        QTest::newRow("escape sequence") << QByteArray("\x1B[2J\x07\x01\x7F") << "";
        QTest::newRow("blanks at both ends") << QByteArray("  Sport \t") << "";
        QTest::newRow("in quotes") << QByteArray("\"Kamera\"") << "";
        QTest::newRow("single quotes") << QByteArray("'Anf\xE4nger'") << "";
        QTest::newRow("Windows-1252 bytes") << QByteArray("\x80\x81\x9F\xA0\xE4\xFF") << "";
        QTest::newRow("only blanks") << QByteArray("   ") << "";
        QTest::newRow("line end") << QByteArray("a\rb\nc") << "2 = 0x0d, 4 = 0x0a";
        QTest::newRow("bytes after the end") << QByteArray("ab\0cd", 5) << "4 = 0x63, 5 = 0x64";
        QTest::newRow("twelve characters") << QByteArray("ABCDEFGHIJKL") << "12 = 0x4c";
    }
    void nameRoundTrip() {
        QFETCH(QByteArray, name);
        QFETCH(QString, lost);
        Sets sets; // the board's own defaults, values the editor offers: only the name is in question
        host->Run([&](sim::SimBoard& b) {
            sim::ResetParamSetsToDefaults(b);
            for (int n = 1; n <= ParamSetCount; ++n)
                sets[size_t(n - 1)] = sim::StoredParamSet(b, n);
        });
        sets[2][rec::FirstValue] = 77; // told apart from the defaults the restore starts from
        sim::SimParamSet& third = sets[2];
        std::fill(third.begin() + rec::Name, third.end(), uint8_t(0));
        std::copy(name.begin(), name.end(), third.begin() + rec::Name);
        const Result r = BackupResetRestore(sets);
        QVERIFY2(r.backupText.contains("OK"), qPrintable(r.backupText));
        const auto name3 = [](const sim::SimParamSet& s) {
            return QByteArray(reinterpret_cast<const char*>(s.data()) + rec::Name, rec::NameSize);
        };
        if (lost.isEmpty()) {
            QVERIFY2(!r.backupText.contains("Hinweis"), qPrintable(r.backupText));
            QVERIFY2(r.restored && r.restoreText.contains("5 von 5 Sätzen zurückgeschrieben"),
                     qPrintable(r.restoreText));
            QCOMPARE(name3(r.after[2]), name3(third));
            return;
        }
        QVERIFY2(
            r.backupText.contains("Hinweis: Der Name von Satz 3 lässt sich in der Datei nicht Byte für Byte "
                                  "halten (Zeichen " +
                                  lost + ")"),
            qPrintable(r.backupText));
        QVERIFY(!r.restored);
        QVERIFY2(
            r.restoreText.contains("Parametersatz 3 zurückschreiben...Werte OK, Name nicht wie gesichert") &&
                r.restoreText.contains("4 von 5 Sätzen zurückgeschrieben; Name nicht wie gesichert: Satz 3"),
            qPrintable(r.restoreText));
        QVERIFY(name3(r.after[2]) != name3(third));
        for (int i = 0; i < rec::Name; ++i) // the values are back all the same
            if (Filed(i)) QCOMPARE(r.after[2][size_t(i)], third[size_t(i)]);
    }
};

QTEST_GUILESS_MAIN(BackupRoundTripTest)
#include "test_backup_round_trip.moc"
