#include "tests/common/BootRig.h"
#include "tests/common/ShardedMain.h"

#include "link/BytePort.h"
#include "link/Protocol.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <map>

using namespace qh;
using qh::test::BootRig;

namespace {

const QString Header = QStringLiteral("Flashprogramm - Update");

bool Update(BootloaderSession& session, bool verify = true) {
    return RunFirmwareUpdate(
        session, [] { return true; }, verify);
}

QByteArray Letters(std::initializer_list<uint8_t> letters) {
    return QByteArray(reinterpret_cast<const char*>(letters.begin()), qsizetype(letters.size()));
}

QStringList ConnectTexts(const QString& controller, int block) {
    return {QStringLiteral("\r\nVerbinde (ggf. Resetten)."), QStringLiteral("OK"),
            QStringLiteral("\n\rController: ") + controller, QStringLiteral("\n\rBootloader V0.2"),
            QStringLiteral("\n\rSende-Buffer: %1 Bytes").arg(block)};
}

// A bootloader behind a scripted port, on the virtual clock, without a pseudo-terminal:
// it answers each command the dialogue sends after replyMs, in one piece or a byte
// each millisecond, and reads blocks back from what it was sent.
class ScriptedPort : public BytePort {
public:
    explicit ScriptedPort(VirtualClock& c) : clock(c) {
        clock.onAdvance = [this](qint64 now) { Deliver(now); };
    }
    ~ScriptedPort() override { clock.onAdvance = {}; }

    QString Name() const override { return QStringLiteral("/dev/scripted"); }
    bool IsOpen() const override { return true; }
    bool TakeLine(QString*) override { return true; }
    void Collect(bool on) override { collecting = on; }
    bool WriteBytes(std::span<const uint8_t> bytes) override {
        const QByteArray b(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        written += b;
        if (firstWakeAtMs < 0 && b.startsWith(char(boot::WakeEscape))) firstWakeAtMs = clock.now;
        if (collecting) Read(b);
        return true;
    }
    bool WaitForBytes(uint32_t count, int limitMs, Clock& c) override {
        return c.WaitUntil([&] { return collected.size() >= qsizetype(count); }, limitMs);
    }
    std::span<const uint8_t> Collected() const override {
        return {reinterpret_cast<const uint8_t*>(collected.constData()), size_t(collected.size())};
    }
    void ClearCollected() override { collected.clear(); }
    void PurgeInput() override {}
    void PurgeOutput() override {}

    std::map<uint8_t, QByteArray> replies{
        {boot::WakeCall, QByteArray(boot::Signature.data(), qsizetype(boot::Signature.size()))},
        {boot::DeviceCodes, QByteArray("\x74\0", 2)},
        {boot::SoftwareVersion, "02"},
        {boot::BlockSupport, QByteArray("Y\0\4", 3)},
        {boot::SelectDevice, Ack()},
        {boot::ChipErase, Ack()},
        {boot::SetAddress, Ack()},
        {boot::BlockLoad, Ack()},
        {boot::Exit, Ack()},
    };
    int replyMs = 1;
    bool piecewise = false;
    int chatterEveryMs = 0; // a board that never stops talking
    QByteArray written;
    qint64 firstWakeAtMs = -1;

private:
    static QByteArray Ack() { return QByteArray(1, char(boot::Ack)); }

    void Read(const QByteArray& bytes) {
        input += bytes;
        for (;;) {
            if (input.isEmpty()) return;
            const uint8_t command = uint8_t(input[0]);
            qsizetype n = 1;
            if (command == boot::SelectDevice) n = 2;
            if (command == boot::SetAddress) n = 3;
            if (command == boot::AnnounceSize || command == boot::BlockRead || command == boot::BlockLoad)
                n = 4;
            if (command == boot::BlockLoad && input.size() >= 4)
                n += uint8_t(input[1]) << 8 | uint8_t(input[2]);
            if (input.size() < n) return;
            const QByteArray c = input.left(n);
            input.remove(0, n);
            QByteArray reply = replies[command];
            if (command == boot::SetAddress) readAt = 0;
            if (command == boot::BlockLoad) flash += c.mid(4);
            if (command == boot::BlockRead) {
                const qsizetype size = uint8_t(c[1]) << 8 | uint8_t(c[2]);
                reply = flash.mid(readAt, size);
                readAt += size;
            }
            for (qsizetype i = 0; i < reply.size(); ++i)
                pending.push_back({clock.now + replyMs + (piecewise ? i : 0), reply[i]});
        }
    }

    void Deliver(qint64 now) {
        if (chatterEveryMs > 0 && now % chatterEveryMs == 0) pending.push_back({now, 'x'});
        while (!pending.empty() && pending.front().first <= now) {
            if (collecting) collected += pending.front().second;
            pending.erase(pending.begin());
        }
    }

    VirtualClock& clock;
    bool collecting = false;
    QByteArray input, collected, flash;
    qsizetype readAt = 0;
    std::vector<std::pair<qint64, char>> pending;
};

struct ScriptedRig : test::ConsoleChecks {
    VirtualClock clock;
    ScriptedPort port{clock};
    std::unique_ptr<FirmwareImage> image = std::make_unique<FirmwareImage>();
    BootloaderSession session{port, console, &clock, *image, {}};
};

// Real time while the simulated board answers; once the fault under test has struck
// (no more bytes can come), a wait for them ends at its limit at once, so that a
// time-out costs no seconds and still counts its dots and steps as on a board.
class FaultClock : public Clock {
public:
    std::function<bool()> struck;

