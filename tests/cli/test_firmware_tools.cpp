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
// Four bytes at address 0 and two at 0x10, then the end record. The highest byte is at 0x11, so
// the image is 0x12 = 18 bytes with a gap of 12. Each checksum brings its record's byte sum to 0
// modulo 256: 04+01+02+03+04 = 0E, and 0E + F2 = 100.
const QByteArray Hex = ":0400000001020304F2\r\n:0200100055AAEF\r\n:00000001FF\r\n";
// The keys are raw bytes with the umlaut as the single Latin-1 byte FC. The tests store them with
// fromLatin1, which keeps one character per byte. Reading them as UTF-8 would damage that byte.
const HcxKeys Keys{"erster Schl\xFC"
                   "ssel",
                   "zweiter Schl\xFC"
                   "ssel"};

// What a run of qhtool left behind. The code is -1 when the program did not end by itself, and out
// holds standard output and standard error together.
struct Result {
    int code;
    QString out;
};
} // namespace

// The folder is shared by the test functions, so a file stays for those that follow. Tests write
// the inputs they need again, and an output name whose absence is checked must not be one that
// another test creates.
class FirmwareToolsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Replaces an earlier file of that name and ends the run if the bytes cannot be written
    // completely.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return f.fileName();
    }
    // Takes a name inside the shared folder. A missing file gives empty bytes, so absence is
    // checked separately with QFile::exists.
    QByteArray Load(const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs the built program and waits for it. The shared folder is its working directory, so the
    // tests can pass plain names such as fw.hex, and the settings file is always given explicitly.
    Result Qhtool(const QString& settings, QStringList args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // Errors and normal output arrive in one stream, so a check on the text need not know
        // which of the two a message went to.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                QStringList{"--settings", settings} + args);
        // Also false when the program could not be started. A program still running after 30
        // seconds is killed when p is destroyed, so a hang fails the test instead of stopping it.
        if (!p.waitForFinished(30000)) return {-1, {}};
        // A crash becomes -1, so it cannot pass for the exit codes 1 or 2 that the tests expect
        // from refusals.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAll())};
    }

private slots:
    void mainWindowReadsIntoTheProgramImage() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        // A path that does not exist keeps the port closed, whatever devices the machine has.
        Settings().SetString("Setup", "ComPort1_Port", "/dev/does-not-exist-qh");
        program = std::make_unique<qh::test::ProgramUnderTest>();
        QVERIFY(program->main->ReadFirmwareFile(Write("w.hex", Hex)));
        // The size is the highest address plus one: 0x11 + 1 = 0x12, with the gap counted in.
        QCOMPARE(TheFirmwareImage().size, 0x12u);
        // The second byte of the record at 0x10, which shows that the record's address was used
        // and the data not simply appended.
        QCOMPARE(TheFirmwareImage().flash[0x11], uint8_t(0xAA));
        // port closed: no "OK"
        QVERIFY(qh::test::Control<TerminalWidget>(program->main, "terminal")
                    ->Lines()
                    .join('\n')
                    .endsWith("Lese Datei..."));
        // A closed port is no reason for a message box. This also makes sure that the exception
        // counted below belongs to the missing file.
        QVERIFY(dialogs.shown.empty());

        // a file that cannot be opened: the platform's error in the exception display
        QVERIFY(!program->main->ReadFirmwareFile(dir.filePath("missing.hex")));
        QCOMPARE(dialogs.Texts("exception").size(), 1);
        QVERIFY(dialogs.Texts("exception")[0].contains(dir.filePath("missing.hex")));
        // program outlives this function, while the temporary settings and scripted dialogs do
        // not, so the window has to go first.
        program.reset();
    }

    void qhtoolCommands() {
        // An empty file is accepted as settings, so the failures below are due to the missing keys
        // and not to the file.
        const QString noKeys = Write("empty.ini", "");
        const QString withKeys = dir.filePath("keys.ini");
        {
            // The block ends the temporary settings before qhtool, a separate process, opens
            // keys.ini.
            test::TempSettings s;
            Settings().UseFile(withKeys);
            Settings().SetString("Setup", "HcxKey1", QString::fromLatin1(Keys.key1));
            Settings().SetString("Setup", "HcxKey2", QString::fromLatin1(Keys.key2));
        }
        Write("fw.hex", Hex);

        Result r = Qhtool(noKeys, {"hex", "fw.hex", "-o", "fw.bin"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Lese Datei...OK") && r.out.contains("Programmgröße: 18 Bytes"),
                 qPrintable(r.out));
        // Bytes no record covers are written as FF: 4 data bytes, 12 fill bytes and 2 data bytes
        // make the 18 reported above.
        QCOMPARE(Load("fw.bin"), QByteArray::fromHex("01020304") + QByteArray(12, '\xFF') + "\x55\xAA");

        QCOMPARE(Qhtool(withKeys, {"hcx-encode", "fw.hex", "fw.hcx"}).code, 0);
        // The command's file must equal what the library function gives for the same text and
        // keys.
        QCOMPARE(Load("fw.hcx"), EncodeHcxText(Hex, Keys));
        // The hex command takes the enciphered file directly and must arrive at the same size as
        // for the plain one.
        r = Qhtool(withKeys, {"hex", "fw.hcx"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Programmgröße: 18 Bytes"), qPrintable(r.out));
        QCOMPARE(Qhtool(withKeys, {"hcx-decode", "fw.hcx", "back.hex"}).code, 0);
        // The text comes back byte for byte, including its CR LF line ends.
        QCOMPARE(Load("back.hex"), Hex);

        // without keys: the decoding error and where to set them
        for (const QStringList& args :
             {QStringList{"hex", "fw.hcx"}, QStringList{"hcx-decode", "fw.hcx", "x.hex"},
              QStringList{"hcx-encode", "fw.hex", "x.hcx"}}) {
            r = Qhtool(noKeys, args);
            // The command lines are correct, so the missing keys count as failed work, 1, and not
            // as wrong usage, 2.
            QCOMPARE(r.code, 1);
            QVERIFY2(r.out.contains("HcxKey1") && r.out.contains(noKeys), qPrintable(r.out));
        }
        QVERIFY(!QFile::exists(dir.filePath("x.hex")) && !QFile::exists(dir.filePath("x.hcx")));
        QVERIFY(Qhtool(noKeys, {"hex", "fw.hcx"}).out.contains("Fehler bei Dekodierung!"));

        // a file that fails, a file that is missing, usage errors
        Write("bad.hex", ":0100000042BE\r\n");
        // The record's bytes add up to 01 + 42 = 43, so the right checksum would be BD. BE is off
        // by one, and the output must not appear even though the data itself could be read.
        r = Qhtool(noKeys, {"hex", "bad.hex", "-o", "bad.bin"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("Checksum error in line 1 - FEHLER!"));
        QVERIFY(!QFile::exists(dir.filePath("bad.bin")));
        r = Qhtool(noKeys, {"hex", "missing.hex"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("missing.hex"));
        for (const QStringList& args :
             {QStringList{"hex"}, QStringList{"hex", "a", "b"}, QStringList{"hex", "fw.hex", "-o"},
              QStringList{"hcx-encode", "fw.hex"}, QStringList{"hcx-decode", "--x", "a", "b"}})
            QCOMPARE(Qhtool(noKeys, args).code, 2);
        // The usage text is German when no --language is given.
        QVERIFY(Qhtool(noKeys, {"hex"}).out.contains("Aufruf: qhtool hex DATEI"));
    }

    // Outputs that are not regular files are refused and left as they are; inputs
    // that are not regular files are refused before they are opened (a FIFO would
    // block in open(), /dev/zero never ends).
    void specialFiles() {
        const QString settings = Write("plain.ini", "");
        Write("fw.hex", Hex);
        const QString fifo = dir.filePath("fifo");
        // No process ever opens the other end, so an open() for reading would wait until the time
        // limit and give -1 instead of 1.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QFile::link(fifo, dir.filePath("link-to-fifo"));
        for (const QStringList& args :
             {QStringList{"hex", "fw.hex", "-o", "fifo"}, QStringList{"hex", "fw.hex", "-o", "link-to-fifo"},
              QStringList{"hex", "fw.hex", "-o", "/dev/null"}, QStringList{"hex", "fifo"},
              QStringList{"hex", "/dev/zero"}, QStringList{"params", "show", "fifo"}}) {
            const Result r = Qhtool(settings, args);
            // The link to the FIFO is refused like the FIFO itself, so the check has to look at
            // what a link leads to.
            QCOMPARE(r.code, 1);
            // Two wordings are accepted because the parameter command may name the problem in its
            // own way.
            QVERIFY2(r.out.contains("not a regular file") || r.out.contains("no parameter file"),
                     qPrintable(r.out));
        }
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
        // Replacing the link by a regular file would have left the FIFO whole, so the link is
        // checked on its own.
        QVERIFY(QFileInfo(dir.filePath("link-to-fifo")).isSymLink());

        // a symbolic link to a regular file is written through
        Write("target.bin", "old");
        QFile::link(dir.filePath("target.bin"), dir.filePath("link.bin"));
        QCOMPARE(Qhtool(settings, {"hex", "fw.hex", "-o", "link.bin"}).code, 0);
        // Renaming a finished file onto the link's name would replace the link and leave "old" in
        // the target. Both the link and the 18 new bytes are therefore checked.
        QVERIFY(QFileInfo(dir.filePath("link.bin")).isSymLink());
        QCOMPARE(Load("target.bin").size(), 18);
    }

    // Wrong keys decipher into noise: refused, nothing written.
    void wrongKeysWriteNothing() {
        const QString right = dir.filePath("right.ini"), wrong = dir.filePath("wrong.ini");
        // Both settings files have the same first key and differ in the second only, so one wrong
        // key must be enough for the refusal.
        for (const auto& [path, key] :
             {std::pair{right, Keys.key2}, std::pair{wrong, QByteArray("falsch")}}) {
            test::TempSettings s;
            Settings().UseFile(path);
            Settings().SetString("Setup", "HcxKey1", QString::fromLatin1(Keys.key1));
            Settings().SetString("Setup", "HcxKey2", QString::fromLatin1(key));
        }
        // Gives 50 * 51 = 2550 bytes with an end record after every second data record. Encoding
        // has to accept this text as it is.
        Write("fw.hex", Hex.repeated(50));
        QCOMPARE(Qhtool(right, {"hcx-encode", "fw.hex", "fw.hcx"}).code, 0);
        const Result r = Qhtool(wrong, {"hcx-decode", "fw.hcx", "noise.hex"});
        // Both keys are set, so this failure can only be noticed from the deciphered text.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("wrong keys or damaged file"), qPrintable(r.out));
        QVERIFY(!QFile::exists(dir.filePath("noise.hex")));

        // the key commands refuse special files as the others do
        const QString fifo = dir.filePath("fifo2");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // The FIFO stands once as input and twice as output. The keys are right, so the file type
        // is the only reason left to refuse.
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
        // The same file is settings and source here. It is only read in both roles, so the
        // complaint must be about its content, not about one file being used twice.
        Result r = Qhtool(dir.filePath("fw.hex"), {"hex", "fw.hex"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("is no settings file"), qPrintable(r.out));
        QCOMPARE(Load("fw.hex"), before);

        // below a regular file: the list update saves the server, which cannot be kept
        r = Qhtool(dir.filePath("fw.hex") + "/settings.ini",
                   {"versions", "--server", "127.0.0.1:1", "--downloads", dir.filePath("dl"), "--user", "u"});
        // The exit code is left open because the update itself has no server to reach. A path
        // below a regular file cannot be created even by root, whom file permissions would not
        // stop.
        QCOMPARE(r.out.count("the settings cannot be saved"), 1);
        QCOMPARE(Load("fw.hex"), before);
    }

    // An output that is one of the command's inputs (or another output, or the settings)
    // is refused before any work: exit 2, the two named, every file as it was.
    void outputThatIsAnInputIsRefused_data() {
        QTest::addColumn<QStringList>("args"); // SETTINGS: the settings file's path
        // The pair of names expected in the message, spelled as on the command line. Rows that
        // begin with "und" leave the first name open.
        QTest::addColumn<QString>("named");
        QTest::newRow("hex -o the source")
            << QStringList{"hex", "fw.hex", "-o", "fw.hex"} << "fw.hex und -o fw.hex";
        // The two names differ, so comparing the text of the paths would not be enough. The link
        // has to be resolved.
        QTest::newRow("hex -o a link to the source")
            << QStringList{"hex", "fw.hex", "-o", "link.hex"} << "fw.hex und -o link.hex";
        QTest::newRow("hex -o the settings")
            << QStringList{"hex", "fw.hex", "-o", "SETTINGS"} << "--settings SETTINGS und -o SETTINGS";
        QTest::newRow("hcx-encode into itself")
            << QStringList{"hcx-encode", "fw.hex", "./fw.hex"} << "fw.hex und ./fw.hex";
        // The link is on the input side this time, and the output is the file it leads to.
        QTest::newRow("hcx-decode into its link")
            << QStringList{"hcx-decode", "link.hex", "fw.hex"} << "link.hex und fw.hex";
        // The port does not exist, so a command that tried to open it before comparing its files
        // would fail in another way than the one expected.
        QTest::newRow("update --report the firmware")
            << QStringList{"update", "fw.hex", "--port", "/nonexistent-qh", "--report", "fw.hex"}
            << "fw.hex und --report fw.hex";
        QTest::newRow("eeprom-reinit --report the settings")
            << QStringList{"eeprom-reinit", "--port", "/nonexistent-qh", "--yes", "--report", "SETTINGS"}
            << "und --report SETTINGS";
        QTest::newRow("monitor --csv the recording")
            << QStringList{"monitor", "--replay", "fw.hex", "--csv", "link.hex"}
            << "--replay fw.hex und --csv link.hex";
        // Neither output exists yet, so there is no file on disk to compare. The two spellings
        // have to be recognised as one path.
        QTest::newRow("monitor --csv and --record one new file")
            << QStringList{"monitor", "--port",   "/nonexistent-qh", "--csv",
                           "new.out", "--record", "./new.out"}
            << "--csv new.out und --record ./new.out";
        QTest::newRow("params read -o the settings")
            << QStringList{"params", "read", "1", "--port", "/nonexistent-qh", "-o", "SETTINGS"}
            << "und -o SETTINGS";
        QTest::newRow("params backup --report its folder")
            << QStringList{"params", "backup", "--port", "/nonexistent-qh", "-o", "out", "--report", "out"}
            << "-o out und --report out";
        // The command line names only the folder bk as input, so the files inside it have to be
        // compared with the report as well.
        QTest::newRow("params restore --report a set file")
            << QStringList{"params",          "restore", "bk",       "--port",
                           "/nonexistent-qh", "--yes",   "--report", "bk/Set1.qhp"}
            << "und --report bk/Set1.qhp";
        QTest::newRow("simulate --link over the settings")
            << QStringList{"simulate", "--link", "SETTINGS"} << "und --link SETTINGS";
    }
    void outputThatIsAnInputIsRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        QTemporaryDir here;
        const auto put = [&](const QString& name, const QByteArray& bytes) {
            QFile f(here.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        };
        // The settings hold both keys, so the hcx commands cannot stop at missing keys before they
        // reach the comparison.
        put("s.ini", "[Setup]\nHcxKey1=a\nHcxKey2=b\n");
        put("fw.hex", Hex);
        QVERIFY(QDir(here.path()).mkdir("bk"));
        put("bk/Set1.qhp", "[Setup]\n");
        QVERIFY(QFile::link(here.filePath("fw.hex"), here.filePath("link.hex")));
        // Takes a picture of the folder as text, to be compared before and after the run. An entry
        // looks like "new.out:absent", and a link also shows its target, so a link replaced by a
        // file with equal content would still be noticed.
        const auto files = [&] {
            QStringList all;
            for (const char* name : {"s.ini", "fw.hex", "bk/Set1.qhp", "link.hex", "new.out", "out"}) {
                const QFileInfo info(here.filePath(name));
                QFile f(info.filePath());
                all << name + (info.isSymLink() ? "->" + info.symLinkTarget() : QString()) + ":" +
                           (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : "absent");
            }
            return all;
        };
        const QStringList before = files();
        const QString settings = here.filePath("s.ini");
        // The folder's path is known only at run time, so the rows carry a placeholder. The
        // expected message gets the same replacement below.
        args.replaceInStrings("SETTINGS", settings);
        QProcess p;
        p.setWorkingDirectory(here.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                QStringList{"--settings", settings} + args);
        // After a timeout the comma expression kills the program, waits for its end and yields
        // false, so the check fails with no process left running.
        QVERIFY(p.waitForFinished(30000) || (p.kill(), p.waitForFinished(), false));
        const QString out = QString::fromLocal8Bit(p.readAll());
        // The conflict counts as wrong usage. Work that was begun and then failed would end with
        // 1.
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(out.contains(named.replace("SETTINGS", settings) + " sind dieselbe Datei: nichts getan"),
                 qPrintable(out));
        QCOMPARE(files(), before);
    }

    // The options before the command in any order, each in both spellings.
    void globalOptionsInAnyOrder_data() {
        QTest::addColumn<QStringList>("global");
        QTest::newRow("--language, --settings") << QStringList{"--language", "en", "--settings", "keys.ini"};
        QTest::newRow("--settings, --language") << QStringList{"--settings", "keys.ini", "--language", "en"};
        QTest::newRow("with =") << QStringList{"--language=en", "--settings=keys.ini"};
    }
    void globalOptionsInAnyOrder() {
        QFETCH(QStringList, global);
        {
            test::TempSettings s;
            Settings().UseFile(dir.filePath("keys.ini"));
            Settings().SetString("Setup", "HcxKey1", QString::fromLatin1(Keys.key1));
            Settings().SetString("Setup", "HcxKey2", QString::fromLatin1(Keys.key2));
        }
        Write("fw.hex", Hex);
        // The folder is shared between the rows, so a file left by the previous one could pass for
        // this run's output.
        QFile::remove(dir.filePath("any.hcx"));
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The keys are in the settings file only; the English is the --language's.
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                global + QStringList{"hcx-encode", "fw.hex", "any.hcx", "--bogus"});
        // The same QProcess is started again below, which needs the first run to have ended.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        // The unknown option brings up the usage text. The word "usage" instead of the German
        // "Aufruf" shows that the language option took effect.
        QVERIFY2(p.readAll().contains("usage: qhtool hcx-encode"), qPrintable(global.join(' ')));
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                global + QStringList{"hcx-encode", "fw.hex", "any.hcx"});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAll().constData());
        // Only keys.ini holds the keys, so equal bytes show that the settings option was followed
        // too.
        QCOMPARE(Load("any.hcx"), EncodeHcxText(Hex, Keys));
        // --settings without its file is a usage error.
        p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool", {"--language", "en", "--settings"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
    }

    void monitorDurationMustBeFinite() {
        const QString settings = Write("plain.ini", "");
        // "nan" and "inf" can be parsed as numbers, so a successful conversion proves nothing. A
        // NaN also makes every comparison false, so a test for "not above 0" has to be written to
        // catch it. Zero is refused like the negative values.
        for (const char* d : {"nan", "inf", "-inf", "-1", "0"}) {
            const Result r = Qhtool(settings, {"monitor", "--port", "/dev/null", "--duration", d});
            QCOMPARE(r.code, 2);
            QVERIFY2(r.out.contains("--duration takes"), d);
        }
    }
};

// The window test creates widgets, which need a full application object. QTEST_GUILESS_MAIN would
// provide only a QCoreApplication.
QTEST_MAIN(FirmwareToolsTest)
#include "test_firmware_tools.moc"
