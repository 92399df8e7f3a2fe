// qhtool update / eeprom-reinit as a user runs them, against the simulated board.
#include "firmware/FirmwareFile.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"
#include "tests/common/ShardedMain.h"
#include "tests/common/TestSupport.h"
#include "tests/update/VersionServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

using namespace qh;

namespace {

// Runs qhtool as a child process against simulated boards and judges it from both sides: by exit
// code, printed text and JSON report, and by what the board's flash and EEPROM hold afterwards.
// The tests set up a board first, hand its device path to the tool with --port, and read the
// board's memory once the tool has ended. Most go through a helper that blocks until then and
// returns this struct, whose -1 stands for a run without a usable exit code. The interruption test
// drives its process itself, because it has to send a signal midway.
struct Run {
    int rc = -1;
    QString out;
};

// Blocks until the tool ends. After 60 seconds it is killed, and the second wait collects the dead
// process so that its output can still be read for the failure message.
Run Qhtool(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromLocal8Bit(qgetenv("QH_BUILD_DIR")) + QStringLiteral("/cli/qhtool"), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    // A killed or crashed child yields -1, which no test expects, so it can't pass for an ordinary
    // failure with exit code 1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

// Makes a board that runs without throttling or flash delays. The settings, the caller's included,
// are in place before Start, so the tool never meets a half-configured board. Returns null when
// the start fails, hence the QVERIFY after each call.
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

// Takes the copy inside Run, where the board may be accessed, and hands it out for comparison
// afterwards; flash selects between the program memory and the EEPROM.
QByteArray Memory(sim::SimHost& host, bool flash) {
    QByteArray m;
    host.Run([&](sim::SimBoard& b) { m = flash ? sim::BootMemoryOf(b).flash : sim::BootMemoryOf(b).eeprom; });
    return m;
}

} // namespace

class QhtoolUpdateTest : public QObject {
    Q_OBJECT
private slots:
    // --version: the entry fetched from the test's own server and flashed; a file of the
    // Motorix tab offered to the Steer-Board (its firmware answers the version request)
    // is refused before the reset, nothing written.
    void updateByVersionTitle() {
        VersionServer server;
        QVERIFY2(server.Start(), "the test's HTTP server did not start");
        QByteArray data;
        // Both files get the same bytes, so the differing outcomes below can't come from the image
        // data, only from the name or title it is offered under.
        const QByteArray hex = test::SmallFirmwareHex(&data);
        for (const char* name : {"SteerBoard_V0_90.hex", "Motorix_V0_40.hex"}) {
            QFile f(server.RootFile(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(hex);
        }
        {
            // The inner block closes the list, and so flushes it, before qhtool asks the server
            // for it.
            QFile list(server.RootFile(QStringLiteral("QH-Versions.txt")));
            QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
            list.write("###\nSteerBoard V0.90\n@BASE@/files/SteerBoard_V0_90.hex\n\n\nFirmware\n"
                       "###\nMotorix V0.40\n@BASE@/files/Motorix_V0_40.hex\n\n\nMotor firmware\n");
        }
        QTemporaryDir dir;
        const QString downloads = dir.filePath(QStringLiteral("dl"));
        const auto update = [&](const QString& title, const QString& port) {
            return Qhtool({QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                           QStringLiteral("update"), QStringLiteral("--version"), title,
                           QStringLiteral("--server"), server.Server(), QStringLiteral("--downloads"),
                           downloads, QStringLiteral("--port"), port, QStringLiteral("--no-backup"),
                           QStringLiteral("--report"), dir.filePath(QStringLiteral("report.json"))});
        };

        auto host = Board();
        QVERIFY(host);
        // Snapshot for the refused run: comparing the whole flash afterwards shows that not a
        // single byte changed.
        const QByteArray before = Memory(*host, true);
        Run r = update(QStringLiteral("Motorix V0.40"), host->DevicePath());
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.out.contains(QStringLiteral("Motorix_V0_40.hex an %1: die Datei ist für ein Motorix, hier "
                                               "antwortet ein Steer-Board mit Firmware V")
                                    .arg(host->DevicePath())),
                 qPrintable(r.out));
        // Starts at -1 so that the 0 compared below must really have been read from the board; 0
        // entries means that the bootloader was never reached.
        int entries = -1;
        host->Run([&](sim::SimBoard& b) { entries = sim::BootMemoryOf(b).entries; });
        QCOMPARE(entries, 0);
        QCOMPARE(Memory(*host, true), before);

        r = update(QStringLiteral("SteerBoard V0.90"), host->DevicePath());
        QVERIFY2(r.rc == 0, qPrintable(r.out));
        const QString file = QDir(downloads).filePath(QStringLiteral("SteerBoard_V0_90.hex"));
        QVERIFY(QFileInfo::exists(file));
        // Only the image's length is compared, as the flash behind it isn't part of the file.
        QCOMPARE(Memory(*host, true).left(data.size()), data);
        QFile f(dir.filePath(QStringLiteral("report.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject report = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(report[QStringLiteral("version")].toString(), QStringLiteral("SteerBoard V0.90"));
        QCOMPARE(report[QStringLiteral("file")].toString(), file);

        // Not in the list: nothing fetched, nothing flashed.
        QCOMPARE(update(QStringLiteral("SteerBoard V9.99"), host->DevicePath()).rc, 1);
    }

    void eepromReinit() {
        auto host = Board();
        QVERIFY(host);
        const Run r = Qhtool({QStringLiteral("eeprom-reinit"), QStringLiteral("--port"), host->DevicePath(),
                              QStringLiteral("--yes")});
        QVERIFY2(r.rc == 0, qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("EEPROM init. vorbereiten...")));
        // Four bytes of 0xFF replace the 0x2A that a board holds before the command, as the
        // refused run in the next test shows.
        QCOMPARE(Memory(*host, false).left(4), QByteArray(4, char(0xFF)));
    }

    // Every failed step shows in the exit code.
    void failuresExitOne() {
        // The tool prints the unknown code in hex, so 0x55 appears as 55 in the expected message.
        auto host = Board([](sim::BootConfig& c) { c.deviceCode = 0x55; });
        QVERIFY(host);
        Run r = Qhtool({QStringLiteral("eeprom-reinit"), QStringLiteral("--port"), host->DevicePath(),
                        QStringLiteral("--yes")});
        QCOMPARE(r.rc, 1);
        QVERIFY(r.out.contains(QStringLiteral("Controller: 55 unbekannt - ABBRUCH")));
        QCOMPARE(Memory(*host, false).left(4), QByteArray(4, char(0x2A)));

        // Declining counts as a failure too, and the missing connect message shows that the tool
        // gave up before it turned to the board.
        r = Qhtool({QStringLiteral("eeprom-reinit"), QStringLiteral("--port"), host->DevicePath(),
                    QStringLiteral("--no")});
        QCOMPARE(r.rc, 1);
        QVERIFY(!r.out.contains(QStringLiteral("Verbinde")));

        // The expected message is about the bootloader and not about an unreadable file: the Boot
        // folder in the path is enough for the refusal.
        r = Qhtool({QStringLiteral("update"), QStringLiteral("/nowhere/Boot/fw.hex"),
                    QStringLiteral("--port"), host->DevicePath()});
        QCOMPARE(r.rc, 1);
        QVERIFY(
            r.out.contains(QStringLiteral("Ein Bootloader muss mit einem ISP-Programm übertragen werden!")));

        // Without a port this is a usage error, so the code is 2 and not the 1 of the failed runs
        // above.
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
        // Reads the simulated flash directly, so the result doesn't rest on the tool's own
        // verification alone.
        QCOMPARE(Memory(*host, true).left(data.size()), data);
    }

    // Four boards at once, one of which withholds a block's acknowledgement: it fails alone,
    // the others are flashed and verified, and the report names exactly it.
    void severalBoardsFailAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.hex"));
        QByteArray data;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(test::SmallFirmwareHex(&data));
        }
        std::vector<std::unique_ptr<sim::SimHost>> hosts;
        QStringList args{QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                         QStringLiteral("update"), path};
        for (int i = 0; i < 4; ++i) {
            // Captures i by value; only the third board, index 2, gets the fault, and the checks
            // below expect the failure at that same index.
            hosts.push_back(Board([i](sim::BootConfig& c) {
                if (i == 2) c.faults.withholdAckFor = 'B';
            }));
            QVERIFY(hosts.back());
            args << QStringLiteral("--port") << hosts.back()->DevicePath();
        }
        const QString report = dir.filePath(QStringLiteral("report.json"));
        const Run r = Qhtool(args + QStringList{QStringLiteral("--report"), report});
        // One failed board out of four is enough for exit code 1.
        QVERIFY2(r.rc == 1, qPrintable(r.out));
        // Not a terminal: each board's lines carry its port.
        QVERIFY2(r.out.contains(hosts[0]->DevicePath() + QStringLiteral(": Vergleiche Daten")),
                 qPrintable(r.out));

        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(doc[QStringLiteral("command")].toString(), QStringLiteral("update"));
        QCOMPARE(doc[QStringLiteral("file")].toString(), path);
        const QJsonArray boards = doc[QStringLiteral("boards")].toArray();
        QCOMPARE(boards.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QJsonObject b = boards[i].toObject();
            // The report lists the boards in the order of the --port arguments, which lets one
            // index serve both lists.
            QCOMPARE(b[QStringLiteral("port")].toString(), hosts[size_t(i)]->DevicePath());
            QCOMPARE(b[QStringLiteral("ok")].toBool(), i != 2);
            // True for the failed board as well: finished says that the run came to its end, ok
            // says how. An interrupted run reports false for both.
            QCOMPARE(b[QStringLiteral("finished")].toBool(), true);
            // Compares two truth values, so board 2 must differ from the image while the others
            // must match it.
            QCOMPARE(Memory(*hosts[size_t(i)], true).left(data.size()) == data, i != 2);
            if (i == 2) continue;
            // The firmware answered the backup and again after the update.
            QVERIFY(!b[QStringLiteral("backup")].toString().isEmpty());
            QCOMPARE(b[QStringLiteral("version_after")].toString(), QStringLiteral("V1.05"));
        }
    }

    // Ctrl-C while the blocks go out: every board still gets its exit command and runs
    // its firmware again; the run reports failure, and a report marks the boards unfinished.
    void interruptedUpdateLeavesTheBootloader_data() {
        QTest::addColumn<int>("boards");
        QTest::addColumn<QByteArray>("transferring");
        QTest::newRow("one board") << 1 << QByteArray("Daten.");
        // Several boards print whole lines, so the marker to wait for differs from the one a
        // single board shows; it has to turn up once per board.
        QTest::newRow("two boards") << 2 << QByteArray("Übertragen 0 /");
    }
    void interruptedUpdateLeavesTheBootloader() {
        QFETCH(int, boards);
        QFETCH(QByteArray, transferring);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.hex"));
        {
            QByteArray hex;
            // Builds 48 KiB as 3072 Intel HEX records of 16 bytes, enough for a throttled transfer
            // to be still going when the signal arrives.
            for (int at = 0; at < 48 * 1024; at += 16) {
                // Packs length, address and record type 00 into four bytes: at = 0x120 gives
                // 0x10012000, that is 10 01 20 00.
                QByteArray rec = QByteArray::fromHex(
                    QByteArray::number(0x10000000 | (at << 8), 16).rightJustified(8, '0'));
                // Each record is filled with its own number modulo 256, so neighbouring blocks
                // differ.
                rec.append(QByteArray(16, char(at / 16)));
                uint8_t sum = 0;
                for (char c : rec)
                    sum = uint8_t(sum + uint8_t(c));
                // The checksum brings the sum of all bytes to 0 modulo 256: the first record adds
                // up to 0x10 and so ends in F0.
                rec.append(char(uint8_t(-sum)));
                hex += ":" + rec.toHex().toUpper() + "\r\n";
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(hex + ":00000001FF\r\n");
        }
        const QString report = dir.filePath(QStringLiteral("report.json"));
        // No backup: under load a late set reply would end the run before the bootloader.
        QStringList args{QStringLiteral("update"), path, QStringLiteral("--no-backup"),
                         QStringLiteral("--report"), report};
        std::vector<std::unique_ptr<sim::SimHost>> hosts;
        for (int i = 0; i < boards; ++i) {
            hosts.push_back(std::make_unique<sim::SimHost>(sim::SimOptions{})); // throttled: seconds
            QVERIFY(hosts.back()->Start());
            args << QStringLiteral("--port") << hosts.back()->DevicePath();
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString::fromLocal8Bit(qgetenv("QH_BUILD_DIR")) + QStringLiteral("/cli/qhtool"), args);
        QByteArray out;
        // Ends early when the tool exits or stays silent for 30 seconds; the check after the loop
        // then fails and shows the output so far.
        while (out.count(transferring) < boards && p.waitForReadyRead(30000))
            out += p.readAll();
        QVERIFY2(out.count(transferring) == boards, out.constData());
        // Lets some blocks go out first, so that the signal lands inside the transfer and not at
        // its start.
        QTest::qWait(300);
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(5000));
        out += p.readAll();
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains("interrupted"), out.constData());
        for (const auto& host : hosts) {
            // Starting from Bootloader means that Firmware must actually be seen. The loop polls
            // up to 50 times at 50 ms, about 2.5 seconds, because the board may restart only after
            // the tool has ended.
            sim::SimBoard::Mode mode = sim::SimBoard::Mode::Bootloader;
            for (int i = 0; i < 50 && mode != sim::SimBoard::Mode::Firmware; ++i) {
                QTest::qWait(50);
                host->Run([&](sim::SimBoard& b) { mode = b.CurrentMode(); });
            }
            QVERIFY(mode == sim::SimBoard::Mode::Firmware);
        }
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray list =
            QJsonDocument::fromJson(f.readAll()).object()[QStringLiteral("boards")].toArray();
        // Interrupted boards must still be listed; without this check an empty list would pass the
        // loop below.
        QCOMPARE(list.size(), boards);
        for (const QJsonValue& b : list) {
            QCOMPARE(b.toObject()[QStringLiteral("finished")].toBool(), false);
            QCOMPARE(b.toObject()[QStringLiteral("ok")].toBool(), false);
        }
    }
};

QH_SHARDED_TEST_MAIN(QhtoolUpdateTest, QCoreApplication)
#include "test_qhtool_update.moc"