    qint64 NowMs() override { return real.NowMs() + skippedMs; }
    void WaitMs(int ms) override { real.WaitMs(ms); }
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs) override {
        const qint64 deadline = NowMs() + qMax(0, timeoutMs);
        while (!done()) {
            const qint64 left = deadline - NowMs();
            if (left <= 0) return false;
            if (struck && struck()) {
                skippedMs += left;
                return done();
            }
            real.WaitUntil(done, int(qMin<qint64>(left, LookMs)));
        }
        return true;
    }

private:
    static constexpr int LookMs = 10; // how often the wait asks whether the fault struck
    RealClock real;
    qint64 skippedMs = 0;
};

QByteArray Wire(std::initializer_list<uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.begin()), qsizetype(bytes.size()));
}

} // namespace

Q_DECLARE_METATYPE(qh::sim::BootModel)
Q_DECLARE_METATYPE(qh::boot::Controller)
Q_DECLARE_METATYPE(std::function<void(qh::sim::BootConfig&)>)

class BootloaderTest : public QObject {
    Q_OBJECT
private slots:
    // Every controller model: the board's flash then equals the file, the last block
    // padded with erased bytes, and the whole dialogue appears in order.
    void fullUpdate_data() {
        QTest::addColumn<sim::BootModel>("model");
        QTest::addColumn<uint32_t>("size");
        QTest::addColumn<bool>("throttle");
        // At the line rate with the real flash timing: the MEGA644's erase (about
        // 1.1 s) outlasts the nominal one-second acknowledge limit.
        QTest::newRow("MEGA644 at 57600 baud") << sim::BootModel::Mega644 << 3000u << true;
        QTest::newRow("MEGA644 whole blocks") << sim::BootModel::Mega644 << 2048u << false;
        QTest::newRow("MEGA32") << sim::BootModel::Mega32 << 1000u << false;
        QTest::newRow("MEGA8 fills its flash") << sim::BootModel::Mega8 << 6144u << false;
        QTest::newRow("STR91x") << sim::BootModel::Str91x << 70000u << false;
    }
    void fullUpdate() {
        QFETCH(sim::BootModel, model);
        QFETCH(uint32_t, size);
        QFETCH(bool, throttle);
        BootRig rig([&](sim::BootConfig& c) { c.model = model; }, throttle);
        QVERIFY(rig.opened);
        const QByteArray data = rig.Fill(size);
        const sim::BootModelInfo& m = sim::ModelInfo(model);

        QVERIFY2(Update(rig.session), qPrintable(rig.console.Text()));

        QString missing;
        QStringList texts{Header, QStringLiteral("\n\r============================"),
                          QStringLiteral("\n\rProgrammgröße: %1 Bytes").arg(size)};
        texts << ConnectTexts(QString::fromLatin1(m.name), int(m.blockSize));
        texts << QStringLiteral("\n\rLösche Flash...") << QStringLiteral("OK")
              << QStringLiteral("\n\rÜbertrage Daten.") << QStringLiteral("OK")
              << QStringLiteral("\n\rVergleiche Daten") << QStringLiteral("OK")
              << QStringLiteral("\n\rReset...");
        QVERIFY2(rig.InOrder(texts, &missing), qPrintable(missing + " in " + rig.console.Text()));
        QCOMPARE(rig.Count(Header, Role::Error), 1);
        QCOMPARE(rig.Count(QStringLiteral("OK"), Role::Ok), 4);
        QVERIFY(!rig.console.Text().contains(QStringLiteral("FEHLER")));

        const QByteArray flash = rig.Flash();
        QCOMPARE(flash.left(int(size)), data);
        const uint32_t end = (size + m.blockSize - 1) / m.blockSize * m.blockSize;
        QCOMPARE(flash.mid(int(size), int(end - size)), QByteArray(int(end - size), char(0xFF)));

        const QByteArray commands = rig.Commands();
        const int blocks = int(end / m.blockSize);
        QCOMPARE(commands.count(char(boot::BlockLoad)), blocks);
        QCOMPARE(commands.count(char(boot::BlockRead)), blocks);
        if (model == sim::BootModel::Str91x) {
            // The size announcement precedes the erase.
            QVERIFY(commands.contains(Letters({boot::BlockSupport, boot::AnnounceSize, boot::ChipErase})));
            QCOMPARE(rig.Board<quint32>([](sim::SimBoard& b) { return sim::BootMemoryOf(b).announcedSize; }),
                     size);
        } else {
            QVERIFY(commands.contains(Letters({boot::BlockSupport, boot::ChipErase})));
        }
        rig.CheckLeft();
    }

