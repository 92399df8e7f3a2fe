// The reader where users meet it: the main window's ReadFirmwareFile and the built
// qhtool commands hex, hcx-encode and hcx-decode.
#include "app/MainWindow.h"
#include "app/TerminalWidget.h"
#include "base/SettingsStore.h"
#include "firmware/FirmwareFile.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

using namespace qh;

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;
// Four bytes at address 0, two at 0x10, then the end record. Each checksum brings the record's
// byte sum to zero modulo 256: 04+01+02+03+04 is 0x0E, so F2 follows. The image ends at 0x11 and
// is 0x12, or 18, bytes long.
const QByteArray Hex = ":0400000001020304F2\r\n:0200100055AAEF\r\n:00000001FF\r\n";
// The byte 0xFC is one character in Latin-1. The tests therefore store the keys with fromLatin1;
// read as UTF-8 the byte would be invalid and the key would change.
const HcxKeys Keys{"erster Schl\xFC"
                   "ssel",
                   "zweiter Schl\xFC"
                   "ssel"};

// A code of -1 means that the process crashed or ran out of time. It matches none of the exit
// codes the tests expect, so a hang cannot pass as a refusal.
struct Result {
    int code;
    QString out;
};
} // namespace

// One temporary folder serves all tests of the class, and files stay in it from one test to the
// next. A test that checks for a missing output or makes a FIFO therefore needs a name no earlier
// test has created.
class FirmwareToolsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Replaces a file of the same name and returns its full path. A failure ends the whole
    // program, because the tests that follow would judge the wrong input.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return f.fileName();
    }
    // A missing file and an empty one both give an empty array; callers compare with known
    // contents, or ask QFile::exists when absence is the point.
    QByteArray Load(const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs in the shared folder, so the bare file names in the arguments resolve there. Standard
    // output and error are merged, so a test finds a message whichever of the two it went to.
    Result Qhtool(const QString& settings, QStringList args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                QStringList{"--settings", settings} + args);
        if (!p.waitForFinished(30000)) return {-1, {}};
        // After a crash exitCode() holds no usable value, so the exit status is asked first.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAll())};
    }

