// qhtool stopped from outside while the board is in its bootloader: every way of
// stopping it gives the board its exit command before the program ends.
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

using namespace qh;

class QhtoolStopTest : public QObject {
    Q_OBJECT
private slots:
    void stopLeavesTheBootloader_data() {
        QTest::addColumn<int>("signal"); // 0: the reader of stdout goes away
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("closed output") << 0;
    }
    void stopLeavesTheBootloader() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.hex"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(test::FirmwareHex(48 * 1024));
        }
        auto host = std::make_unique<sim::SimHost>(sim::SimOptions{}); // throttled
        QVERIFY(host->Start());
        // stdout a pipe of the test's own, so that the test can close its reading end.
        int out[2];
        QVERIFY(::pipe2(out, O_CLOEXEC) == 0);
        QProcess p;
        p.setChildProcessModifier([w = out[1]] { ::dup2(w, STDOUT_FILENO); });
        p.start(QString::fromLocal8Bit(qgetenv("QH_BUILD_DIR")) + QStringLiteral("/cli/qhtool"),
                {QStringLiteral("update"), path, QStringLiteral("--port"), host->DevicePath()});
        ::close(out[1]);
        ::fcntl(out[0], F_SETFL, O_NONBLOCK);
        QByteArray said;
        QDeadlineTimer limit(30000);
        while (!said.contains("Daten.") && !limit.hasExpired() && p.state() != QProcess::NotRunning) {
            char buf[512];
            const auto n = ::read(out[0], buf, sizeof buf);
            if (n > 0)
                said.append(buf, n);
            else
                QTest::qWait(20);
        }
        QVERIFY2(said.contains("Daten."), said.constData());
        QTest::qWait(300);
        if (signal != 0) ::kill(pid_t(p.processId()), signal);
        ::close(out[0]);
        QVERIFY(p.waitForFinished(10000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit, err.constData());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(signal != 0 ? "interrupted" : "Ausgabe"), err.constData());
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
};

QTEST_GUILESS_MAIN(QhtoolStopTest)
#include "test_qhtool_stop.moc"
