/*
 * Checks the text frames of the serial link in both directions, from BuildFrame through CheckFrame
 * to DecodePayload. A frame is '#', address, command, payload, two checksum characters and CR.
 * Every three payload bytes become four characters of six bits each, offset by 0x3D. Build makes
 * whole frames and Packet strips them to what the checking and decoding side receives, so most
 * tests are short round trips. Others feed hand-made packets to fix the behaviour at the limits.
 */
#include "link/FrameCodec.h"

#include <QTest>
#include <array>

using namespace qh;

namespace {
// The count n is passed apart from the payload, so a test can announce fewer bytes than the buffer
// holds.
QByteArray Build(char cmd, uint8_t addr, uint32_t n, std::vector<uint8_t> payload) {
    std::array<uint8_t, TxFrameBufferSize> tx{};
    const int len = BuildFrame(tx, cmd, addr, n, payload);
    return QByteArray(reinterpret_cast<const char*>(tx.data()), len);
}
// The packet text the collector hands over: without '#' and CR.
QByteArray Packet(const QByteArray& frame) {
    return frame.mid(1, frame.size() - 2);
}
// A packet of the given length whose checksum is right.
QByteArray ValidPacket(int length) {
    QByteArray body(length - 2, '=');
    body[0] = 'a';
    body[1] = 'X';
    // The sum starts with 35, the code of '#', because the checksum covers that character although
    // the packet no longer has it.
    unsigned sum = 35;
    for (char c : body)
        sum += uint8_t(c);
    // Twelve bits are kept and sent as two digits of six bits, so both characters lie between 0x3D
    // and 0x7C.
    sum &= 0xFFF;
    return body + char(0x3D + sum / 64) + char(0x3D + sum % 64);
}
} // namespace