    void noVerifySendsNoRead() {
        BootRig rig;
        const QByteArray data = rig.Fill(1000);
        QVERIFY(Update(rig.session, false));
        QVERIFY(!rig.Commands().contains(char(boot::BlockRead)));
        QVERIFY(!rig.console.Text().contains(QStringLiteral("Vergleiche")));
        QVERIFY(rig.InOrder(
            {QStringLiteral("\n\rÜbertrage Daten."), QStringLiteral("OK"), QStringLiteral("\n\rReset...")}));
        QCOMPARE(rig.Flash().left(1000), data);
        rig.CheckLeft();
    }

    void eepromReinit() {
        BootRig rig;
        QVERIFY(RunEepromReinit(rig.session));
        QVERIFY(rig.InOrder(
            {QStringLiteral("EEPROM neu initalisieren:"), QStringLiteral("\r\nVerbinde (ggf. Resetten)."),
             QStringLiteral("\n\rEEPROM init. vorbereiten..."), QStringLiteral("\n\rReset...")}));
        QCOMPARE(rig.Count(QStringLiteral("EEPROM neu initalisieren:"), Role::Error), 1);
        const QByteArray eeprom = rig.Eeprom();
        QCOMPARE(eeprom.left(4), QByteArray(4, char(0xFF)));
        QCOMPARE(eeprom.at(4), char(0x2A)); // only four bytes
        const QByteArray commands = rig.Commands();
        QVERIFY(!commands.contains(char(boot::SetAddress)) && !commands.contains(char(boot::ChipErase)));
        QVERIFY(rig.session.eepromAcknowledged);
        rig.CheckLeft();
    }

