#include "link/FrameCodec.h"
#include "link/PacketCollector.h"
#include "link/ReceiveDispatch.h"

#include "tests/common/TestSupport.h"

#include <QTest>
#include <array>

using namespace qh;

namespace {

using test::Frame;

// Records the calls of the dispatch, in order.
struct Recorder : DebugReceiver, ParamReceiver {
    QStringList calls;
    bool recording = false;
    bool Recording() const override { return recording; }
    void ScopeStep(const Payload&) override { calls << "ScopeStep"; }
    void ReceiveDebugData(const Payload& p) override { calls << QString("Debug:%1").arg(p.Int16(2)); }
    void ReceiveAnalogLabel(uint8_t i, const Payload& p) override {
        calls << QString("Label:%1:%2")
                     .arg(i)
                     .arg(QString::fromLatin1(reinterpret_cast<const char*>(p.data), 3));
    }
    void ReceiveDisplayLine(uint8_t l, const Payload&) override { calls << QString("Line:%1").arg(l); }
    void ReceiveSyncReply() override { calls << "Sync"; }
    void ReceiveVersion(const Payload& p) override { calls << QString("Version:%1").arg(p[2]); }
    void ReceiveRunState(const Payload& p) override { calls << QString("Run:%1").arg(p[0]); }
    void ResetNoDataTicks() override { calls << "Ticks0"; }
    void ShowRxChannels(const Payload& p) override { calls << QString("Rx:%1").arg(p.length); }
    void SetParamSet(int s) override { calls << QString("Set:%1").arg(s); }
    void ReceiveParamSet(const Payload&) override { calls << "Param"; }
    void ShowParamPages() override { calls << "Pages"; }
};

struct Path {
    Recorder rec;
    ReceiveDispatch dispatch;
    PacketCollector collector{[this](QByteArrayView p) { dispatch.DispatchPacket(p); }};
    Path() {
        dispatch.SetDebugReceiver(&rec);
        dispatch.SetParamReceiver(&rec);
    }
};

} // namespace