class FrameCodecTest : public QObject {
    Q_OBJECT
private slots:
    void buildFrame_data() {
        QTest::addColumn<char>("cmd");
        QTest::addColumn<int>("addr");
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("expected");
        // 0x23 + 0x61 + 0x52 = 214 = 3 * 64 + 22, which gives the checksum characters 0x40 and
        // 0x53.
        QTest::newRow("reset R") << 'R' << 0 << 0 << QByteArray() << QByteArray::fromHex("23615240530D");
        // The bits of 01 02 03 split into 0, 16, 8 and 3, sent as 3D 4D 45 40. The sum is 518 = 8
        // * 64 + 6, hence 45 43.
        QTest::newRow("s 1,2,3") << 's' << 0 << 3 << QByteArray::fromHex("010203")
                                 << QByteArray::fromHex("2361733D4D454045430D");
        // 0 bytes: 6-byte frame; address 255 wraps to 0x60
        QTest::newRow("address 255") << 'R' << 255 << 0 << QByteArray() << QByteArray();
    }
    void buildFrame() {
        QFETCH(char, cmd);
        QFETCH(int, addr);
        QFETCH(int, n);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, expected);
        const QByteArray frame =
            Build(cmd, uint8_t(addr), uint32_t(n), std::vector<uint8_t>(payload.begin(), payload.end()));
        // An empty expectation means that only the length, the address and the checksum are
        // checked.
        if (!expected.isEmpty()) QCOMPARE(frame.toHex(' '), expected.toHex(' '));
        // Six characters surround the payload, and each started group of three bytes adds four: n
        // = 0 gives 6, n = 3 gives 10.
        QCOMPARE(frame.size(), 6 + 4 * ((n + 2) / 3));
        QCOMPARE(uint8_t(frame[1]), uint8_t(0x61 + addr));
        QVERIFY(CheckFrame(Packet(frame)));
    }

    // A payload of 1 or 2 bytes takes the rest of its group from the caller's buffer.
    void partialGroupReadsCallerBuffer() {
        const QByteArray h = Build('h', 0, 2, {0, 5, 0x04});
        const QByteArray full = Build('h', 0, 3, {0, 5, 0x04});
        QCOMPARE(h, full);
        std::array<uint8_t, RxPayloadSize> out{};
        QCOMPARE(DecodePayload(Packet(h), out), 3);
        QCOMPARE(out[2], uint8_t(0x04));
        // Past the caller's buffer nothing is read: it counts as zero.
        QCOMPARE(Build('a', 0, 1, {7}), Build('a', 0, 3, {7, 0, 0}));
    }

    void roundTripEveryByte() {
        // 147 bytes are 49 groups or 196 characters; with address, command and checksum the packet
        // has 200, the longest that CheckFrame accepts.
        std::vector<uint8_t> payload(147);
        for (int start = 0; start < 256; start += 147) {
            for (size_t i = 0; i < payload.size(); ++i)
                payload[i] = uint8_t(start + i * 7);
            const QByteArray frame = Build('D', 3, uint32_t(payload.size()), payload);
            QVERIFY(frame.size() <= MaxPacketLength + 2);
            // Payload and checksum characters stay within 0x3D to 0x7C, so neither the start nor
            // the end mark can turn up inside a packet.
            QVERIFY(!Packet(frame).contains('#') && !Packet(frame).contains('\r'));
            std::array<uint8_t, RxPayloadSize> out{};
            QVERIFY(CheckFrame(Packet(frame)));
            QCOMPARE(DecodePayload(Packet(frame), out), 147);
            QVERIFY(std::equal(payload.begin(), payload.end(), out.begin()));
        }
    }

    void checkFrame_data() {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<bool>("valid");
        QTest::newRow("200 chars") << ValidPacket(200) << true;
        QTest::newRow("201 chars") << ValidPacket(201) << false;
        // With nothing but '#' in the sum, 35 = 0 * 64 + 35 gives 3D and 60.
        QTest::newRow("just the checksum 3D 60") << QByteArray::fromHex("3D60") << true;
        QTest::newRow("one char") << QByteArray("=") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QByteArray wrong = Packet(Build('s', 0, 3, {1, 2, 3}));
        wrong[wrong.size() - 1] = char(wrong[wrong.size() - 1] + 1);
        QTest::newRow("wrong last checksum char") << wrong << false;
        // The checksum is a plain sum, so it cannot notice a changed order.
        QByteArray swapped = Packet(Build('s', 0, 3, {1, 2, 3}));
        std::swap(swapped[2], swapped[3]);
        QTest::newRow("swapped payload chars pass") << swapped << true;
        // Codes above 127 count negative in the sum.
        QByteArray high("a\xC8");
        // 0xC8 counts as -56: 35 + 97 - 56 = 76 = 1 * 64 + 12, so the characters are 0x3E and
        // 0x49.
        unsigned sum = (35 + 0x61 + (0xC8 - 256)) & 0xFFF;
        high += char(0x3D + sum / 64);
        high += char(0x3D + sum % 64);
        QTest::newRow("signed high byte") << high << true;
    }
    void checkFrame() {
        QFETCH(QByteArray, packet);
        QFETCH(bool, valid);
        QCOMPARE(CheckFrame(packet), valid);
    }

    void decodeKeepsBytesBeyond() {
        std::array<uint8_t, RxPayloadSize> out{};
        // The fill value shows up any write past the decoded bytes.
        out.fill(0xAB);
        QCOMPARE(DecodePayload(Packet(Build('s', 0, 3, {1, 2, 3})), out), 3);
        QCOMPARE(out[0], uint8_t(1));
        QCOMPARE(out[2], uint8_t(3));
        QCOMPARE(out[3], uint8_t(0xAB));
        // 3D 60: no group
        out.fill(0xAB);
        QCOMPARE(DecodePayload(QByteArray::fromHex("3D60"), out), 0);
        QCOMPARE(out[0], uint8_t(0xAB));
    }

    // Payload lengths that are not a multiple of four: 4k+2 and 4k+3 read the
    // checksum characters into one more group, 4k+1 ignores the last one.
    void oddPayloadLengths_data() {
        QTest::addColumn<int>("payloadChars");
        QTest::addColumn<int>("groups");
        QTest::newRow("4") << 4 << 1;
        QTest::newRow("5") << 5 << 1;
        QTest::newRow("6") << 6 << 2;
        QTest::newRow("7") << 7 << 2;
    }
    void oddPayloadLengths() {
        QFETCH(int, payloadChars);
        QFETCH(int, groups);
        // The groups are (payloadChars + 2) / 4, rounded down: 5 gives 1, 6 gives 2. The "==" is
        // not the right checksum here, as DecodePayload leaves that check to CheckFrame.
        const QByteArray packet = "aX" + QByteArray(payloadChars, '>') + "==";
        std::array<uint8_t, RxPayloadSize> out{};
        QCOMPARE(DecodePayload(packet, out), 3 * groups);
    }

    void oversizedPayloadIsBounded() {
        // In full this payload would need 6 + 4 * 6667 = 26674 characters. The length must stay
        // within the buffer, and the frame must still end in CR.
        std::vector<uint8_t> big(20000, 0x55);
        std::array<uint8_t, TxFrameBufferSize> tx{};
        const int len = BuildFrame(tx, 'x', 0, uint32_t(big.size()), big);
        QVERIFY(len <= TxFrameBufferSize);
        QCOMPARE(tx[size_t(len - 1)], uint8_t(0x0D));
    }
};

QTEST_APPLESS_MAIN(FrameCodecTest)
#include "test_frame_codec.moc"