    // Connect refuses: the Reset line and the exit follow, the flash is never erased.
    void connectRefused_data() {
        QTest::addColumn<std::function<void(sim::BootConfig&)>>("configure");
        QTest::addColumn<QStringList>("texts");
        using F = std::function<void(sim::BootConfig&)>;
        QTest::newRow("unknown device code")
            << F([](sim::BootConfig& c) { c.deviceCode = 0x55; })
            << QStringList{QStringLiteral("OK"), QStringLiteral("\n\rController: 55 unbekannt - ABBRUCH")};
        QTest::newRow("no block support")
            << F([](sim::BootConfig& c) { c.blockSupport = false; })
            << QStringList{QStringLiteral("\n\rBootloader V0.2"),
                           QStringLiteral("\n\rTransmit-Buffer: nicht unterstützt - ABBRUCH")};
        QTest::newRow("block size 0")
            << F([](sim::BootConfig& c) { c.blockSize = 0; })
            << QStringList{
                   QStringLiteral("\n\rSende-Buffer: 0 Bytes"),
                   QStringLiteral("\n\rSende-Buffer: 0 Bytes nicht verwendbar (1 bis 2000) - ABBRUCH")};
        QTest::newRow("block size above RxBuf")
            << F([](sim::BootConfig& c) { c.blockSize = 2001; })
            << QStringList{
                   QStringLiteral("\n\rSende-Buffer: 2001 Bytes nicht verwendbar (1 bis 2000) - ABBRUCH")};
    }
    void connectRefused() {
        QFETCH(std::function<void(sim::BootConfig&)>, configure);
        QFETCH(QStringList, texts);
        BootRig rig(configure);
        rig.Fill(1000);
        QVERIFY(!Update(rig.session));
        QString missing;
        QVERIFY2(rig.InOrder(QStringList{QStringLiteral("\r\nVerbinde (ggf. Resetten).")} + texts +
                                 QStringList{QStringLiteral("\n\rReset...")},
                             &missing),
                 qPrintable(missing + " in " + rig.console.Text()));
        QVERIFY(!rig.console.Text().contains(QStringLiteral("Lösche")));
        const QByteArray commands = rig.Commands();
        QVERIFY(!commands.contains(char(boot::ChipErase)));
        QVERIFY(commands.endsWith(char(boot::Exit)));
        rig.CheckLeft();
    }

    void imageLargerThanController() {
        BootRig rig([](sim::BootConfig& c) { c.model = sim::BootModel::Mega8; });
        rig.Fill(9000);
        QVERIFY(!Update(rig.session));
        QVERIFY(rig.InOrder(
            {QStringLiteral("\n\rController: MEGA8"), QStringLiteral("\n\rLösche Flash..."),
             QStringLiteral("\n\rProgramm zu groß: 9000 Bytes, Flash des MEGA8: 8192 Bytes - ABBRUCH"),
             QStringLiteral("FEHLER"), QStringLiteral("\n\rReset...")}));
        QCOMPARE(rig.Count(QStringLiteral("FEHLER"), Role::Error), 1);
        QVERIFY(!rig.Commands().contains(char(boot::ChipErase)));
        rig.CheckLeft();
    }

    // A file without data is refused before anything reaches the board.
    void emptyImageTouchesNothing() {
        BootRig rig;
        rig.image->size = 0;
        QVERIFY(!Update(rig.session));
        QVERIFY(rig.console.Text().endsWith(
            QStringLiteral("\n\rDie Datei enthält keine Programmdaten - ABBRUCH")));
        QCOMPARE(rig.Frames(), quint64(0));
        QVERIFY(rig.buttons.empty());
        QVERIFY(!rig.InBootloader());
    }

