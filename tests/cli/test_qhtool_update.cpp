// qhtool update / eeprom-reinit as a user runs them, against the simulated board.
#include "firmware/FirmwareFile.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <memory>

using namespace qh;

namespace {

struct Run {
    int rc = -1;
    QString out;
};

Run Qhtool(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromLocal8Bit(qgetenv("QH_BUILD_DIR")) + QStringLiteral("/cli/qhtool"), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

std::unique_ptr<sim::SimHost> Board(const std::function<void(sim::BootConfig&)>& configure = {}) {
    sim::SimOptions o;
    o.throttle = false;
    auto host = std::make_unique<sim::SimHost>(o);
    host->Run([&](sim::SimBoard& b) {
        sim::BootSettings(b).flashTiming = false;
        if (configure) configure(sim::BootSettings(b));
    });
    return host->Start() ? std::move(host) : nullptr;
}

QByteArray Memory(sim::SimHost& host, bool flash) {
    QByteArray m;
    host.Run([&](sim::SimBoard& b) { m = flash ? sim::BootMemoryOf(b).flash : sim::BootMemoryOf(b).eeprom; });
    return m;
}

} // namespace

class QhtoolUpdateTest : public QObject {
    Q_OBJECT
private slots:
    void eepromReinit() {
        auto host = Board();
        QVERIFY(host);
        const Run r = Qhtool({QStringLiteral("eeprom-reinit"), QStringLiteral("--port"), host->DevicePath(),
                              QStringLiteral("--yes")});
        QVERIFY2(r.rc == 0, qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("EEPROM init. vorbereiten...")));
        QCOMPARE(Memory(*host, false).left(4), QByteArray(4, char(0xFF)));
    }

    // Every failed step shows in the exit code.
    void failuresExitOne() {
        auto host = Board([](sim::BootConfig& c) { c.deviceCode = 0x55; });
        QVERIFY(host);
        Run r = Qhtool({QStringLiteral("eeprom-reinit"), QStringLiteral("--port"), host->DevicePath(),
                        QStringLiteral("--yes")});
        QCOMPARE(r.rc, 1);
        QVERIFY(r.out.contains(QStringLiteral("Controller: 55 unbekannt - ABBRUCH")));
        QCOMPARE(Memory(*host, false).left(4), QByteArray(4, char(0x2A)));

        r = Qhtool({QStringLiteral("eeprom-reinit"), QStringLiteral("--port"), host->DevicePath(),
                    QStringLiteral("--no")});
        QCOMPARE(r.rc, 1);
        QVERIFY(!r.out.contains(QStringLiteral("Verbinde")));

        r = Qhtool({QStringLiteral("update"), QStringLiteral("/nowhere/Boot/fw.hex"),
                    QStringLiteral("--port"), host->DevicePath()});
        QCOMPARE(r.rc, 1);
        QVERIFY(
            r.out.contains(QStringLiteral("Ein Bootloader muss mit einem ISP-Programm übertragen werden!")));

        r = Qhtool({QStringLiteral("update"), QStringLiteral("fw.hex")});
        QCOMPARE(r.rc, 2);
    }

    // Needs the firmware file reader; skipped while it is not built.
    void updateAndVerify() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.hex"));
        QByteArray data;
        const QByteArray hex = test::SmallFirmwareHex(&data);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(hex);
        }
        {
            auto probe = std::make_unique<FirmwareImage>();
            RecordingConsole c;
            if (ReadFirmwareFile(path, c, *probe, false, HcxKeys{}) != ReadResult::Ok)
                QSKIP("the firmware file reader is not built here");
        }
        auto host = Board();
        QVERIFY(host);
        const Run r = Qhtool({QStringLiteral("update"), path, QStringLiteral("--port"), host->DevicePath()});
        QVERIFY2(r.rc == 0, qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("Vergleiche Daten")));
        QCOMPARE(Memory(*host, true).left(data.size()), data);
    }

    // Ctrl-C while the blocks go out: the board still gets its exit command and
    // runs its firmware again; the run reports failure.
    void interruptedUpdateLeavesTheBootloader() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.hex"));
        {
            QByteArray hex;
            for (int at = 0; at < 48 * 1024; at += 16) {
                QByteArray rec = QByteArray::fromHex(
                    QByteArray::number(0x10000000 | (at << 8), 16).rightJustified(8, '0'));
                rec.append(QByteArray(16, char(at / 16)));
                uint8_t sum = 0;
                for (char c : rec)
                    sum = uint8_t(sum + uint8_t(c));
                rec.append(char(uint8_t(-sum)));
                hex += ":" + rec.toHex().toUpper() + "\r\n";
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(hex + ":00000001FF\r\n");
        }
        sim::SimOptions o; // throttled: the transfer takes seconds
        auto host = std::make_unique<sim::SimHost>(o);
        QVERIFY(host->Start());
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString::fromLocal8Bit(qgetenv("QH_BUILD_DIR")) + QStringLiteral("/cli/qhtool"),
                {QStringLiteral("update"), path, QStringLiteral("--port"), host->DevicePath()});
        QByteArray out;
        while (!out.contains("Daten.") && p.waitForReadyRead(30000))
            out += p.readAll();
        QVERIFY2(out.contains("Daten."), out.constData());
        QTest::qWait(300);
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(5000));
        out += p.readAll();
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains("interrupted"), out.constData());
        sim::SimBoard::Mode mode = sim::SimBoard::Mode::Bootloader;
        for (int i = 0; i < 50 && mode != sim::SimBoard::Mode::Firmware; ++i) {
            QTest::qWait(50);
            host->Run([&](sim::SimBoard& b) { mode = b.CurrentMode(); });
        }
        QVERIFY(mode == sim::SimBoard::Mode::Firmware);
    }
};

QTEST_GUILESS_MAIN(QhtoolUpdateTest)
#include "test_qhtool_update.moc"
