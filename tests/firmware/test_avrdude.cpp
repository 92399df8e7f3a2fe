#include "tests/common/IspFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

using namespace qh;
using qh::test::IspFixture;

namespace {

// No efuse here, as the ATmega8 has no extended fuse. The blanks at both ends are part of the
// command text, which is compared exactly; the other two sets have none at the end.
const QString BootMega8Fuses = QStringLiteral(" -u -U lfuse:w:0x84:m -U hfuse:w:0xda:m ");
const QString BootOtherFuses = QStringLiteral(" -u -U lfuse:w:0xff:m -U hfuse:w:0xdc:m -U efuse:w:0xfd:m");
const QString PlainFuses = QStringLiteral(" -u -U lfuse:w:0xff:m -U hfuse:w:0xdf:m -U efuse:w:0xfd:m");

// Dropping empty parts absorbs the doubled blanks in the command text. It fits just those commands
// whose arguments contain neither blanks nor quotes; other rows list their arguments themselves.
QStringList SplitOnBlanks(const QString& s) {
    return s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class AvrdudeTest : public QObject {
    Q_OBJECT
private slots:
    // The command for each row of the device and fuse tables and of the programmer
    // file, as shown and as the stand-in avrdude receives it, in the copy's folder.
    void command_data() {
        QTest::addColumn<QString>("file"); // below the scratch folder
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("args"); // empty: expected split on blanks
        // The board name the console is to show, with its line end; empty when the path does not
        // mark a bootloader and no such note is expected.
        QTest::addColumn<QString>("board");

        // The two blanks after COM1 enclose the empty Parameter of the configuration; the row with
        // every key shows where its text goes.
        QTest::newRow("example") << "Boot_MEGA8.hex" << QByteArray()
                                 << "-c ponyser -P COM1  -p m8 -U flash:w:Boot_MEGA8.hex" + BootMega8Fuses
                                 << QStringList() << "Motorix\n\r";
        // The folder counts as well as the file name: MEGA8 in it picks m8. Without "Boot" the
        // plain fuses apply, and these include efuse even for m8.
        QTest::newRow("folder MEGA8, no Boot: m8 with efuse")
            << "MEGA8_images/firmware.hex" << QByteArray()
            << "-c ponyser -P COM1  -p m8 -U flash:w:firmware.hex" + PlainFuses << QStringList() << "";
        // "Boot" in the folder name is enough for the bootloader fuses. No device is named, so
        // m644 is the default.
        QTest::newRow("folder Boot") << "Bootloader/steer.hex" << QByteArray()
                                     << "-c ponyser -P COM1  -p m644 -U flash:w:steer.hex" + BootOtherFuses
                                     << QStringList() << "Steer-Board\n\r";
        // When both devices appear in the name, MEGA8 decides the device, the fuses and the board.
        QTest::newRow("MEGA644P and MEGA8: m8")
            << "Boot_MEGA644P_MEGA8.hex" << QByteArray()
            << "-c ponyser -P COM1  -p m8 -U flash:w:Boot_MEGA644P_MEGA8.hex" + BootMega8Fuses
            << QStringList() << "Motorix\n\r";
        QTest::newRow("MEGA644P") << "Boot_MEGA644P.hex" << QByteArray()
                                  << "-c ponyser -P COM1  -p m644p -U flash:w:Boot_MEGA644P.hex" +
                                         BootOtherFuses
                                  << QStringList() << "Steer-Board\n\r";
        // Lower-case "boot" and "mega8" match nothing, which leaves the default device, the plain
        // fuses and no board note.
        QTest::newRow("case matters")
            << "boot_mega8.hex" << QByteArray()
            << "-c ponyser -P COM1  -p m644 -U flash:w:boot_mega8.hex" + PlainFuses << QStringList() << "";
        // Keys are independent: the port comes from the file while the programmer keeps its
        // default.
        QTest::newRow("config with Port only")
            << "Boot_MEGA8.hex" << QByteArray("[avrdude-config]\nPort=/dev/ttyUSB3\n")
            << "-c ponyser -P /dev/ttyUSB3  -p m8 -U flash:w:Boot_MEGA8.hex" + BootMega8Fuses << QStringList()
            << "Motorix\n\r";
        // The shown command repeats Parameter as typed, quotes included. The argument list has the
        // quotes resolved, so "my avrdude.conf" arrives as one argument with its blank.
        QTest::newRow("config with every key")
            << "Boot_MEGA644P.hex"
            << QByteArray("; programmer\r\n[Avrdude-Config]\r\nProgrammer = usbasp\r\nport=usb\r\n"
                          "Parameter=-B 10 -C \"my avrdude.conf\"\r\n")
            << "-c usbasp -P usb -B 10 -C \"my avrdude.conf\" -p m644p -U flash:w:Boot_MEGA644P.hex" +
                   BootOtherFuses
            << (QStringList{"-c", "usbasp", "-P", "usb", "-B", "10", "-C", "my avrdude.conf", "-p", "m644p",
                            "-U", "flash:w:Boot_MEGA644P.hex"}
                << SplitOnBlanks(BootOtherFuses))
            << "Steer-Board\n\r";
        const QString odd = QStringLiteral("Boot_MEGA8 a;b $HOME `id` 'q' \"d\" &|*.hex");
        // The name goes to the process as one argument, with no shell in between to expand $HOME
        // or the backquotes. The folder's own odd characters don't appear, since the argument
        // holds the bare file name.
        QTest::newRow("blanks and shell characters: one argument")
            << "a folder; $(x)/" + odd << QByteArray()
            << "-c ponyser -P COM1  -p m8 -U flash:w:" + odd + BootMega8Fuses
            << (QStringList{"-c", "ponyser", "-P", "COM1", "-p", "m8", "-U", "flash:w:" + odd}
                << SplitOnBlanks(BootMega8Fuses))
            << "Motorix\n\r";
        // avrdude reads -U as memory:operation:file:format, so the ":m" at the end of this name
        // would pass for the format "immediate" and the rest for a value. The added ":i" names
        // Intel hex and leaves the whole name as the file.
        QTest::newRow("colon in the name: format spelt out")
            << "Boot_MEGA8 0xff:m" << QByteArray()
            << "-c ponyser -P COM1  -p m8 -U flash:w:Boot_MEGA8 0xff:m:i" + BootMega8Fuses
            << (QStringList{"-c", "ponyser", "-P", "COM1", "-p", "m8", "-U", "flash:w:Boot_MEGA8 0xff:m:i"}
                << SplitOnBlanks(BootMega8Fuses))
            << "Motorix\n\r";
    }
    void command() {
        QFETCH(QString, file);
        QFETCH(QByteArray, config);
        QFETCH(QString, expected);
        QFETCH(QStringList, args);
        QFETCH(QString, board);
        IspFixture fx;
        // Without a configuration file the defaults apply: programmer ponyser and the port handed
        // to ReadAvrdudeConfig, here COM1.
        if (!config.isEmpty()) fx.WriteConfig(config);
        const QString path = fx.MakeFile(file);
        QVERIFY(!path.isEmpty());

        QString error;
        const auto cmd = BuildAvrdudeCommand(ReadAvrdudeConfig(AvrdudeConfigPath(), "COM1"), path, &error);
        QVERIFY2(cmd, qPrintable(error));
        // The command exists in two forms, text for the user and a list for the process. This
        // checks the text; the recorded arguments below check the list.
        QCOMPARE(cmd->arguments, expected);

        RecordingConsole console;
        ReportIspCommand(console, *cmd);
        const QString shown = "avrdude " + expected + "\n\r";
        if (board.isEmpty()) {
            // No bootloader, no board note: the command line is the single entry.
            QCOMPARE(console.entries.size(), size_t(1));
        } else {
            // The note on the file, the board and the command are separate entries because each
            // has its own role on the console.
            QCOMPARE(console.entries.size(), size_t(3));
            QCOMPARE(console.entries[0].text, QString("Datei: BOOTLOADER für "));
            QCOMPARE(console.entries[0].role, Role::Error);
            QCOMPARE(console.entries[1].text, board);
            QCOMPARE(console.entries[1].role, Role::Plain);
        }
        QCOMPARE(console.entries.back().text, shown);
        QCOMPARE(console.entries.back().role, Role::Progress);

        const QString folder = CopyForAvrdude(path);
        QCOMPARE(folder, fx.tool.path());
        // Starts as true, so the check below passes only if the call itself clears it.
        bool startFailed = true;
        RunAvrdudeProcess(LocateAvrdude(), cmd->argList, folder, console, nullptr, &startFailed);
        QVERIFY(!startFailed);
        QStringList recorded = fx.Recorded();
        QVERIFY(!recorded.isEmpty());
        // The first recorded line is the working folder. Both sides use the canonical path, since
        // a temporary folder may be reached through a symbolic link. Taking the line off leaves
        // the bare arguments.
        QCOMPARE(recorded.takeFirst(), IspFixture::Canonical(fx.tool.path()));
        QCOMPARE(recorded, args.isEmpty() ? SplitOnBlanks(expected) : args);
        // The copy is still in the folder after the run.
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QFileInfo(path).fileName())));
    }

    void splitArguments_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("empty") << "" << true << QStringList();
        QTest::newRow("blanks and tabs") << "  -B 10\t-V \r\n" << true << QStringList{"-B", "10", "-V"};
        QTest::newRow("double quotes group")
            << "-C \"my file.conf\"" << true << QStringList{"-C", "my file.conf"};
        // Inside single quotes neither double quotes nor backslashes have a meaning; the text
        // arrives as it stands.
        QTest::newRow("single quotes keep all")
            << "-C 'a \"b\" \\$x'" << true << QStringList{"-C", "a \"b\" \\$x"};
        QTest::newRow("escaped blank") << "-x a\\ b" << true << QStringList{"-x", "a b"};
        QTest::newRow("escapes in double quotes")
            << "\"a\\\"b\\\\\" \"c\\d\"" << true << QStringList{"a\"b\\", "c\\d"};
        // Backslashes before ordinary letters must survive, or Windows paths could not be written
        // without doubling them.
        QTest::newRow("windows path")
            << "-C C:\\avr\\avrdude.conf" << true << QStringList{"-C", "C:\\avr\\avrdude.conf"};
        // Quoted and plain pieces without a blank between them form one word, while a pair of
        // quotes standing alone makes an empty argument.
        QTest::newRow("adjacent quotes, empty word") << "a\"\"b'c' ''" << true << QStringList{"abc", ""};
        QTest::newRow("shell syntax stays text")
            << "-x foo;rm -rf / $(id) `id` $HOME >out |x" << true
            << QStringList{"-x", "foo;rm", "-rf", "/", "$(id)", "`id`", "$HOME", ">out", "|x"};
        QTest::newRow("trailing backslash") << "a\\" << true << QStringList{"a\\"};
        // An unclosed quote fails as a whole; no partial list is returned, and the error text is
        // set.
        QTest::newRow("open double quote") << "-C \"open" << false << QStringList();
        QTest::newRow("open single quote") << "'x" << false << QStringList();
    }
    void splitArguments() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QStringList, args);
        QString error;
        const auto split = SplitArguments(text, &error);
        QCOMPARE(bool(split), ok);
        // The result is dereferenced in the successful case alone; a failed split holds no list.
        if (ok)
            QCOMPARE(*split, args);
        else
            QVERIFY(!error.isEmpty());
    }

    void iniValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");
        const QString other = "[other]\nPort=X\n";
        QTest::newRow("plain") << "[avrdude-config]\nPort=COM3\n"
                               << "Port" << true << "COM3";
        // Section and key match without regard to case, and blanks are trimmed inside the
        // brackets, around the key and around the value.
        QTest::newRow("names without case, blanks") << "  [ AVRDUDE-Config ]  \r\n  pOrT  =  COM3  \r\n"
                                                    << "Port" << true << "COM3";
        QTest::newRow("other section only") << other << "Port" << false << "";
        // A section ends at the next header: neither X before it nor COM5 after it may be
        // returned.
        QTest::newRow("after another section") << other + "[avrdude-config]\nPort=COM4\n[x]\nPort=COM5\n"
                                               << "Port" << true << "COM4";
        QTest::newRow("first entry wins") << "[avrdude-config]\nPort=A\nPort=B\n"
                                          << "Port" << true << "A";
        QTest::newRow("comments skipped") << "[avrdude-config]\n;Port=A\n# Port=B\nPort=C\n"
                                          << "Port" << true << "C";
        // The line is split at its first '='; later ones belong to the value. The comma stays too,
        // where QSettings would make a list of it.
        QTest::newRow("value with '=' and ','") << "[avrdude-config]\nParameter=-x a=b,c -B 1\n"
                                                << "Parameter" << true << "-x a=b,c -B 1";
        QTest::newRow("enclosing quotes dropped") << "[avrdude-config]\nParameter=\"-B 10\"\n"
                                                  << "Parameter" << true << "-B 10";
        // Here the first and last quote belong to different words. Dropping them would leave -C"
        // "a b, which no longer splits properly.
        QTest::newRow("two quoted words kept") << "[avrdude-config]\nParameter=\"-C\" \"a b\"\n"
                                               << "Parameter" << true << "\"-C\" \"a b\"";
        // A key with nothing after '=' is found with an empty value, which differs from a key that
        // is absent.
        QTest::newRow("empty value") << "[avrdude-config]\nParameter=\n"
                                     << "Parameter" << true << "";
        QTest::newRow("line without '='") << "[avrdude-config]\nPort\n"
                                          << "Port" << false << "";
    }
    void iniValue() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(bool, found);
        QFETCH(QString, value);
        const auto v = IniValue(text, AvrdudeConfigSection, key);
        QCOMPARE(bool(v), found);
        if (found) QCOMPARE(*v, value);
    }

    void readConfig() {
        QTemporaryDir dir;
        const QString path = dir.filePath(AvrdudeConfigFileName);
        // Truncating replaces the previous text, and the file closes when the lambda returns, so
        // the next read sees the complete new content.
        auto write = [&](const QByteArray& text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        };
        AvrdudeConfig c = ReadAvrdudeConfig(path, "COM2"); // no file
        QCOMPARE(c.programmer, QString("ponyser"));
        QCOMPARE(c.port, QString("COM2"));
        QCOMPARE(c.parameter, QString());

        // Empty names are of no use to avrdude: the defaults stay.
        write("[avrdude-config]\nProgrammer=\nPort=\nParameter=-V\n");
        c = ReadAvrdudeConfig(path, "COM2");
        QCOMPARE(c.programmer, QString("ponyser"));
        QCOMPARE(c.port, QString("COM2"));
        QCOMPARE(c.parameter, QString("-V"));

        // Saved by a Windows editor: a byte-order mark, or the ANSI code page.
        write("\xEF\xBB\xBF[avrdude-config]\nProgrammer=stk500v2\n");
        // The mark precedes the bracket; left in place it would hide the section header and the
        // default programmer would come back.
        QCOMPARE(ReadAvrdudeConfig(path, "COM2").programmer, QString("stk500v2"));
        // The byte E4 followed by "t" is not valid UTF-8, so the text has to be read in the code
        // page, where E4 is ä.
        write("[avrdude-config]\nParameter=-C C:\\Ger\xE4te\\a.conf\n");
        QCOMPARE(ReadAvrdudeConfig(path, "COM2").parameter, QString("-C C:\\Geräte\\a.conf"));
    }

    void configFolder() {
        IspFixture fx;
        // With no configuration in either folder the path is empty.
        QCOMPARE(AvrdudeConfigPath(), QString());
        // An installed tool's folder is not the user's: the data folder serves too.
        QVERIFY(QDir().mkpath(IspDataDir()));
        QFile data(QDir(IspDataDir()).filePath(AvrdudeConfigFileName));
        QVERIFY(data.open(QIODevice::WriteOnly));
        // An empty file will do: the path depends on the file being there, not on its content.
        data.close();
        QCOMPARE(AvrdudeConfigPath(), data.fileName());
        fx.WriteConfig("[avrdude-config]\n");
        // Once both folders hold a configuration, the tool's folder goes first.
        QCOMPARE(AvrdudeConfigPath(), fx.tool.filePath(AvrdudeConfigFileName));
    }

    void copyForAvrdude() {
        IspFixture fx;
        // Replaces an older file of the name in the tool's folder.
        const QString source = fx.MakeFile("Boot_MEGA8.hex", "new\n");
        {
            // Plants the older file before the copy; the different content shows below whether it
            // was replaced.
            QFile old(fx.tool.filePath("Boot_MEGA8.hex"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old\n");
        }
        // The return value is the folder avrdude has to run in, because the command names the file
        // without a path.
        QCOMPARE(CopyForAvrdude(source), fx.tool.path());
        QFile copy(fx.tool.filePath("Boot_MEGA8.hex"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("new\n"));
        copy.close();

        // A file chosen in the tool's folder is used where it is, never removed.
        QCOMPARE(CopyForAvrdude(fx.tool.filePath("Boot_MEGA8.hex")), fx.tool.path());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("new\n"));
        copy.close();

        // A file named like avrdude replaces it nowhere; avrdude runs beside it.
        const QString named = fx.MakeFile("sub/" + AvrdudeProgramName(), "not a program\n");
        // Copying this file would overwrite the program about to be run. The chosen file's own
        // folder is returned instead, and the command's bare file name still fits there.
        QCOMPARE(CopyForAvrdude(named), QFileInfo(named).absolutePath());
        QCOMPARE(LocateAvrdude(), fx.tool.filePath(AvrdudeProgramName()));
        QFile tool(fx.tool.filePath(AvrdudeProgramName()));
        QVERIFY(tool.open(QIODevice::ReadOnly));
        QVERIFY(tool.readAll().startsWith("#!/bin/sh"));
    }

    void copyWhereToolFolderIsNotWritable() {
        IspFixture fx;
        const QString source = fx.MakeFile("Boot_MEGA644P.hex", "image\n");
        QTemporaryDir locked;
        // A root user writes anywhere; /proc takes no new files from anyone.
        const bool root = ::geteuid() == 0;
        // Read and execute without write: the folder can be entered, but no file can be created in
        // it.
        if (!root) QVERIFY(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner));
        TheIspPlaces().toolDir = root ? QStringLiteral("/proc") : locked.path();

        // The data folder is the second choice when the tool's folder refuses the copy.
        QCOMPARE(CopyForAvrdude(source), IspDataDir());
        QFile copy(QDir(IspDataDir()).filePath("Boot_MEGA644P.hex"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("image\n"));

        // Neither folder takes it: avrdude runs beside the chosen file itself.
        TheIspPlaces().dataDir = QStringLiteral("/proc/quendelhorn-tool");
        TheIspPlaces().toolDir = QStringLiteral("/proc");
        // Last resort: no copy is made, and the source's folder becomes the working folder.
        QCOMPARE(CopyForAvrdude(source), QFileInfo(source).absolutePath());
        if (!root)
            QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void locateAvrdude() {
        IspFixture fx;
        QTemporaryDir bin;
        IspFixture::InstallAvrdude(bin.path());
        TheIspPlaces().searchPath = QStringList{bin.path()};
        QCOMPARE(LocateAvrdude(), fx.tool.filePath(AvrdudeProgramName())); // the tool's own first
        // With the tool's own program gone the search path gets its turn.
        QVERIFY(QFile::remove(fx.tool.filePath(AvrdudeProgramName())));
        QCOMPARE(LocateAvrdude(), bin.filePath(AvrdudeProgramName()));
        // A file that cannot run is no avrdude.
        QFile plain(fx.tool.filePath(AvrdudeProgramName()));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // The new file exists under the right name but has no execute permission, so the search
        // goes on past it.
        QCOMPARE(LocateAvrdude(), bin.filePath(AvrdudeProgramName()));
        TheIspPlaces().searchPath = QStringList{fx.scratch.path()};
        // An empty string means no usable avrdude was found; startFailure runs a process with just
        // that.
        QCOMPARE(LocateAvrdude(), QString());
    }

    // Each chunk of the error stream reaches the console while avrdude still runs.
    void liveOutput() {
        IspFixture fx;
        // The child process inherits this setting from the environment; the test opens the gate
        // once it has seen the first chunk.
        qputenv("QH_FAKE_AVRDUDE_MODE", "gate");
        RecordingConsole console;
        // RunAvrdudeProcess stores the process here while it runs and sets it back to null before
        // it returns.
        QProcess* running = nullptr;
        bool seenWhileRunning = false;
        QTimer watch;
        // The run below blocks until the process ends but keeps handling events, so this timer can
        // look at the console in the meantime.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (seenWhileRunning || !console.Text().contains("chunk-1")) return;
            seenWhileRunning = running && running->state() == QProcess::Running;
            // Opened whatever the check above found, so a failure ends in a failed test and not in
            // a process waiting forever.
            fx.OpenGate();
        });
        watch.start(10);
        bool startFailed = true;
        const QString output =
            RunAvrdudeProcess(LocateAvrdude(), {"-v"}, fx.tool.path(), console, &running, &startFailed);
        QVERIFY(!startFailed);
        QVERIFY(seenWhileRunning);
        QVERIFY(!running);
        // The returned text is the complete error stream, joined in order.
        QCOMPARE(output, QString("chunk-1 reading\nchunk-2 writing\nchunk-3 done\n"));
        QCOMPARE(console.Text(), output); // standard output is not shown
        // Two and not three, because chunks written in quick succession may arrive in a single
        // read.
        QVERIFY(console.entries.size() >= 2);
        for (const auto& e : console.entries)
            QCOMPARE(e.role, Role::Progress);
    }

    void startFailure_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("no program") << "";
        QTest::newRow("missing file") << "/nonexistent/avrdude";
        // A file that exists but lacks execute permission fails to start, just like a missing one.
        QTest::newRow("not executable") << qh::test::DataDir() + "/isp/CMakeLists.txt";
    }
    void startFailure() {
        QFETCH(QString, program);
        RecordingConsole console;
        // Starts as false, so the call itself has to report the failure.
        bool startFailed = false;
        QCOMPARE(RunAvrdudeProcess(program, {}, {}, console, nullptr, &startFailed), QString());
        QVERIFY(startFailed);
        // A failed start leaves the console alone; telling the user is up to the caller.
        QVERIFY(console.entries.empty());
    }

    // The real avrdude takes our argument list and gets as far as opening the port.
    void realAvrdude_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("example") << "Boot_MEGA8.hex" << QByteArray();
        QTest::newRow("steer-board with parameters")
            << "Boot_MEGA644P.hex" << QByteArray("[avrdude-config]\nParameter=-V -x 'a b'\n");
        QTest::newRow("odd file name") << "a b/Boot $x;'q' \"d\" &.hex" << QByteArray();
        QTest::newRow("no bootloader") << "firmware.hex" << QByteArray();
        QTest::newRow("colon in the name") << "Boot:r.hex" << QByteArray();
    }
    void realAvrdude() {
        QFETCH(QString, file);
        QFETCH(QByteArray, config);
        const QString avrdude = QStandardPaths::findExecutable("avrdude");
        // Skipped, not failed, on machines without avrdude.
        if (avrdude.isEmpty()) QSKIP("avrdude is not installed");
        IspFixture fx;
        if (!config.isEmpty()) fx.WriteConfig(config);
        const QString path = fx.MakeFile(file);
        // The configurations used here set no Port, so the nonexistent device becomes the port.
        // avrdude gets past its arguments and fails on opening it, and no programmer or chip is
        // touched.
        const auto cmd =
            BuildAvrdudeCommand(ReadAvrdudeConfig(AvrdudeConfigPath(), "/dev/nonexistent-qh"), path, nullptr);
        QVERIFY(cmd);

        QProcess p;
        p.setWorkingDirectory(CopyForAvrdude(path));
        p.start(avrdude, cmd->argList);
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // A normal exit with an error code is the expected result, as the port can't be opened; a
        // crash or a success would both be wrong.
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() != 0, qPrintable(err));
        QVERIFY2(err.contains("/dev/nonexistent-qh"), qPrintable(err));
        // The wording of the port error differs between avrdude versions and programmers, so one
        // of several phrases is enough.
        QVERIFY2(err.contains("unable to open") || err.contains("can't open") || err.contains("ser_open"),
                 qPrintable(err));
        // These words would mean that avrdude objected to the argument list or the part name
        // rather than to the port.
        for (const char* bad : {"Usage", "invalid option", "unknown option", "not found", "Valid parts"})
            QVERIFY2(!err.contains(bad, Qt::CaseInsensitive), qPrintable(err));
    }

    // The backup's reads and the EEPROM's write back: the real avrdude takes them too.
    void realAvrdudeBackupCalls_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("MEGA8, no extended fuse") << "Boot_MEGA8.hex";
        QTest::newRow("MEGA644P") << "Boot_MEGA644P.hex";
    }
    void realAvrdudeBackupCalls() {
        QFETCH(QString, file);
        const QString avrdude = QStandardPaths::findExecutable("avrdude");
        if (avrdude.isEmpty()) QSKIP("avrdude is not installed");
        IspFixture fx;
        // The configuration is built in place, with an empty Parameter, so no file is read for it.
        const auto c =
            BuildIspBackupCommands(AvrdudeConfig{"ponyser", "/dev/nonexistent-qh", ""}, fx.MakeFile(file));
        QVERIFY(c);
        // The extended fuse is backed up only where the device has one. "MEGA8" does not occur in
        // Boot_MEGA644P.hex, so there efuse.hex must be listed.
        QCOMPARE(c->files.contains("efuse.hex"), !file.contains("MEGA8"));
        // Both directions are tried. The missing port stops each run before any memory is read or
        // written.
        for (const AvrdudeCommand* cmd : {&c->read, &c->restore}) {
            QProcess p;
            p.setWorkingDirectory(fx.scratch.path());
            p.start(avrdude, cmd->argList);
            QVERIFY(p.waitForFinished(30000));
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            QVERIFY2(err.contains("/dev/nonexistent-qh"), qPrintable(err));
            for (const char* bad : {"Usage", "invalid", "unknown", "Valid parts"})
                QVERIFY2(!err.contains(bad, Qt::CaseInsensitive), qPrintable(err));
        }
    }
};

// Needs no display: a QCoreApplication is enough for the timer and the processes.
QTEST_GUILESS_MAIN(AvrdudeTest)
#include "test_avrdude.moc"