    // A data byte corrupted on its way into the flash: the read-back names it.
    void readBackMismatch() {
        // Bytes from the tool after the bootloader started: the wake-up pair 2, then
        // DeviceCodes 1, SelectDevice 2, SoftwareVersion 1, BlockSupport 1, ChipErase 1,
        // SetAddress 3 and the first block's header 4.
        const qint64 fifthDataByte = 2 + 1 + 2 + 1 + 1 + 1 + 3 + 4 + 4;
        BootRig rig([&](sim::BootConfig& c) { c.faults.corruptToBoard = fifthDataByte; });
        const QByteArray data = rig.Fill(600);
        QVERIFY(!Update(rig.session));
        const uint8_t expected = uint8_t(data[4]);
        const QString pos = QString::asprintf(" Pos 4: %02X != %02X", expected, expected ^ 0x01);
        QVERIFY2(rig.InOrder({QStringLiteral("\n\rVergleiche Daten"), pos, QStringLiteral("FEHLER"),
                              QStringLiteral("\n\rReset...")}),
                 qPrintable(rig.console.Text()));
        QCOMPARE(rig.Count(pos, Role::Progress), 1);
        QCOMPARE(rig.Count(QStringLiteral("OK"), Role::Ok), 3); // connect, erase, write: not the verify
        rig.CheckLeft();
    }

    // Read back: too few bytes is a time-out, never a match.
    void readBackIncomplete() {
        FaultClock clock;
        BootRig rig({}, false, &clock);
        rig.Fill(300);
        QVERIFY(rig.session.Connect());
        QVERIFY(rig.session.EraseFlash());
        QVERIFY(rig.session.WriteFlash(300));
        rig.Board<int>([](sim::SimBoard& b) {
            sim::BootSettings(b).faults.dropFromBoard = 20; // inside the first read-back block
            return 0;
        });
        // Struck once the first block's bytes but the dropped one are in.
        clock.struck = [&] {
            return rig.Commands().contains(char(boot::BlockRead)) &&
                   rig.link.Collected().size() + 1 >= qMin<size_t>(300, rig.session.blockSize);
        };
        QVERIFY(!rig.session.VerifyFlash(300));
        QVERIFY(rig.console.Text().endsWith(QStringLiteral("TIMEOUT")));
        rig.session.Leave();
        QVERIFY(!rig.InBootloader());
    }

    void missingAcknowledge() {
        FaultClock clock;
        BootRig rig(
            [](sim::BootConfig& c) {
                c.faults.withholdAckFor = char(boot::BlockLoad);
                c.faults.withholdAckNth = 2;
            },
            false, &clock);
        clock.struck = [&] { return rig.Commands().count(char(boot::BlockLoad)) >= 2; };
        rig.Fill(1000);
        QVERIFY(!Update(rig.session));
        QVERIFY(rig.InOrder({QStringLiteral("\n\rÜbertrage Daten."), QStringLiteral("FEHLER"),
                             QStringLiteral("\n\rReset...")}));
        const QByteArray commands = rig.Commands();
        QCOMPARE(commands.count(char(boot::BlockLoad)), 2); // nothing after the unanswered block
        QVERIFY(!commands.contains(char(boot::BlockRead)));
        rig.CheckLeft();
    }

    // An erase that takes two seconds, twice the nominal acknowledge limit, is
    // waited for; the wait shows a dot every half second.
    void slowEraseWithinLimit() {
        BootRig rig([](sim::BootConfig& c) {
            c.faults.stallFor = char(boot::ChipErase);
            c.faults.stallMs = 2000;
        });
        rig.Fill(500);
        QVERIFY(Update(rig.session));
        const QRegularExpression dots(QStringLiteral("\n\rLösche Flash\\.\\.\\.(\\.+)OK"));
        const QRegularExpressionMatch m = dots.match(rig.console.Text());
        QVERIFY2(m.hasMatch(), qPrintable(rig.console.Text()));
        QVERIFY(m.captured(1).size() >= 3);
        rig.CheckLeft();
    }

    // The board disappears in the middle of the write: the port closes, every
    // following step fails at once, and the session still ends cleanly. "FEHLER"
    // goes only to an open port; the lost port has its own line (not the session's).
    void boardVanishesMidWrite() {
        BootRig rig([](sim::BootConfig& c) { c.faults.vanishAfter = 11 + 2 * 260 + 100; });
        rig.Fill(3000);
        QVERIFY(!Update(rig.session));
        QVERIFY(rig.InOrder({QStringLiteral("\n\rÜbertrage Daten."), QStringLiteral("\n\rReset...")}));
        QCOMPARE(rig.Count(QStringLiteral("OK"), Role::Ok), 2); // connect, erase: not the write
        QVERIFY(!rig.link.IsOpen());
        QVERIFY(rig.link.TerminalAttached() && rig.link.CollectorAttached());
        QCOMPARE(rig.buttons.back(), true);
    }

