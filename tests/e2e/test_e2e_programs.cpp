// The built programs as a user runs them: qhtool simulate on a pseudo-terminal,
// the tool's serial link talking to it, and the desktop program starting with
// its built-in simulated board.
#include "base/Wait.h"
#include "link/SerialLink.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace qh;

namespace {
// QH_BUILD_DIR must name the build directory. If it is unset the path starts at the root, and the
// program is not found there.
QString Program(const QString& relative) {
    return qEnvironmentVariable("QH_BUILD_DIR") + "/" + relative;
}

// A receiver that drops everything except sync replies, which it counts, so a test can wait for an
// answer by watching syncs.
struct Counter : DebugReceiver {
    int syncs = 0;
    bool Recording() const override { return false; }
    void ScopeStep(const Payload&) override {}
    void ReceiveDebugData(const Payload&) override {}
    void ReceiveAnalogLabel(uint8_t, const Payload&) override {}
    void ReceiveDisplayLine(uint8_t, const Payload&) override {}
    void ReceiveSyncReply() override { ++syncs; }
    void ReceiveVersion(const Payload&) override {}
    void ReceiveRunState(const Payload&) override {}
    void ResetNoDataTicks() override {}
};
} // namespace

class E2eProgramsTest : public QObject {
    Q_OBJECT
private slots:
    void simulateAnswersSynchronisation() {
        QTemporaryDir dir;
        const QString link = dir.filePath("board");
        QProcess sim;
        sim.start(Program("cli/qhtool"), {"simulate", "--no-throttle", "--link", link});
        QVERIFY(sim.waitForStarted());
        // The first line on stdout is the pseudo-terminal's path. Waiting for a whole line keeps a
        // half-written path from being read.
        QVERIFY(TheClock().WaitUntil([&] { return sim.canReadLine(); }, 10000));
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY(path.startsWith("/dev/"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);

        SerialLink port;
        Counter counter;
        port.Dispatch().SetDebugReceiver(&counter);
        // The port is opened through the link, not the path just read, so the link itself is tried
        // as well.
        port.SetPort(link);
        QVERIFY(port.Open());
        const uint8_t none[3] = {};
        port.SendFrame('g', 0, 1, none);
        QVERIFY(TheClock().WaitUntil([&] { return counter.syncs > 0; }, 5000));

        // SIGUSR1: the board falls silent, and speaks again at the next one.
        ::kill(pid_t(sim.processId()), SIGUSR1);
        // A signal is handled at some later moment, so the test waits for the program's message;
        // without that, the next frame could still be answered.
        QVERIFY(TheClock().WaitUntil([&] { return sim.readAllStandardError().contains("silent"); }, 5000));
        counter.syncs = 0;
        port.SendFrame('g', 0, 1, none);
        // Silence can't be waited for as an event, so the test gives a reply 300 ms to turn up and
        // then expects the count to be still 0.
        TheClock().WaitMs(300);
        QCOMPARE(counter.syncs, 0);
        ::kill(pid_t(sim.processId()), SIGUSR1);
        QVERIFY(TheClock().WaitUntil([&] { return sim.readAllStandardError().contains("again"); }, 5000));
        port.SendFrame('g', 0, 1, none);
        QVERIFY(TheClock().WaitUntil([&] { return counter.syncs > 0; }, 5000));

        sim.terminate(); // SIGTERM ends it like Ctrl-C: exit 0, link removed
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(link));
    }

    void usageErrors() {
        for (const QStringList& args :
             {QStringList{"no-such-command"}, QStringList{"simulate", "--baud", "x"},
              QStringList{"ports", "--bogus"}}) {
            QProcess p;
            p.start(Program("cli/qhtool"), args);
            QVERIFY(p.waitForFinished(10000));
            // Exit code 2 stands for a wrong command line: an unknown command, a bad option value
            // or an unknown option. A refused settings path gives 1 instead.
            QCOMPARE(p.exitCode(), 2);
        }
        QProcess help;
        help.start(Program("cli/qhtool"), {"--help"});
        QVERIFY(help.waitForFinished(10000));
        QCOMPARE(help.exitCode(), 0);
        QVERIFY(help.readAllStandardOutput().contains("simulate"));
    }