class ReceivePathTest : public QObject {
    Q_OBJECT
private slots:
    void dispatchTable_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QStringList>("calls");
        std::vector<uint8_t> d(66, 0);
        d[2] = 0xFF;
        d[3] = 0xFF;
        QTest::newRow("D not recording") << Frame('D', 0, d) << false << QStringList{"Debug:-1", "Ticks0"};
        QTest::newRow("D recording") << Frame('D', 0, d) << true
                                     << QStringList{"ScopeStep", "Debug:-1", "Ticks0"};
        // The label index travels in the address position: '5' is 0x61 + 0xD4.
        QTest::newRow("A index 5") << Frame('A', uint8_t('5' - 0x61), {'N', 'a', 'm'}) << false
                                   << QStringList{"Label:5:Nam"};
        QTest::newRow("line 2") << Frame('2', 0, {}) << false << QStringList{"Line:2", "Ticks0"};
        QTest::newRow("4 channels") << Frame('4', 0, std::vector<uint8_t>(18)) << false
                                    << QStringList{"Rx:18", "Ticks0"};
        QTest::newRow("G") << Frame('G', 0, {}) << false << QStringList{"Sync"};
        QTest::newRow("V") << Frame('V', 0, {1, 5, 7}) << false << QStringList{"Version:7"};
        QTest::newRow("L set 1") << Frame('L', 0, {}) << false << QStringList{"Set:1", "Param", "Pages"};
        QTest::newRow("P set 5") << Frame('P', 0, {}) << false << QStringList{"Set:5", "Param", "Pages"};
        QTest::newRow("Q ignored") << Frame('Q', 0, {}) << false << QStringList{};
        QTest::newRow("I") << Frame('I', 0, {9}) << false << QStringList{"Ticks0", "Run:9"};
        QTest::newRow("address c like a") << Frame('G', 2, {}) << false << QStringList{"Sync"};
        QByteArray bad = Frame('G', 0, {});
        bad[bad.size() - 2] = char(bad[bad.size() - 2] ^ 1);
        QTest::newRow("bad checksum") << bad << false << QStringList{};
    }
    void dispatchTable() {
        QFETCH(QByteArray, frame);
        QFETCH(bool, recording);
        QFETCH(QStringList, calls);
        Path path;
        path.rec.recording = recording;
        path.collector.Feed(frame);
        QCOMPARE(path.rec.calls, calls);
    }

    // The same stream in one piece and byte by byte gives the same calls:
    // garbage before frames, two frames back to back, plain text between them.
    void streamWholeAndByteByByte() {
        const QByteArray stream = QByteArray("boot text\r\n") + Frame('G', 0, {}) + Frame('V', 0, {1, 2, 7}) +
                                  "menu> " + Frame('2', 0, {}) + "\x1b[32mok\x1b[0m" + Frame('I', 0, {4});
        Path whole, single;
        whole.collector.Feed(stream);
        for (char c : stream)
            single.collector.Feed(QByteArrayView(&c, 1));
        const QStringList expected{"Sync", "Version:7", "Line:2", "Ticks0", "Ticks0", "Run:4"};
        QCOMPARE(whole.rec.calls, expected);
        QCOMPARE(single.rec.calls, expected);
    }

    void collectorBufferLimit() {
        Path path;
        // Characters without '#' accumulate and are dropped at 1024.
        path.collector.Feed(QByteArray(1023, 'x'));
        QCOMPARE(path.collector.Buffered(), 1023);
        path.collector.Feed("x");
        QCOMPARE(path.collector.Buffered(), 0);
        // An unterminated packet is dropped the same way; the next frame still arrives.
        path.collector.Feed("#" + QByteArray(1100, 'y'));
        QVERIFY(!path.collector.Started());
        path.collector.Feed(Frame('G', 0, {}));
        QCOMPARE(path.rec.calls, QStringList{"Sync"});
    }

    // A '#' inside an unterminated packet is no new start: that packet fails its checksum.
    void hashInsidePacket() {
        Path path;
        const QByteArray frame = Frame('G', 0, {});
        path.collector.Feed("#ab" + frame);
        QCOMPARE(path.rec.calls, QStringList{});
        path.collector.Feed(frame);
        QCOMPARE(path.rec.calls, QStringList{"Sync"});
    }

    // The collector knows how long a frame of each kind (address and command) was last
    // time, and so how much of the one being collected is still to come.
    void frameRemainder() {
        Path path;
        const QByteArray d = Frame('D', 0, std::vector<uint8_t>(66, 7)), v = Frame('V', 0, {1, 2, 7});
        path.collector.Feed(d.left(20));
        QCOMPARE(path.collector.FrameRemainder(), 0); // its kind not seen yet
        path.collector.Feed(d.mid(20) + v);
        QCOMPARE(path.collector.FrameRemainder(), 0); // nothing being collected
        path.collector.Feed("text " + d.left(2));
        QCOMPARE(path.collector.FrameRemainder(), 0); // the kind not known yet
        path.collector.Feed(d.mid(2, 18));
        QCOMPARE(path.collector.FrameRemainder(), d.size() - 20);
        path.collector.Feed(d.mid(20, d.size() - 21));
        QCOMPARE(path.collector.FrameRemainder(), 1);
        path.collector.Feed(QByteArray(5, '='));
        QCOMPARE(path.collector.FrameRemainder(), 0); // longer than last time
        path.collector.Feed("\r");
        // Another device's frames of the same letter are a kind of their own.
        path.collector.Feed(Frame('D', 1, std::vector<uint8_t>(66, 7)).left(10));
        QCOMPARE(path.collector.FrameRemainder(), 0);
        path.collector.Reset();
        path.collector.Feed(v.left(4));
        QCOMPARE(path.collector.FrameRemainder(), v.size() - 4);
        QCOMPARE(path.rec.calls.count("Version:7"), 1);
    }

    void decodedLengthAndOldBytes() {
        Path path;
        path.collector.Feed(Frame('4', 0, std::vector<uint8_t>(18, 1)));
        path.collector.Feed(Frame('4', 0, {2, 2, 2}));
        QCOMPARE(path.dispatch.rxPayloadLength, 3);
        QCOMPARE(path.dispatch.rxPayload[0], uint8_t(2));
        QCOMPARE(path.dispatch.rxPayload[3], uint8_t(1)); // beyond the decoded bytes: kept
    }
};

QTEST_APPLESS_MAIN(ReceivePathTest)
#include "test_receive_path.moc"
