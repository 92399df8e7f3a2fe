// The desktop program while the board is in its bootloader: closing the window waits for
// the work, and a stop signal ends the work with the board's exit command, then the program.
#include "app/MainWindow.h"
#include "app/TerminalWidget.h"
#include "base/SettingsStore.h"
#include "base/StopSignals.h"
#include "base/Wait.h"
#include "params/ParamBackup.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <unistd.h>

using namespace qh;

class ProgramStopTest : public QObject {
    Q_OBJECT
private slots:
    // The close request and the signal are both raised from a timer while UpdateFirmware is still
    // on the stack, so the test relies on that call running the event loop during the transfer.
    void closeWaitsAndSignalLeavesTheBootloader() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        SetBackupPolicySetting(BackupPolicy::Off);
        Settings().SetString(QStringLiteral("Setup"), QStringLiteral("ComPort1_Port"),
                             QStringLiteral("/dev/does-not-exist-qh"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.hex"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 48 KiB at the throttled speed keeps the transfer running long enough for a 20 ms
            // poll to catch it half way.
            f.write(test::FirmwareHex(48 * 1024));
        }
        sim::SimHost host{sim::SimOptions{}}; // throttled: the blocks take seconds
        QVERIFY(host.Start());
        test::ProgramUnderTest program;
        QVERIFY(program.main->Start()); // no board at the stored port: no debug window
        program.Link().SetPort(host.DevicePath());
        QVERIFY(program.Link().SetTerminalConnected(true));
        // This has to be in place before the timer raises SIGTERM, whose default action would end
        // the test process itself.
        WatchStopSignals([&] { program.windows.StopForSignal(); }, 10);

        const auto terminal = [&] {
            return qh::test::Control<TerminalWidget>(program.main, "terminal")
                ->Lines()
                .join(QLatin1Char('\n'));
        };
        bool refused = false;
        QTimer during;
        connect(&during, &QTimer::timeout, this, [&] {
            if (!terminal().contains(QStringLiteral("Daten."))) return;
            // Stopped before close(), so that the close and the signal happen once only.
            during.stop();
            program.main->close();
            // Taken before the signal is sent: a window still visible with no close requested can
            // then only come from the refused close(), not from the stop.
            refused = program.main->isVisible() && !program.main->CloseRequested();
            ::kill(::getpid(), SIGTERM);
        });
        during.start(20);
        dialogs.files.push_back(path);
        program.main->UpdateFirmware();
        // Stays false as well when the timer never saw the text in time, hence the terminal output
        // in the message.
        QVERIFY2(refused, qPrintable(terminal()));
        QVERIFY(terminal().contains(QStringLiteral("erst nach seinem Ende geschlossen")));
        QTRY_VERIFY_WITH_TIMEOUT(program.main->CloseRequested() && !program.main->isVisible(), 5000);
        EndStopGrace();
        SetTerminating(false);
        QByteArray commands;
        sim::SimBoard::Mode mode = sim::SimBoard::Mode::Bootloader;
        // The exit command takes effect after the window has gone, so the board is polled for up
        // to 50 times 50 ms, about 2.5 s.
        for (int i = 0; i < 50 && mode != sim::SimBoard::Mode::Firmware; ++i) {
            QTest::qWait(50);
            host.Run([&](sim::SimBoard& b) {
                mode = b.CurrentMode();
                commands = sim::BootMemoryOf(b).commands;
            });
        }
        QVERIFY2(mode == sim::SimBoard::Mode::Firmware, commands.constData());
        QVERIFY(commands.endsWith('E'));
        // Stopped half way: not all of the flash was written.
        QVERIFY(!terminal().contains(QStringLiteral("Vergleiche Daten")));
    }
};

QTEST_MAIN(ProgramStopTest)
#include "test_program_stop.moc"
