// ReadFirmwareFile on files as the update reads them: HEX made by srecord and read
// back against its own binary output, hand-made records for every rule and error,
// and enciphered files.
#include "base/SettingsStore.h"
#include "firmware/FirmwareFile.h"
#include "firmware/HcxCodec.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {
// Raw key bytes in the order key1, key2. \xFC is ü as a single Windows-1252 byte, the form in
// which keys read from the settings arrive too.
const HcxKeys Keys{"Schluessel eins: ein Text von zweiundsiebzig Zeichen waere echt, hier kuerzer.",
                   "Schl\xFC"
                   "ssel zwei"};

// One record with its checksum; data given as the bytes of the record.
QByteArray Rec(uint16_t address, uint8_t type, const QByteArray& data = {}) {
    QByteArray bytes;
    bytes += char(data.size());
    bytes += char(address >> 8);
    bytes += char(address & 0xFF);
    bytes += char(type);
    bytes += data;
    uint8_t sum = 0;
    for (char c : bytes)
        sum = uint8_t(sum + uint8_t(c));
    // Two's complement of the sum, so that the bytes of a record including this one add up to 0
    // modulo 256.
    bytes += char(uint8_t(-sum));
    // Upper case matters: the reader takes a lowercase second digit for a different value, as the
    // lowercase rows in records_data show.
    return ':' + bytes.toHex().toUpper();
}
const QByteArray Eof = ":00000001FF";
// Type 02 record, whose value times 16 is added to the addresses that follow. The padding to four
// digits gives fromHex two whole bytes: 0x1000 becomes 10 00 and the record ":020000021000EC".
QByteArray Segment(uint16_t value) {
    return Rec(0, 2, QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(4, '0')));
}

// Repeatable pseudo-random bytes: the same n and seed give the same data on each run. The unsigned
// arithmetic wraps by design, and bits 16 to 23 are taken because the low bits of such a generator
// repeat after a short period.
QByteArray Pattern(int n, int seed) {
    QByteArray b(n, '\0');
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 16);
    }
    return b;
}

// Copies n bytes out of the image, so the result survives a later read into the same fw. Nothing
// is range-checked here: from + n must not exceed the flash size.
QByteArray Image(const FirmwareImage& fw, uint32_t from, uint32_t n) {
    return QByteArray(reinterpret_cast<const char*>(fw.flash.data()) + from, n);
}

struct Reading {
    ReadResult result;
    QString text;
    std::vector<RecordingConsole::Entry> entries;
    QString error;
};

// Uses a new console per call, so text and entries belong to this read alone. The image is the
// caller's and keeps what earlier reads left in it.
Reading Read(const QString& path, FirmwareImage& fw, const HcxKeys& keys = Keys, bool portOpen = true) {
    RecordingConsole console;
    Reading r;
    r.result = ReadFirmwareFile(path, console, fw, portOpen, keys, &r.error);
    r.text = console.Text();
    r.entries = console.entries;
    return r;
}

// True only if the program started, ended within 30 seconds, did not crash and returned 0. The
// exit code is looked at last because it means nothing after a crash.
bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return false;
    }
    return true;
}
} // namespace