    // A terminal without a display: the desktop program still answers --help and --version.
    void desktopProgramPrintsWithoutADisplay() {
        // QT_QPA_PLATFORM goes too: a value such as offscreen, inherited from the test run, would
        // let the program start without a display and hide a failure.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        for (const auto& [option, expected] :
             {std::pair{"--help", "--settings"}, std::pair{"--version", "quendelhorn-tool V"}}) {
            QProcess tool;
            tool.setProcessEnvironment(env);
            tool.start(Program("app/program/quendelhorn-tool"), {option});
            QVERIFY(tool.waitForFinished(10000));
            // The exit code means something only after a normal exit, so a crash is ruled out
            // first.
            QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
            QCOMPARE(tool.exitCode(), 0);
            QVERIFY2(tool.readAllStandardOutput().contains(expected), option);
        }
    }

    // A settings path that is no regular file is refused before anything opens it: a
    // FIFO would block the program, a device would be replaced by a regular file.
    void settingsMustBeARegularFile() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fifo"), folder = dir.filePath("folder"),
                      device = dir.filePath("null");
        const test::HeldFifo held(fifo);
        QVERIFY(held.Made());
        QVERIFY(QDir().mkdir(folder));
        QStringList paths{fifo, folder};
        // Making a device node needs rights that an ordinary user lacks. If it fails, the device
        // case is left out here and in the check at the end.
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
            paths << device;
        for (const QString& path : paths) {
            QProcess cli;
            cli.start(Program("cli/qhtool"), {"--settings", path, "ports"});
            const bool ended = cli.waitForFinished(10000);
            // A program that blocks on the FIFO is ended before the check below fails; ended keeps
            // the result from before the kill.
            if (!ended) cli.kill();
            QVERIFY2(ended, qPrintable(path));
            QCOMPARE(cli.exitCode(), 1);
            QVERIFY(cli.readAllStandardError().contains(QFile::encodeName(path) + " ist keine"));

            // The window says it on stderr as well before its box; that is enough here.
            QProcess tool;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            tool.setProcessEnvironment(env);
            tool.start(Program("app/program/quendelhorn-tool"), {"--settings", path});
            QByteArray said;
            // The result is not used, because the check after the kill decides and prints what was
            // said. Stopping when the program has ended saves the rest of the 10 seconds.
            TheClock().WaitUntil(
                [&] {
                    // Each read empties the buffer and the message may come in pieces, so the
                    // pieces are collected.
                    said += tool.readAllStandardError();
                    return said.contains(" ist keine") || tool.state() == QProcess::NotRunning;
                },
                10000);
            tool.kill();
            tool.waitForFinished(5000);
            QVERIFY2(said.contains(QFile::encodeName(path) + " ist keine"), said.constData());
        }
        // Checked only after both programs have run on all the paths: refusing a path must also
        // leave it as it was.
        QVERIFY(held.Untouched());
        QVERIFY(QFileInfo(folder).isDir());
        // Hidden entries are listed only on request; with them, a dot file left in the folder is
        // noticed too.
        QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        if (paths.contains(device)) {
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(device).constData(), &st) == 0 && S_ISCHR(st.st_mode));
        }
    }

    void desktopProgramStartsOnTheSimulator() {
        // dir is declared before tool and so destroyed after it; the settings file's directory
        // outlives the program. Using it also keeps the run away from the user's own settings.
        QTemporaryDir dir;
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        tool.setProcessEnvironment(env);
        tool.start(Program("app/program/quendelhorn-tool"),
                   {"--simulator", "--settings", dir.filePath("s.ini")});
        QVERIFY(tool.waitForStarted());
        // It runs until told to end; a crash at start would end it early.
        QVERIFY(!tool.waitForFinished(3000));
        tool.terminate();
        tool.waitForFinished(5000);
        // How the program ends is not judged here. One that ignores the request for 5 seconds is
        // killed, so that it does not outlive the test.
        if (tool.state() != QProcess::NotRunning) {
            tool.kill();
            tool.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(E2eProgramsTest)
#include "test_e2e_programs.moc"
