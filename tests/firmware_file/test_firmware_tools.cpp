// The reader where users meet it: the main window's ReadFirmwareFile and the built
// qhtool commands hex, hcx-encode and hcx-decode.
#include "app/MainWindow.h"
#include "app/TerminalWidget.h"
#include "base/SettingsStore.h"
#include "firmware/FirmwareFile.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace qh;

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;
// The records put 4 bytes at address 0 and 2 bytes at 0x10, so the last address used is 0x11 and
// the image is 0x12 = 18 bytes long; the tests below count on these numbers.
const QByteArray Hex = ":0400000001020304F2\r\n:0200100055AAEF\r\n:00000001FF\r\n";
const HcxKeys Keys{"erster Schl\xFC"
                   "ssel",
                   "zweiter Schl\xFC"
                   "ssel"};

struct Result {
    // The exit code, or -1 when the program did not start, ran past the time limit or crashed.
    int code;
    QString out;
};
} // namespace

class FirmwareToolsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Returns the full path. A short write ends the test program just as a failed open does, so no
    // test goes on with half a file.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return f.fileName();
    }
    // A missing file reads as empty, so a comparison with non-empty bytes also proves that the
    // file exists.
    QByteArray Load(const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs in the temporary folder, which lets the tests pass bare file names and fetch the
    // results with Load. Both output channels are merged, so error texts land in Result::out too.
    Result Qhtool(const QString& settings, QStringList args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                QStringList{"--settings", settings} + args);
        // Also false when the program could not be started; a process still running is killed when
        // p goes out of scope.
        if (!p.waitForFinished(30000)) return {-1, {}};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAll())};
    }

private slots:
    void mainWindowReadsIntoTheProgramImage() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        Settings().SetString("Setup", "ComPort1_Port", "/dev/does-not-exist-qh");
        program = std::make_unique<qh::test::ProgramUnderTest>();
        QVERIFY(program->main->ReadFirmwareFile(Write("w.hex", Hex)));
        QCOMPARE(TheFirmwareImage().FlashSize, 0x12u);
        QCOMPARE(TheFirmwareImage().FlashImage[0x11], uint8_t(0xAA));
        // port closed: no "OK"
        QVERIFY(program->main->terminal->Lines().join('\n').endsWith("Lese Datei..."));
        QVERIFY(dialogs.shown.empty());

        // a file that cannot be opened: the platform's error in the exception display
        QVERIFY(!program->main->ReadFirmwareFile(dir.filePath("missing.hex")));
        QCOMPARE(dialogs.Texts("exception").size(), 1);
        QVERIFY(dialogs.Texts("exception")[0].contains(dir.filePath("missing.hex")));
        // The pointer is a global, so the program is ended here, while the local settings and
        // dialogs still exist.
        program.reset();
    }

    void qhtoolCommands() {
        const QString noKeys = Write("empty.ini", "");
        const QString withKeys = dir.filePath("keys.ini");
        {
            test::TempSettings s;
            Settings().UseFile(withKeys);
            // Latin-1 maps each key byte to the character with the same code, such as 0xFC to
            // U+00FC, so the umlauts keep their byte values.
            Settings().SetString("Setup", "HcxKey1", QString::fromLatin1(Keys.key1));
            Settings().SetString("Setup", "HcxKey2", QString::fromLatin1(Keys.key2));
        }
        Write("fw.hex", Hex);

        Result r = Qhtool(noKeys, {"hex", "fw.hex", "-o", "fw.bin"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Lese Datei...OK") && r.out.contains("Programmgröße: 18 Bytes"),
                 qPrintable(r.out));
        // Addresses 0x00 to 0x03 hold the first record, the 12 bytes of the gap up to 0x0F are
        // filled with 0xFF, and 55 AA follow at 0x10: 4 + 12 + 2 = 18.
        QCOMPARE(Load("fw.bin"), QByteArray::fromHex("01020304") + QByteArray(12, '\xFF') + "\x55\xAA");

        QCOMPARE(Qhtool(withKeys, {"hcx-encode", "fw.hex", "fw.hcx"}).code, 0);
        // Matches only if the tool took both keys from the settings file in the right order.
        QCOMPARE(Load("fw.hcx"), EncodeHcxText(Hex, Keys));
        r = Qhtool(withKeys, {"hex", "fw.hcx"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Programmgröße: 18 Bytes"), qPrintable(r.out));
        QCOMPARE(Qhtool(withKeys, {"hcx-decode", "fw.hcx", "back.hex"}).code, 0);
        QCOMPARE(Load("back.hex"), Hex);

        // without keys: the decoding error and where to set them
        for (const QStringList& args :
             {QStringList{"hex", "fw.hcx"}, QStringList{"hcx-decode", "fw.hcx", "x.hex"},
              QStringList{"hcx-encode", "fw.hex", "x.hcx"}}) {
            r = Qhtool(noKeys, args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.out.contains("HcxKey1") && r.out.contains(noKeys), qPrintable(r.out));
        }
        // A command that fails for want of keys must not leave an output file behind.
        QVERIFY(!QFile::exists(dir.filePath("x.hex")) && !QFile::exists(dir.filePath("x.hcx")));
        QVERIFY(Qhtool(noKeys, {"hex", "fw.hcx"}).out.contains("Fehler bei Dekodierung!"));

        // a file that fails, a file that is missing, usage errors
        Write("bad.hex", ":0100000042BE\r\n");
        // The record's bytes 01 00 00 00 42 add up to 0x43, which calls for the checksum 0xBD; the
        // file has 0xBE.
        r = Qhtool(noKeys, {"hex", "bad.hex", "-o", "bad.bin"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("Checksum error in line 1 - FEHLER!"));
        QVERIFY(!QFile::exists(dir.filePath("bad.bin")));
        r = Qhtool(noKeys, {"hex", "missing.hex"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("missing.hex"));
        // Wrong usage exits with 2, apart from the 1 of a failed run: no file, two files, -o
        // without a name, no output name, an unknown option.
        for (const QStringList& args :
             {QStringList{"hex"}, QStringList{"hex", "a", "b"}, QStringList{"hex", "fw.hex", "-o"},
              QStringList{"hcx-encode", "fw.hex"}, QStringList{"hcx-decode", "--x", "a", "b"}})
            QCOMPARE(Qhtool(noKeys, args).code, 2);
    }
};

QTEST_MAIN(FirmwareToolsTest)
#include "test_firmware_tools.moc"