// Qt Test runs the private slots in order and calls a test once per row of its _data function.
// srecordFiles needs srec_cat on the search path and fails without it.
class FirmwareFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // One image shared by the tests and their rows. A test therefore sees the leftovers of the one
    // before, unless the reader clears them.
    std::unique_ptr<FirmwareImage> fw = std::make_unique<FirmwareImage>();

    // Replaces a file of the same name, so rows can reuse one. Failure ends the program through
    // qFatal, since QVERIFY contains a plain return and cannot be used in a function that returns
    // a value.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QByteArray Load(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // HEX files from srec_cat, read back byte for byte against srec_cat's binary of
    // the same file (gaps filled with 0xFF, as the image is cleared).
    void srecordFiles_data() {
        QTest::addColumn<QStringList>("make"); // srec_cat arguments: IN.bin, OUT.hex
        QTest::addColumn<int>("binSize");
        QTest::addColumn<bool>("reversed");
        // The address after the last byte, not the number of bytes: with the offset 0x8000, 70000
        // bytes end at 102768.
        QTest::addColumn<uint32_t>("flashSize");
        QTest::addColumn<QString>("notice");
        const QStringList lines16{
            "IN", "-binary", "-o", "OUT", "-intel", "-address-length=2", "-output_block_size=16"};
        QTest::newRow("16-byte records to 0x1F40") << lines16 << 8000 << false << 8000u << QString();
        QTest::newRow("records in reverse order, EOF first") << lines16 << 8000 << true << 8000u << QString();
        QTest::newRow("i32hex: type 04 ignored below 64 KiB")
            << QStringList{"IN", "-binary", "-o", "OUT", "-intel"} << 5000 << false << 5000u
            << "\n\rUnknown record type 4 in line 1 ignored.\n\r";
        QTest::newRow("i16hex: type 02 segments across 64 KiB")
            << QStringList{"IN", "-binary", "-offset", "0x8000", "-o", "OUT", "-intel", "-address-length=3"}
            << 70000 << false << uint32_t(0x8000 + 70000) << QString();
        // Two pieces, 0x10 to 0x3FF and 0x900 to 0xA02, since the end of a crop range is
        // exclusive. The size is thus 0xA03, and the bytes before and between the pieces must read
        // 0xFF.
        QTest::newRow("gaps")
            << QStringList{"IN",    "-binary", "-crop", "0x10", "0x400", "IN",     "-binary",
                           "-crop", "0x900",   "0xA03", "-o",   "OUT",   "-intel", "-address-length=2"}
            << 0x1000 << false << 0xA03u << QString();
    }
    void srecordFiles() {
        QFETCH(QStringList, make);
        QFETCH(int, binSize);
        QFETCH(bool, reversed);
        QFETCH(uint32_t, flashSize);
        QFETCH(QString, notice);
        const QString bin = Write("in.bin", Pattern(binSize, binSize));
        const QString hex = dir.filePath("out.hex");
        // Anchored so that only whole arguments are replaced, wherever they occur; "gaps" has IN
        // twice. Without the anchors, letters in the temporary path inserted here could match the
        // OUT pattern next.
        make.replaceInStrings(QRegularExpression("^IN$"), bin);
        make.replaceInStrings(QRegularExpression("^OUT$"), hex);
        QVERIFY(Run("srec_cat", make));
        const QString ref = dir.filePath("ref.bin");
        // Made before the lines are reversed, as srec_cat would stop at an end record in the first
        // line. Filling from 0 up to flashSize makes the reference exactly as long as the part of
        // the image compared with it.
        QVERIFY(Run("srec_cat",
                    {hex, "-intel", "-fill", "0xFF", "0", QString::number(flashSize), "-o", ref, "-binary"}));
        if (reversed) { // srec_cat itself stops at the end record; this reader does not
            // Trimming removes the final line break. Otherwise split would give an empty last
            // element, which reversed would become an empty first line, and the reader aborts on
            // that.
            QList<QByteArray> lines = Load(hex).trimmed().split('\n');
            std::reverse(lines.begin(), lines.end());
            Write("out.hex", lines.join('\n') + '\n');
        }

        const Reading r = Read(hex, *fw);
        QCOMPARE(r.result, ReadResult::Ok);
        QCOMPARE(r.text, "\n\rLese Datei..." + notice + "OK");
        QCOMPARE(fw->size, flashSize);
        QCOMPARE(Image(*fw, 0, flashSize), Load(ref));
        // reading it again does the same: the image starts out erased each time
        QCOMPARE(Read(hex, *fw).result, ReadResult::Ok);
        QCOMPARE(Image(*fw, 0, flashSize), Load(ref));
    }

    // Hand-made files for each rule. ok: expected result; flashSize -1: not checked;
    // at/bytes: image content expected after reading; message: the whole terminal
    // text between "Lese Datei..." and the final "OK" (none on failure).
    void records_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("flashSize");
        QTest::addColumn<int>("at");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray d16 = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
        const QByteArray ff16(16, '\xFF');

        QTest::newRow("empty file") << QByteArray() << true << 0 << 0 << ff16 << QString();
        QTest::newRow("end record only") << Eof + "\r\n" << true << 0 << 0 << ff16 << QString();
        // The expected bytes go one past the data: the size is 3 and the fourth byte must still be
        // erased.
        QTest::newRow("CR LF, LF and CR, no break at the end")
            << Rec(0, 0, "\x01") + "\r\n" + Rec(1, 0, "\x02") + "\n" + Rec(2, 0, "\x03") + "\r" + Eof << true
            << 3 << 0 << QByteArray("\x01\x02\x03\xFF") << QString();
        QTest::newRow("data after the end record")
            << Eof + "\r\n" + Rec(0x10, 0, "\xAB\xCD") + "\r\n"
            << true << 0x12 << 0x10 << QByteArray("\xAB\xCD\xFF") << QString();
        // The first record ends at 0x110 and the second at 0x10; the size must stay at the higher
        // end.
        QTest::newRow("out of order: highest end, not last")
            << Rec(0x100, 0, d16) + "\n" + Rec(0, 0, d16) + "\n" + Eof << true << 0x110 << 0 << d16 + ff16
            << QString();
        // 0x1000 * 16 = 0x10000, plus the record address 0x20 gives 0x10020; 16 bytes later the
        // size is 0x10030.
        QTest::newRow("segment 0x1000: 0x10000 higher")
            << Segment(0x1000) + "\n" + Rec(0x20, 0, d16) + "\n" + Eof << true << 0x10030 << 0x10020 << d16
            << QString();
        // If the type 04 record counted, the data would land at 0x20000 instead of 0x10000. Its
        // length 2 is given explicitly because the data starts with a NUL, where a plain C string
        // would end.
        QTest::newRow("type 04 ignored, segment kept")
            << Segment(0x1000) + "\n" + Rec(0, 4, QByteArray("\x00\x02", 2)) + "\n" + Rec(0, 0, d16) + "\n" +
                   Eof
            << true << 0x10010 << 0x10000 << d16 << "\n\rUnknown record type 4 in line 2 ignored.\n\r";
        // The bytes before the checksum add up to 0x128, so a matching one would be D8, not FF.
        // The type byte 0x10 appears in the message as 16.
        QTest::newRow("unknown type in decimal, its checksum not checked")
            << ":0400001012345678FF\n" + Rec(0, 0, "\x42") << true << 1 << 0 << QByteArray("\x42")
            << "\n\rUnknown record type 16 in line 1 ignored.\n\r";
        // A lowercase letter lies 0x20 above its capital. In the first digit that surplus is
        // shifted to 0x200 and drops out of the byte, so a5 still reads as 0xA5.
        QTest::newRow("lowercase first character reads right")
            << QByteArray(":01000000a55A") << true << 1 << 0 << QByteArray("\xA5") << QString();
        // 5a reads as 0x7A instead of 0x5A. The checksum A5 fits 0x5A, so the sum comes to 0x120
        // and the low byte is not 0.
        QTest::newRow("lowercase second character reads 0x20 higher")
            << QByteArray(":010000005aA5") << false << -1 << 0 << QByteArray()
            << "\r\n Checksum error in line 1 - FEHLER!";
        // The same 0x7A, now with a checksum made for it: 0x01 + 0x7A + 0x85 = 0x100.
        QTest::newRow("lowercase cancelled by the checksum")
            << QByteArray(":010000005a85") << true << 1 << 0 << QByteArray("\x7A") << QString();
        // 0x01 + 0x42 needs the checksum BD, and BE is one off. The data is stored before the
        // checksum is tested, so the expected image already holds 0x42 at address 0 although the
        // read fails.
        QTest::newRow("checksum error in line 2")
            << Rec(0, 0, d16) + "\r\n:0100000042BE\r\n"
            << false << -1 << 0 << "\x42" + d16.mid(1) << "\r\n Checksum error in line 2 - FEHLER!";
        QTest::newRow("line without ':'")
            << Rec(0, 0, d16) + "\r\n 00000001FF\r\n"
            << false << -1 << 0 << d16 << "\r\nUnexpected character ( ) in line 2 - Abort!\r\n";
        QTest::newRow("empty line: NUL shows as nothing")
            << Rec(0, 0, d16) + "\r\n\r\n" + Eof << false << -1 << 0 << d16
            << "\r\nUnexpected character () in line 2 - Abort!\r\n";
        QTest::newRow("LF CR is two line ends") << Eof + "\n\r" + Eof << false << -1 << 0 << QByteArray()
                                                << "\r\nUnexpected character () in line 2 - Abort!\r\n";
        QTest::newRow("too short for the header") << QByteArray(":100000") << false << -1 << 0 << QByteArray()
                                                  << "\r\nLine too short in line 1 - Abort!\r\n";
        // A full record of 16 bytes has 43 characters. Cut to 40, it lacks the checksum and half
        // of the last data byte, and none of its data may reach the image.
        QTest::newRow("too short for its data") << Eof + "\n" + Rec(0, 0, d16).left(40) << false << 0 << 0
                                                << ff16 << "\r\nLine too short in line 2 - Abort!\r\n";
        QTest::newRow("end record too short") << QByteArray(":00000001") << false << -1 << 0 << QByteArray()
                                              << "\r\nLine too short in line 1 - Abort!\r\n";
        // The whole record has 15 characters; 13 leave out just the checksum.
        QTest::newRow("segment record too short")
            << Segment(0x1000).left(13) << false << -1 << 0 << QByteArray()
            << "\r\nLine too short in line 1 - Abort!\r\n";
        // 0xF0000 + 0xFFF0 + 16 = 0x100000: an end equal to the image size is still allowed.
        QTest::newRow("data up to the image's end") << Segment(0xF000) + "\n" + Rec(0xFFF0, 0, d16) << true
                                                    << 0x100000 << 0xFFFF0 << d16 << QString();
        // Starts at 0xFFFF8 and ends at 0x100008. The first eight bytes would fit, yet they must
        // stay erased: a record is stored whole or not at all.
        QTest::newRow("data beyond the image: nothing stored")
            << Segment(0xF000) + "\n" + Rec(0xFFF8, 0, d16) << false << 0 << 0xFFFF8 << QByteArray(8, '\xFF')
            << "\r\nData record 0xffff8..0x100008 beyond the flash image (0x100000 bytes) in line 2 - "
               "Abort!\r\n";
        // 0xFFFF0 + 0xFFFF = 0x10FFEF. The address is refused even though there is no data to
        // store.
        QTest::newRow("empty record beyond the image")
            << Segment(0xFFFF) + "\n" + Rec(0xFFFF, 0) << false << 0 << 0 << QByteArray()
            << "\r\nData record 0x10ffef..0x10ffef beyond the flash image (0x100000 bytes) in line 2 - "
               "Abort!\r\n";
    }
    void records() {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QFETCH(int, flashSize);
        QFETCH(int, at);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        fw->flash.fill(0x55); // what an earlier file left
        // No row expects this size or the fill value 0x55, so a reader that failed to reset either
        // would show up.
        fw->size = 12345;
        const Reading r = Read(Write("records.hex", file), *fw);
        QCOMPARE(r.result, ok ? ReadResult::Ok : ReadResult::Failed);
        QCOMPARE(r.text, "\n\rLese Datei..." + message + (ok ? "OK" : ""));
        // Only the closing "OK" of a successful read has the role Ok. Error messages are expected
        // as Progress like the rest.
        for (size_t i = 0; i < r.entries.size(); ++i)
            QCOMPARE(r.entries[i].role, ok && i + 1 == r.entries.size() ? Role::Ok : Role::Progress);
        if (flashSize >= 0) QCOMPARE(fw->size, uint32_t(flashSize));
        // Compared as spaced hex so that a mismatch prints readably. Rows with empty bytes compare
        // nothing here.
        QCOMPARE(Image(*fw, uint32_t(at), uint32_t(bytes.size())).toHex(' '), bytes.toHex(' '));
    }

    // A closed port takes away only the final "OK"; the file is still read and the image filled.
    void okOnlyWhenThePortIsOpen() {
        const QString path = Write("p.hex", Rec(0, 0, "\x01") + "\n" + Eof);
        const Reading r = Read(path, *fw, Keys, false);
        QCOMPARE(r.result, ReadResult::Ok);
        QCOMPARE(r.text, "\n\rLese Datei...");
        QCOMPARE(fw->size, 1u);
    }

    void cannotOpen() {
        // A directory exists but cannot be opened as a file, so it must end like a missing one.
        // The reason goes into the error string, not to the console, and the size is reset even
        // though nothing was read.
        for (const QString& path : {dir.filePath("missing.hex"), dir.path()}) {
            const Reading r = Read(path, *fw);
            QCOMPARE(r.result, ReadResult::CannotOpen);
            QVERIFY2(r.error.contains(path), qPrintable(r.error));
            QCOMPARE(r.text, "\n\rLese Datei...");
            QCOMPARE(fw->size, 0u);
        }
    }

    // Decoded when the name holds ".hcx" or ".HCX" anywhere, read as HEX otherwise.
    void hcxFileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("decoded");
        QTest::newRow(".hcx") << "fw.hcx" << true;
        QTest::newRow(".HCX") << "FW.HCX" << true;
        QTest::newRow(".hcx before another extension") << "fw.hcx.old" << true;
        QTest::newRow(".Hcx is plain HEX") << "fw.Hcx" << false;
        QTest::newRow(".hex") << "fw.hex" << false;
    }
    void hcxFileNames() {
        QFETCH(QString, name);
        QFETCH(bool, decoded);
        const QByteArray hex = Rec(0, 0, "Hallo") + "\r\n" + Eof + "\r\n";
        // The content is enciphered in each row, so the name alone decides the outcome. Read as
        // plain HEX, it already fails at its first character, which is not ':'.
        const QByteArray enciphered = EncodeHcxText(hex, Keys);
        const Reading r = Read(Write(name, enciphered + "\r\n"), *fw);
        if (decoded) {
            QCOMPARE(r.result, ReadResult::Ok);
            QCOMPARE(r.text, "\n\rLese Datei...OK");
            QCOMPARE(Image(*fw, 0, 5), QByteArray("Hallo"));
        } else {
            QCOMPARE(r.result, ReadResult::Failed);
            QCOMPARE(r.text,
                     QStringLiteral("\n\rLese Datei...\r\nUnexpected character (%1) in line 1 - Abort!\r\n")
                         .arg(QChar(enciphered[0])));
        }
    }

    void hcxFailures_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("keys"); // 0 right, 1 swapped, 2 none set
        const QByteArray good = EncodeHcxText(Rec(0, 0, "abc") + "\r\n" + Eof + "\r\n", Keys);
        // The character is inserted, not exchanged, so the enciphered text around it stays
        // complete.
        QTest::newRow("character outside the set") << good.left(10) + "!" + good.mid(10) << 0;
        QTest::newRow("keys swapped") << good << 1;
        QTest::newRow("keys not configured") << good << 2;
    }
    void hcxFailures() {
        QFETCH(QByteArray, file);
        QFETCH(int, keys);
        // Must exist before FromSettings is called below: it provides settings without keys,
        // whatever is configured on the machine.
        test::TempSettings settings;
        const HcxKeys used = keys == 0   ? Keys
                             : keys == 1 ? HcxKeys{Keys.key2, Keys.key1}
                                         : HcxKeys::FromSettings();
        const Reading r = Read(Write("bad.hcx", file), *fw, used);
        QCOMPARE(r.result, ReadResult::Failed);
        // Wrong keys and a bad character give the same text; only missing keys add an explanation.
        QString expected = "\n\rLese Datei...Fehler bei Dekodierung!";
        if (keys == 2) {
            expected += HcxKeysMissingText();
            // The comparison below takes its text from the same function as the reader, so this
            // checks on its own that the user is told the settings file, the section and the key
            // name.
            QVERIFY(expected.contains(settings.Path()) && expected.contains("HcxKey2") &&
                    expected.contains("[Setup]"));
        }
        QCOMPARE(r.text, expected);
    }

    // The keys are settings of "Setup", used as their Windows-1252 codes.
    void keysFromSettings() {
        test::TempSettings settings;
        QVERIFY(!HcxKeys::FromSettings().Configured());
        // The euro sign tells Windows-1252 from Latin-1: it is 0x80 in the first and does not
        // exist in the second. One key alone does not count as configured.
        Settings().SetString("Setup", "HcxKey1", QString::fromUtf8("Schlüssel, eins €"));
        QVERIFY(!HcxKeys::FromSettings().Configured());
        Settings().SetString("Setup", "HcxKey2", "zwei");
        const HcxKeys k = HcxKeys::FromSettings();
        QCOMPARE(k.key1, QByteArray("Schl\xFCssel, eins \x80"));
        QCOMPARE(k.key2, QByteArray("zwei"));
    }
};

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(FirmwareFileTest)
#include "test_firmware_file.moc"