    // A board that never answers, in virtual time: 51 passes, six dots, TIMEOUT.
    void noBootloaderAnswers() {
        VirtualClock clock;
        BootRig rig([](sim::BootConfig& c) { c.answers = false; }, false, &clock);
        QVERIFY(!rig.session.Connect());
        rig.session.Leave();
        const QString text = rig.console.Text();
        QVERIFY(text.startsWith(QStringLiteral("\r\nVerbinde (ggf. Resetten).")));
        QVERIFY(text.contains(QStringLiteral("......\n\rTIMEOUT!")));
        QCOMPARE(rig.Count(QStringLiteral("."), Role::Progress), 6);
        QVERIFY(clock.now >= 51 * 100);
        QCOMPARE(rig.buttons.back(), true);
    }

    // The signature compares as a zero-terminated string: a zero byte after it
    // ends the reply, any other byte makes it another reply.
    void signatureComparedAsString_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("alone") << QByteArray() << true;
        QTest::newRow("zero byte") << QByteArray(1, '\0') << true;
        QTest::newRow("zero byte and more") << QByteArray("\0xy", 3) << true;
        QTest::newRow("line end") << QByteArray("\r") << false;
    }
    void signatureComparedAsString() {
        QFETCH(QByteArray, tail);
        QFETCH(bool, accepted);
        BootRig rig([&](sim::BootConfig& c) { c.signatureTail = tail; });
        QCOMPARE(rig.session.Connect(), accepted);
        rig.session.Leave();
        QCOMPARE(rig.console.Text().contains(QStringLiteral("\n\rTIMEOUT!")), !accepted);
    }

    // A full acknowledge time-out shows a dot for every hundred steps up to and
    // including the limit: 6 for the stretched 200 steps, 30 for the STR91x's 1000.
    void acknowledgeTimeOutDots_data() {
        QTest::addColumn<boot::Controller>("controller");
        QTest::addColumn<int>("dots");
        QTest::newRow("MEGA644") << boot::Controller::Mega644 << 6;
        QTest::newRow("STR91x") << boot::Controller::Str91x << 30;
    }
    void acknowledgeTimeOutDots() {
        QFETCH(boot::Controller, controller);
        QFETCH(int, dots);
        VirtualClock clock;
        BootRig rig([](sim::BootConfig& c) { c.answers = false; }, false, &clock);
        rig.session.controller = controller;
        QVERIFY(!rig.session.WaitAck());
        QCOMPARE(rig.Count(QStringLiteral("."), Role::Progress), dots);
    }

    // The whole dialogue on the wire, byte for byte, against a scripted port: the
    // replies whole, and a byte at a time (a wait for n bytes must not end at the first).
    void scriptedUpdateOnTheWire_data() {
        QTest::addColumn<bool>("piecewise");
        QTest::newRow("replies whole") << false;
        QTest::newRow("replies byte by byte") << true;
    }
    void scriptedUpdateOnTheWire() {
        QFETCH(bool, piecewise);
        ScriptedRig rig;
        rig.port.piecewise = piecewise;
        const uint8_t data[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        std::copy(std::begin(data), std::end(data), rig.image->flash.begin());
        rig.image->size = sizeof data;
        QVERIFY2(Update(rig.session), qPrintable(rig.console.Text()));
        QVERIFY(rig.InOrder(ConnectTexts(QStringLiteral("MEGA644"), 4)));
        QCOMPARE(rig.Count(QStringLiteral("OK"), Role::Ok), 4);

        // The firmware's reset frame, then the bootloader's dialogue.
        const QByteArray& wire = rig.port.written;
        QVERIFY(wire.startsWith(QByteArray("#a") + proto::ResetToBootloader));
        using namespace boot;
        const QByteArray expected = Wire({WakeEscape, WakeCall, DeviceCodes, SelectDevice, 0x74,
                                          SoftwareVersion, BlockSupport, ChipErase, SetAddress, 0, 0,
                                          // two blocks of four, the last one padded with erased flash
                                          BlockLoad, 0, 4, FlashMemory, 0x11, 0x22, 0x33, 0x44, BlockLoad, 0,
                                          4, FlashMemory, 0x55, 0x66, 0xFF, 0xFF, SetAddress, 0, 0, BlockRead,
                                          0, 4, FlashMemory, BlockRead, 0, 4, FlashMemory, Exit});
        QCOMPARE(wire.mid(wire.indexOf('\r') + 1), expected);
    }

    // An older bootloader answers the wake-up with its own signature: all 51 passes
    // (in virtual time), then the refusal; the exit command still goes out.
    void scriptedOldBootloader() {
        ScriptedRig rig;
        rig.port.replies[boot::WakeCall] =
            QByteArray(boot::OldSignature.data(), qsizetype(boot::OldSignature.size()));
        rig.image->size = 1000;
        QVERIFY(!Update(rig.session));
        QString missing;
        QVERIFY2(rig.InOrder({QStringLiteral("\r\nVerbinde (ggf. Resetten)."),
                              QStringLiteral("\n\rERROR: Inkomp. Bootloader - ABBRUCH"),
                              QStringLiteral("\n\rTIMEOUT!"), QStringLiteral("\n\rReset...")},
                             &missing),
                 qPrintable(missing + " in " + rig.console.Text()));
        const QByteArray& wire = rig.port.written;
        QCOMPARE(wire.count(Wire({boot::WakeEscape, boot::WakeCall})), boot::WakePasses);
        QVERIFY(!wire.contains(char(boot::DeviceCodes)));
        QVERIFY(wire.endsWith(char(boot::Exit)));
        QVERIFY(rig.clock.now >= boot::WakePasses * (boot::WakeGapMs + boot::WakeRestMs));
    }

    // A board that never stops talking: the drain gives up at its limit and the
    // wake-up follows (the talk then spoils every reply).
    void scriptedDrainEndsAtItsLimit() {
        ScriptedRig rig;
        rig.port.chatterEveryMs = 10;
        QVERIFY(!rig.session.Connect());
        rig.session.Leave();
        QVERIFY(rig.console.Text().contains(QStringLiteral("\n\rTIMEOUT!")));
        // reset: three settle waits; the drain starts after the second one
        const qint64 drainStart = 3 * boot::ResetSettleMs;
        QVERIFY(rig.port.firstWakeAtMs >= drainStart + boot::DrainLimitMs);
        QVERIFY(rig.port.firstWakeAtMs < drainStart + boot::DrainLimitMs + boot::DrainStepMs);
    }

    // The port cannot be opened: a clear line, no wake-up, the buttons come back.
    void portUnavailable() {
        BootRig rig;
        rig.link.Close();
        rig.link.SetPort(QStringLiteral("/dev/qh-no-such-port"));
        QVERIFY(!RunEepromReinit(rig.session));
        const QString line = rig.console.Text().section(QStringLiteral("\n\r"), 1, 1);
        QVERIFY2(
            line.startsWith(QStringLiteral("FEHLER: Schnittstelle /dev/qh-no-such-port nicht verfügbar. ")),
            qPrintable(line));
        // the open error's reason follows, without the path a second time
        QVERIFY2(!line.contains(QStringLiteral("/dev/qh-no-such-port: ")), qPrintable(line));
        QCOMPARE(rig.buttons.back(), true);
        QVERIFY(rig.console.Text().endsWith(QStringLiteral("\n\rReset...")));
    }
};

QH_SHARDED_TEST_MAIN(BootloaderTest, QCoreApplication)
#include "test_bootloader.moc"