private slots:
    void mainWindowReadsIntoTheProgramImage() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        // Must be set before the program is made: with a port that does not exist the window stays
        // unconnected, and the file is read into the image without being sent.
        Settings().SetString("Setup", "ComPort1_Port", "/dev/does-not-exist-qh");
        program = std::make_unique<qh::test::ProgramUnderTest>();
        QVERIFY(program->main->ReadFirmwareFile(Write("w.hex", Hex)));
        // The size is the highest address plus one: the second data record puts 0x55 at 0x10 and
        // 0xAA at 0x11, which gives 0x12.
        QCOMPARE(TheFirmwareImage().size, 0x12u);
        QCOMPARE(TheFirmwareImage().flash[0x11], uint8_t(0xAA));
        // port closed: no "OK"
        QVERIFY(qh::test::Control<TerminalWidget>(program->main, "terminal")
                    ->Lines()
                    .join('\n')
                    .endsWith("Lese Datei..."));
        QVERIFY(dialogs.shown.empty());

        // a file that cannot be opened: the platform's error in the exception display
        QVERIFY(!program->main->ReadFirmwareFile(dir.filePath("missing.hex")));
        QCOMPARE(dialogs.Texts("exception").size(), 1);
        QVERIFY(dialogs.Texts("exception")[0].contains(dir.filePath("missing.hex")));
        // The pointer is global and would outlive the scripted dialogs and the temporary settings,
        // so the program is ended here while both still exist.
        program.reset();
    }

    void qhtoolCommands() {
        // An empty settings file means no keys, and its path must later turn up in the error text.
        const QString noKeys = Write("empty.ini", "");
        const QString withKeys = dir.filePath("keys.ini");
        {
            test::TempSettings s;
            // Settings() is pointed at keys.ini to write both keys there. The block ends before
            // the first qhtool process reads the file.
            Settings().UseFile(withKeys);
            Settings().SetString("Setup", "HcxKey1", QString::fromLatin1(Keys.key1));
            Settings().SetString("Setup", "HcxKey2", QString::fromLatin1(Keys.key2));
        }
        Write("fw.hex", Hex);

        Result r = Qhtool(noKeys, {"hex", "fw.hex", "-o", "fw.bin"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Lese Datei...OK") && r.out.contains("Programmgröße: 18 Bytes"),
                 qPrintable(r.out));
        // Four bytes, a gap of twelve from 0x04 to 0x0F, and two bytes make 18. The gap is filled
        // with 0xFF, the value of erased flash.
        QCOMPARE(Load("fw.bin"), QByteArray::fromHex("01020304") + QByteArray(12, '\xFF') + "\x55\xAA");

        QCOMPARE(Qhtool(withKeys, {"hcx-encode", "fw.hex", "fw.hcx"}).code, 0);
        QCOMPARE(Load("fw.hcx"), EncodeHcxText(Hex, Keys));
        r = Qhtool(withKeys, {"hex", "fw.hcx"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Programmgröße: 18 Bytes"), qPrintable(r.out));
        QCOMPARE(Qhtool(withKeys, {"hcx-decode", "fw.hcx", "back.hex"}).code, 0);
        // The round trip is exact to the byte, the CR LF line ends included.
        QCOMPARE(Load("back.hex"), Hex);

        // without keys: the decoding error and where to set them
        for (const QStringList& args :
             {QStringList{"hex", "fw.hcx"}, QStringList{"hcx-decode", "fw.hcx", "x.hex"},
              QStringList{"hcx-encode", "fw.hex", "x.hcx"}}) {
            r = Qhtool(noKeys, args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.out.contains("HcxKey1") && r.out.contains(noKeys), qPrintable(r.out));
        }
        // A refused command must not leave an empty or half-written output behind.
        QVERIFY(!QFile::exists(dir.filePath("x.hex")) && !QFile::exists(dir.filePath("x.hcx")));
        QVERIFY(Qhtool(noKeys, {"hex", "fw.hcx"}).out.contains("Fehler bei Dekodierung!"));

        // a file that fails, a file that is missing, usage errors
        Write("bad.hex", ":0100000042BE\r\n");
        // The bytes 01 and 42 sum to 0x43, so the right checksum is BD; the BE in the record is
        // one too high.
        r = Qhtool(noKeys, {"hex", "bad.hex", "-o", "bad.bin"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("Checksum error in line 1 - FEHLER!"));
        QVERIFY(!QFile::exists(dir.filePath("bad.bin")));
        r = Qhtool(noKeys, {"hex", "missing.hex"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("missing.hex"));
        // Exit code 2 is for a wrong command line and 1 for work that failed. The rows are no
        // file, one file too many, -o without a value, a missing output name and an unknown
        // option.
        for (const QStringList& args :
             {QStringList{"hex"}, QStringList{"hex", "a", "b"}, QStringList{"hex", "fw.hex", "-o"},
              QStringList{"hcx-encode", "fw.hex"}, QStringList{"hcx-decode", "--x", "a", "b"}})
            QCOMPARE(Qhtool(noKeys, args).code, 2);
        QVERIFY(Qhtool(noKeys, {"hex"}).out.contains("Aufruf: qhtool hex DATEI"));
    }

    // Outputs that are not regular files are refused and left as they are; inputs
    // that are not regular files are refused before they are opened (a FIFO would
    // block in open(), /dev/zero never ends).
    void specialFiles() {
        const QString settings = Write("plain.ini", "");
        Write("fw.hex", Hex);
        const QString fifo = dir.filePath("fifo");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QFile::link(fifo, dir.filePath("link-to-fifo"));
        // The first three rows name an output, the last three an input. The link row shows that
        // the check looks at what a link points to. A run that blocked on the FIFO would be cut
        // off by the timeout and return -1, not 1.
        for (const QStringList& args :
             {QStringList{"hex", "fw.hex", "-o", "fifo"}, QStringList{"hex", "fw.hex", "-o", "link-to-fifo"},
              QStringList{"hex", "fw.hex", "-o", "/dev/null"}, QStringList{"hex", "fifo"},
              QStringList{"hex", "/dev/zero"}, QStringList{"params", "show", "fifo"}}) {
            const Result r = Qhtool(settings, args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.out.contains("not a regular file") || r.out.contains("no parameter file"),
                     qPrintable(r.out));
        }
        // Writing a new file and renaming it over the old name would have left a regular file
        // here.
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
        QVERIFY(QFileInfo(dir.filePath("link-to-fifo")).isSymLink());

        // a symbolic link to a regular file is written through
        Write("target.bin", "old");
        QFile::link(dir.filePath("target.bin"), dir.filePath("link.bin"));
        QCOMPARE(Qhtool(settings, {"hex", "fw.hex", "-o", "link.bin"}).code, 0);
        QVERIFY(QFileInfo(dir.filePath("link.bin")).isSymLink());
        // The 18 bytes of the image have replaced the three of "old" in the target, while the link
        // itself is still a link.
        QCOMPARE(Load("target.bin").size(), 18);
    }

    // Wrong keys decipher into noise: refused, nothing written.
    void wrongKeysWriteNothing() {
        const QString right = dir.filePath("right.ini"), wrong = dir.filePath("wrong.ini");
        // Both files share the first key and differ in the second, so one wrong key of the two is
        // enough for the refusal.
        for (const auto& [path, key] :
             {std::pair{right, Keys.key2}, std::pair{wrong, QByteArray("falsch")}}) {
            test::TempSettings s;
            Settings().UseFile(path);
            Settings().SetString("Setup", "HcxKey1", QString::fromLatin1(Keys.key1));
            Settings().SetString("Setup", "HcxKey2", QString::fromLatin1(key));
        }
        // One copy has 21+17+13, that is 51 bytes, so the text to encode is 2550 bytes long.
        Write("fw.hex", Hex.repeated(50));
        QCOMPARE(Qhtool(right, {"hcx-encode", "fw.hex", "fw.hcx"}).code, 0);
        const Result r = Qhtool(wrong, {"hcx-decode", "fw.hcx", "noise.hex"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("wrong keys or damaged file"), qPrintable(r.out));
        QVERIFY(!QFile::exists(dir.filePath("noise.hex")));

        // the key commands refuse special files as the others do
        const QString fifo = dir.filePath("fifo2");
        // mkfifo fails when the name exists, and specialFiles has already made "fifo" in the
        // shared folder.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // These runs use the right keys, so the refusal can come only from the kind of file, once
        // as input and twice as output.
        for (const QStringList& args :
             {QStringList{"hcx-encode", "fifo2", "x.hcx"}, QStringList{"hcx-encode", "fw.hex", "fifo2"},
              QStringList{"hcx-decode", "fw.hcx", "fifo2"}}) {
            const Result f = Qhtool(right, args);
            QCOMPARE(f.code, 1);
            QVERIFY2(f.out.contains("not a regular file"), qPrintable(f.out));
        }
        QVERIFY(!QFile::exists(dir.filePath("x.hcx")));
        QVERIFY(!QFileInfo(fifo).isFile());
    }

    // A settings file that is no INI file is refused and never written; one that
    // cannot be written is reported once and the command goes on.
    void settingsFiles() {
        Write("fw.hex", Hex);
        const QByteArray before = Load("fw.hex");
        // The firmware file serves as settings file and as input at once: it is readable, so only
        // its content can be the reason for the refusal.
        Result r = Qhtool(dir.filePath("fw.hex"), {"hex", "fw.hex"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("is no settings file"), qPrintable(r.out));
        QCOMPARE(Load("fw.hex"), before);

        // below a regular file: the list update saves the server, which cannot be kept
        r = Qhtool(dir.filePath("fw.hex") + "/settings.ini",
                   {"versions", "--server", "127.0.0.1:1", "--downloads", dir.filePath("dl"), "--user", "u"});
        QCOMPARE(r.out.count("the settings cannot be saved"), 1);
        QCOMPARE(Load("fw.hex"), before);
    }

    void monitorDurationMustBeFinite() {
        const QString settings = Write("plain.ini", "");
        // "nan" and "inf" are valid numbers to a parser. NaN fails every comparison, so a plain
        // test for "not above zero" would let it through, and an infinite duration would never
        // end. Code 2 shows that the value is refused before the port is tried.
        for (const char* d : {"nan", "inf", "-inf", "-1", "0"}) {
            const Result r = Qhtool(settings, {"monitor", "--port", "/dev/null", "--duration", d});
            QCOMPARE(r.code, 2);
            QVERIFY2(r.out.contains("--duration takes"), d);
        }
    }
};

// The main window is made of widgets, so this program needs the full application object.
QTEST_MAIN(FirmwareToolsTest)
#include "test_firmware_tools.moc"
