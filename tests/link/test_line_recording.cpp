#include "base/Wait.h"
#include "link/LinePlayer.h"
#include "link/LineRecording.h"
#include "link/Protocol.h"
#include "link/SerialLink.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TrickleDevice.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using linerec::Kind;
using linerec::Mark;

namespace {

using qh::test::TrickleDevice;

// What one pass over a recording gave, in a form two passes can be compared by. If the file did
// not open, end and records keep their defaults.
struct ReadBack {
    bool opened = false;
    QString message;
    LineRecordReader::Status end = LineRecordReader::Status::End;
    QStringList records; // "kind@time:bytes"
};

// A mark is written as m and its number, for example m3@40000:V1.05.
QString Describe(const linerec::Record& r) {
    const QString kind = r.kind == Kind::Mark   ? QStringLiteral("m%1").arg(int(r.mark))
                         : r.kind == Kind::Sent ? QStringLiteral("tx")
                                                : QStringLiteral("rx");
    return QStringLiteral("%1@%2:%3").arg(kind).arg(r.timeUs).arg(QString::fromLatin1(r.bytes));
}

ReadBack Read(QIODevice& device) {
    ReadBack out;
    LineRecordReader reader;
    out.opened = reader.Open(&device, QStringLiteral("t.qhl"));
    out.message = reader.Message();
    if (!out.opened) return out;
    linerec::Record r;
    // Ends on any status but Record, so a clean end, a cut and damage all leave here with the
    // records read so far.
    while ((out.end = reader.Next(r)) == LineRecordReader::Status::Record)
        out.records << Describe(r);
    // Fetched again, because damage further on is found only while reading the records.
    out.message = reader.Message();
    return out;
}

// The bytes once in one piece and once a byte at a time: both must read the same.
ReadBack ReadBoth(const QByteArray& bytes) {
    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    const ReadBack a = Read(whole);
    TrickleDevice trickle(bytes);
    const ReadBack b = Read(trickle);
    if (a.opened != b.opened || a.end != b.end || a.records != b.records)
        qWarning("whole and trickled reads differ: %s / %s", qPrintable(a.records.join(' ')),
                 qPrintable(b.records.join(' ')));
    // When the two passes disagree, the default result is returned: not opened and without a
    // message. A caller that expects an open file or a certain message then fails.
    return a.records == b.records && a.end == b.end ? a : ReadBack{};
}

// Seven bits per byte, lowest first, with the top bit set while more bytes follow: 300 becomes AC
// 02.
QByteArray Varint(quint64 v) {
    QByteArray out;
    while (v >= 0x80) {
        out.append(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.append(char(uint8_t(v)));
    return out;
}

// Magic, one version byte, the text length in two bytes with the low one first, then the text. The
// default text has 12 characters, so its length bytes are 0C 00.
QByteArray HeaderBytes(uint8_t version = linerec::FormatVersion, const QByteArray& text = "port=/dev/x\n") {
    QByteArray b(linerec::Magic, sizeof(linerec::Magic));
    b.append(char(version));
    b.append(char(text.size() & 0xFF));
    b.append(char(text.size() >> 8));
    return b + text;
}

// Two good records: "ab" received at 10 us, "c" sent at 30 us.
QByteArray GoodStart() {
    // The top two bits of the first byte give the kind, 00 for received, 01 for sent and 10 for a
    // mark; for data the low six bits hold the length. Times are stored as the distance from the
    // record before, so 10 and 20 read back as 10 and 30.
    return HeaderBytes() + char(0x02) + Varint(10) + "ab" + char(0x41) + Varint(20) + "c";
}

// Counts the sync replies a replay feeds through the receive path.
struct SyncCount : DebugReceiver {
    int syncs = 0;
    void ReceiveSyncReply() override { ++syncs; }
};

} // namespace

class LineRecordingTest : public QObject {
    Q_OBJECT
private slots:
    // What the writer keeps reads back with its times; reads close together with nothing
    // between them join at the later time, a mark or the other direction parts them.
    void writtenAsItGoesReadsBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.qhl");
        LineRecordWriter w;
        linerec::Header h;
        h.program = QStringLiteral("qhtool V1.50");
        h.port = QStringLiteral("/dev/ttyUSB0");
        h.baud = 57600;
        h.start = QDateTime(QDate(2026, 5, 4), QTime(10, 11, 12, 345), Qt::UTC);
        h.monitorMarks = true;
        QVERIFY(w.Open(path, h, nullptr));
        // Longer than the 63 bytes that six bits can count, so the length has to go into the
        // separate long form.
        const QByteArray big(300, 'x');
        w.Data(Kind::Sent, "#a", 100);
        w.Data(Kind::Received, "12", 200);
        w.Data(Kind::Received, "34", 200 + linerec::MergeUs);    // joins
        // The gap counts from the last joined read at 200 + MergeUs, so this one comes 2 * MergeUs
        // later.
        w.Data(Kind::Received, "5", 200 + 3 * linerec::MergeUs); // too late to join
        w.AddMark(Mark::BoardVersion, QStringLiteral("V1.05"), 40000);
        w.Data(Kind::Received, "6", 40001); // a mark parts it from the "5"
        // 5,000,000,000 us do not fit into 32 bits, so this also proves that long recordings keep
        // their times.
        w.Data(Kind::Received, big, 5'000'000'000LL);
        w.AddMark(Mark::Row, {}, 5'000'000'001LL);
        QVERIFY(w.Close());

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const ReadBack r = ReadBoth(f.readAll());
        QVERIFY(r.opened);
        QCOMPARE(r.end, LineRecordReader::Status::End);
        QCOMPARE(r.records,
                 QStringList({"tx@100:#a", QStringLiteral("rx@%1:1234").arg(200 + linerec::MergeUs),
                              QStringLiteral("rx@%1:5").arg(200 + 3 * linerec::MergeUs), "m3@40000:V1.05",
                              "rx@40001:6", QStringLiteral("rx@5000000000:") + QString(300, 'x'),
                              "m1@5000000001:"}));
        // readAll left the file at its end, and the reader starts at the device's current
        // position.
        f.seek(0);
        LineRecordReader reader;
        QVERIFY(reader.Open(&f, path));
        QCOMPARE(reader.Head().program, h.program);
        QCOMPARE(reader.Head().port, h.port);
        QCOMPARE(reader.Head().baud, 57600);
        QCOMPARE(reader.Head().start, h.start);
        QVERIFY(reader.Head().monitorMarks);
    }

    // Outside input: refused at once, or read up to the damage with a message saying where.
    void damagedFiles_data() {
        // For rows that do not open, end and records are placeholders and are not compared. The
        // last column is a part of the message, where an empty one demands no message at all.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("says");
        using S = LineRecordReader::Status;
        QTest::newRow("not a recording")
            << QByteArray("Index;Gas\r\n0;1\r\n") << false << 0 << 0 << "keine Aufzeichnung";
        QTest::newRow("empty") << QByteArray() << false << 0 << 0 << "keine Aufzeichnung";
        QTest::newRow("a newer format") << HeaderBytes(2) << false << 0 << 0 << "Format 2";
        QTest::newRow("header longer than allowed")
            << HeaderBytes(1, QByteArray(linerec::MaxHeaderBytes + 1, 'k')) << false << 0 << 0 << "Kopf";
        QTest::newRow("header cut short") << HeaderBytes().left(14) << false << 0 << 0 << "Kopf";
        QTest::newRow("whole") << GoodStart() << true << int(S::End) << 2 << QString();
        // The first byte announces five bytes and only two follow. That is a cut and not damage,
        // and the two records before it stay valid.
        QTest::newRow("cut inside the bytes")
            << GoodStart() + char(0x05) + Varint(1) + "ab" << true << int(S::Truncated) << 2 << "mitten";
        // 0x80 promises another byte of the time, but the file ends there.
        QTest::newRow("cut inside the time")
            << GoodStart() + char(0x05) + char(0x80) << true << int(S::Truncated) << 2 << "mitten";
        // 0xC1 has both top bits set, which none of the three kinds uses.
        QTest::newRow("unknown kind")
            << GoodStart() + char(0xC1) + Varint(1) + "a" << true << int(S::Damaged) << 2 << "Byte";
        QTest::newRow("unknown mark")
            << GoodStart() + char(0x80 | 40) + Varint(1) << true << int(S::Damaged) << 2 << "Marke";
        // A first byte with length 0 means that the length follows the time as a varint. The
        // result is damage and not a cut, so the length has to be judged before its bytes are
        // waited for.
        QTest::newRow("absurd length") << GoodStart() + char(0x00) + Varint(1) + Varint(1 << 30) << true
                                       << int(S::Damaged) << 2 << "Länge";
        // Five would fit into the first byte, so the long form is refused for it and each length
        // has just one spelling.
        QTest::newRow("short length in the long form")
            << GoodStart() + char(0x00) + Varint(1) + Varint(5) + "abcde" << true << int(S::Damaged) << 2
            << "Länge";
        // Mark 3 is the board version, whose text length follows the time and has a limit of its
        // own.
        QTest::newRow("absurd text length") << GoodStart() + char(0x80 | 3) + Varint(1) + Varint(100000)
                                            << true << int(S::Damaged) << 2 << "Länge";
        // 2^60 us are about 36,000 years.
        QTest::newRow("a pause of years") << GoodStart() + char(0x01) + Varint(quint64(1) << 60) + "a" << true
                                          << int(S::Damaged) << 2 << "Zeit";
        // A 64-bit value needs at most ten bytes of seven bits, so an eleventh byte with its top
        // bit set can no longer belong to a number.
        QTest::newRow("time beyond any varint") << GoodStart() + char(0x01) + QByteArray(11, char(0xFF))
                                                << true << int(S::Damaged) << 2 << "Zeit";
        // A well-formed record with "z" follows the bad byte. It must not be read, because after
        // damage the reader cannot know where a record starts.
        QTest::newRow("after damage nothing") << GoodStart() + char(0xC0) + char(0x01) + Varint(1) + "z"
                                              << true << int(S::Damaged) << 2 << "Byte 30";
    }
    void damagedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        QFETCH(int, end);
        QFETCH(int, records);
        QFETCH(QString, says);
        const ReadBack r = ReadBoth(bytes);
        QCOMPARE(r.opened, opens);
        if (says.isEmpty())
            QVERIFY(r.message.isEmpty());
        else
            QVERIFY2(r.message.contains(says) && r.message.contains("t.qhl"), qPrintable(r.message));
        // Without an open file there are no records and no end status to compare.
        if (!opens) return;
        QCOMPARE(int(r.end), end);
        QCOMPARE(r.records.size(), records);
    }

    // The player feeds a closed link's receive path up to the position: the frames of
    // the recording reach the receiver once each, seeking back starts over, and the
    // bytes it sent on the recorded line are not fed back.
    void playerFeedsUpToThePosition() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.qhl");
        {
            LineRecordWriter w;
            linerec::Header h;
            h.port = QStringLiteral("/dev/ttyACM0");
            QVERIFY(w.Open(path, h, nullptr));
            w.AddMark(Mark::BoardVersion, QStringLiteral("V1.05"), 0);
            for (int i = 1; i <= 10; ++i) {
                const QByteArray frame = test::Frame(proto::SyncReply, 0, {uint8_t(i), 0, 0});
                w.Data(Kind::Sent, frame, i * 100000 - 50000); // what went out is never fed back
                // each frame in two reads, as the port brings them
                w.Data(Kind::Received, frame.left(3), i * 100000);
                w.Data(Kind::Received, frame.mid(3), i * 100000 + 10);
            }
            QVERIFY(w.Close());
        }
        SyncCount count;
        SerialLink link;
        link.AttachTerminal(false);
        link.Dispatch().SetDebugReceiver(&count);
        LinePlayer player(link);
        QString error;
        QVERIFY2(player.Open(path, &error), qPrintable(error));
        QCOMPARE(player.DurationUs(), 1000010);
        QCOMPARE(player.BoardVersion(), QStringLiteral("V1.05"));
        QCOMPARE(player.Head().port, QStringLiteral("/dev/ttyACM0"));
        QVERIFY(player.Problem().isEmpty());
        QSignalSpy restarted(&player, &LinePlayer::Restarted);
        player.Seek(450000);
        QCOMPARE(count.syncs, 4);
        player.Seek(200005); // between the two reads of the second frame
        QCOMPARE(restarted.count(), 1);
        count.syncs = 0;
        player.Seek(1000010);
        QCOMPARE(count.syncs, 9); // the first frame was fed before the rewind
        QVERIFY(player.AtEnd());
        QVERIFY(!link.IsOpen());
    }

    // As fast as it can: a recording with an hour's pause plays to its end, every frame once.
    void unpacedPlayerIgnoresTheRecordedTimes() {
        QTemporaryDir dir;
        const QString path = dir.filePath("u.qhl");
        constexpr qint64 HourUs = 3600LL * 1000 * 1000;
        {
            LineRecordWriter w;
            QVERIFY(w.Open(path, linerec::Header{}, nullptr));
            for (int i = 1; i <= 20; ++i)
                w.Data(Kind::Received, test::Frame(proto::SyncReply, 0, {uint8_t(i), 0, 0}), i * HourUs / 10);
            QVERIFY(w.Close());
        }
        SyncCount count;
        SerialLink link;
        link.AttachTerminal(false);
        link.Dispatch().SetDebugReceiver(&count);
        LinePlayer player(link);
        QVERIFY(player.Open(path, nullptr));
        player.SetSpeed(LinePlayer::Unpaced);
        QCOMPARE(player.Speed(), LinePlayer::Unpaced);
        player.SetPaused(false);
        QVERIFY(TheClock().WaitUntil([&] { return player.AtEnd(); }, 10000));
        QCOMPARE(count.syncs, 20);
        QCOMPARE(player.PositionUs(), player.DurationUs());
    }
};

QTEST_GUILESS_MAIN(LineRecordingTest)
#include "test_line_recording.moc"
