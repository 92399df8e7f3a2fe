// qhtool stopped from outside while the board is in its bootloader: every way of
// stopping it gives the board its exit command before the program ends.
#include "base/Wait.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"
#include "tests/common/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace qh;

class QhtoolStopTest : public QObject {
    Q_OBJECT
private slots:
    void stopLeavesTheBootloader_data() {
        QTest::addColumn<int>("signal"); // 0: the reader of stdout goes away
        QTest::addColumn<int>("boards");
        QTest::newRow("SIGHUP") << int(SIGHUP) << 1;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 1;
        QTest::newRow("closed output") << 0 << 1;
        // Several boards print from their own threads.
        QTest::newRow("closed output, two boards") << 0 << 2;
    }
    void stopLeavesTheBootloader() {
        QFETCH(int, signal);
        QFETCH(int, boards);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.hex"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(test::FirmwareHex(48 * 1024));
        }
        std::vector<std::unique_ptr<sim::SimHost>> hosts;
        // No backup: only the bootloader part is under test here.
        QStringList args{QStringLiteral("update"), path, QStringLiteral("--no-backup")};
        for (int i = 0; i < boards; ++i) {
            hosts.push_back(std::make_unique<sim::SimHost>(sim::SimOptions{})); // throttled
            QVERIFY(hosts.back()->Start());
            args << QStringLiteral("--port") << hosts.back()->DevicePath();
        }
        // stdout a pipe of the test's own, so that the test can close its reading end.
        int out[2];
        QVERIFY(::pipe2(out, O_CLOEXEC) == 0);
        QProcess p;
        p.setChildProcessModifier([w = out[1]] { ::dup2(w, STDOUT_FILENO); });
        p.start(QString::fromLocal8Bit(qgetenv("QH_BUILD_DIR")) + QStringLiteral("/cli/qhtool"), args);
        ::close(out[1]);
        ::fcntl(out[0], F_SETFL, O_NONBLOCK);
        // One board shows its transfer's dots as they come, several their lines when whole.
        const QByteArray transfer = boards == 1 ? "Daten." : "Flash";
        QByteArray said;
        QDeadlineTimer limit(30000);
        while (said.count(transfer) < boards && !limit.hasExpired() && p.state() != QProcess::NotRunning) {
            char buf[512];
            const auto n = ::read(out[0], buf, sizeof buf);
            if (n > 0)
                said.append(buf, n);
            else
                QTest::qWait(20);
        }
        QVERIFY2(said.count(transfer) >= boards, said.constData());
        QTest::qWait(300);
        if (signal != 0) ::kill(pid_t(p.processId()), signal);
        ::close(out[0]);
        QVERIFY(p.waitForFinished(10000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit, err.constData());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(signal != 0 ? "interrupted" : "Ausgabe"), err.constData());
        for (const auto& host : hosts) {
            sim::SimBoard::Mode mode = sim::SimBoard::Mode::Bootloader;
            QByteArray commands;
            for (int i = 0; i < 50 && mode != sim::SimBoard::Mode::Firmware; ++i) {
                QTest::qWait(50);
                host->Run([&](sim::SimBoard& b) {
                    mode = b.CurrentMode();
                    commands = sim::BootMemoryOf(b).commands;
                });
            }
            QVERIFY2(mode == sim::SimBoard::Mode::Firmware, commands.constData());
            QVERIFY(commands.endsWith('E'));
        }
    }

    // A monitor stopped from outside did not run its course: exit 1, as any command
    // stopped so; it still leaves the board as the window does ('i' last).
    void stoppedMonitorExitsOne_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void stoppedMonitorExitsOne() {
        QFETCH(int, signal);
        sim::SimOptions o;
        o.throttle = false;
        sim::SimHost host(o);
        QVERIFY(host.Start());
        QObject context;
        char last = 0;
        QObject::connect(&host.Board(), &sim::SimBoard::FrameReceived, &context,
                         [&](char l, uint8_t, const QByteArray&) { last = l; });
        QTemporaryDir dir;
        QProcess p;
        p.start(QString::fromLocal8Bit(qgetenv("QH_BUILD_DIR")) + QStringLiteral("/cli/qhtool"),
                {QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini")),
                 QStringLiteral("monitor"), QStringLiteral("--port"), host.DevicePath()});
        QByteArray out;
        QDeadlineTimer limit(30000);
        while (!out.contains("\n1.0\t") && !limit.hasExpired() && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.contains("\n1.0\t"), out.constData());
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(10000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 1, err.constData());
        QVERIFY2(err.contains("interrupted"), err.constData());
        QVERIFY(TheClock().WaitUntil([&] { return last == 'i'; }, 10000));
    }
};

QTEST_GUILESS_MAIN(QhtoolStopTest)
#include "test_qhtool_stop.moc"
