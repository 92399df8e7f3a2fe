/*
 * Drives a board model with scripted steps and compares the state and signals that come out.
 * Step() turns a short text into poll ticks, a port event or a complete wire frame, which is
 * collected and dispatched to the model; the model must be set as debug receiver first. One case
 * checks the state after each script of a table, the other counts signals along one longer
 * session. Outgoing frames go to an empty function, so no port is needed.
 */
#include "debug/BoardModel.h"
#include "link/PacketCollector.h"
#include "link/Protocol.h"
#include "link/ReceiveDispatch.h"

#include "tests/common/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

// One step of a session: a frame of the board (by letter), some poll ticks, or what the
// port does. "D5": a data frame whose channels are 5, 6, 7...; "A3 Name": the label of
// channel 3; "0 Text": display line 0; "V7": a version reply with compatibility 7; "G";
// "tick N"; "lost"; "restored".
void Step(BoardModel& model, ReceiveDispatch& dispatch, const QString& step, PollInputs& in) {
    // split() returns at least one part, and value(1) is empty when there is no second, so "tick"
    // alone runs no ticks. A step that fits no branch does nothing.
    const QStringList w = step.split(QLatin1Char(' '));
    const QString& head = w[0];
    // A new collector for every frame carries no bytes over from the last one, while the
    // dispatcher and the model keep their state between steps.
    auto frame = [&](char letter, uint8_t address, const std::vector<uint8_t>& payload) {
        PacketCollector collector([&](QByteArrayView packet) { dispatch.DispatchPacket(packet); });
        collector.Feed(test::Frame(letter, address, payload));
    };
    if (head == QLatin1String("tick")) {
        for (int i = 0; i < w.value(1).toInt(); ++i)
            model.Tick(in);
    } else if (head == QLatin1String("motors")) {
        in.motorTest = w.value(1) == QLatin1String("on");
    } else if (head == QLatin1String("lost")) {
        model.PortLost();
    } else if (head == QLatin1String("restored")) {
        model.LinkRestored();
    } else if (head == QLatin1String("G")) {
        frame(proto::SyncReply, 0, {0});
    } else if (head.startsWith(QLatin1Char('V'))) {
        frame(proto::VersionReply, 0, {1, 5, uint8_t(head.mid(1).toInt())});
    } else if (head.startsWith(QLatin1Char('D'))) {
        // Two leading bytes, then 32 channels of two bytes, low byte first: D5 puts 5 at offset 2,
        // 6 at offset 4 and 36 at offset 64, and the high bytes stay zero.
        std::vector<uint8_t> p(66);
        for (int c = 0; c < 32; ++c)
            p[size_t(2 + 2 * c)] = uint8_t(head.mid(1).toInt() + c);
        frame(proto::DebugData, 0, p);
    } else if (head.startsWith(QLatin1Char('A'))) {
        const QByteArray name = w.value(1).toLatin1().leftJustified(16, '\0');
        // The address is the character '0' + index less 'a', wrapped to 8 bits. Channel 3 gives 48
        // + 3 - 97 = -46, which is 210; adding 'a' back in 8 bits gives '3' again.
        frame(proto::LabelReply, uint8_t('0' + head.mid(1).toInt() - 'a'),
              std::vector<uint8_t>(name.begin(), name.end()));
    } else if (head.size() == 1 && head[0] >= QLatin1Char('0') && head[0] <= QLatin1Char('3')) {
        const QByteArray text = w.value(1).toLatin1().leftJustified(20, ' ');
        frame(proto::DisplayLine(head[0].toLatin1() - '0'), 0,
              std::vector<uint8_t>(text.begin(), text.end()));
    }
}

} // namespace

class BoardModelTest : public QObject {
    Q_OBJECT
private slots:
    // Frames and events in, the model's state out: the same for every view of the board.
    void states_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("link"); // BoardModel::Link
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("showsValues");
        QTest::addColumn<int>("value0");
        QTest::addColumn<QString>("line0");
        QTest::addColumn<quint64>("frames");
        using L = BoardModel::Link;
        const QString start = channels::StartLines()[0];
        const QString none = channels::NoConnectionLines()[0];

        QTest::newRow("fresh") << QStringList{} << int(L::Waiting) << false << false << 0 << start
                               << quint64(0);
        // Only the data frame counts in the last column: the sync reply and the display line leave
        // it at 1.
        QTest::newRow("synchronised, data")
            << QStringList{"G", "D5", "0 Hallo"} << int(L::Connected) << true << true << 5
            << QStringLiteral("Hallo").leftJustified(20) << quint64(1);
        // 122 ticks for 6.1 s make a tick 50 ms. The last value stays stored as 5 while
        // ShowsValues() turns false.
        QTest::newRow("silent after 6.1 s without a frame")
            << QStringList{"G", "D5", "tick 122"} << int(L::Silent) << false << false << 5 << none
            << quint64(1);
        // 240 ticks pass in all, more than the watchdog allows, but D6 starts the count again, so
        // neither stretch of 120 runs it out.
        QTest::newRow("a frame in time keeps it")
            << QStringList{"G", "D5", "tick 120", "D6", "tick 120"} << int(L::Connected) << true << true << 6
            << start << quint64(2);
        QTest::newRow("back from silence with the next data")
            << QStringList{"G", "D5", "tick 122", "G", "D9"} << int(L::Connected) << true << true << 9 << none
            << quint64(2);
        QTest::newRow("a sync reply alone does not make old values news")
            << QStringList{"G", "D5", "tick 122", "G"} << int(L::Connected) << false << false << 5 << none
            << quint64(1);
        QTest::newRow("port lost") << QStringList{"G", "D5", "lost"} << int(L::Lost) << false << false << 5
                                   << none << quint64(1);
        QTest::newRow("restored after a loss waits for the board")
            << QStringList{"G", "D5", "lost", "restored"} << int(L::Waiting) << false << false << 5 << none
            << quint64(1);
        QTest::newRow("the motor test does not hold the watchdog off")
            << QStringList{"G", "D5", "motors on", "tick 122"} << int(L::Silent) << false << false << 5
            << none << quint64(1);
    }
    void states() {
        QFETCH(QStringList, steps);
        ReceiveDispatch dispatch;
        BoardModel model([](const OutFrame&) {});
        dispatch.SetDebugReceiver(&model);
        PollInputs in;
        for (const QString& s : steps)
            Step(model, dispatch, s, in);
        QFETCH(int, link);
        QFETCH(bool, connected);
        QFETCH(bool, showsValues);
        QFETCH(int, value0);
        QFETCH(QString, line0);
        QFETCH(quint64, frames);
        QCOMPARE(int(model.LinkState()), link);
        QCOMPARE(model.Connected(), connected);
        QCOMPARE(model.ShowsValues(), showsValues);
        QCOMPARE(int(model.ChannelValues()[0]), value0);
        QCOMPARE(model.Display()[0], line0);
        QCOMPARE(model.DataFrames(), frames);
    }

    // What the views must act on arrives as signals: the watchdog never asks for the motors
    // to stop (a board that answers no 't' frame falls silent during every motor test), the
    // port's loss does; a bad label index is reported, not shown from inside the read.
    void signalsForTheViews() {
        ReceiveDispatch dispatch;
        BoardModel model([](const OutFrame&) {});
        dispatch.SetDebugReceiver(&model);
        // The spies must exist before the first step, since they count only what is emitted after
        // they connect.
        QSignalSpy stop(&model, &BoardModel::MotorsMustStop);
        QSignalSpy watchdog(&model, &BoardModel::WatchdogRanOut);
        QSignalSpy bad(&model, &BoardModel::BadLabelIndex);
        QSignalSpy names(&model, &BoardModel::NamesCompleted);
        QSignalSpy version(&model, &BoardModel::VersionReceived);
        QSignalSpy display(&model, &BoardModel::DisplayChanged);
        PollInputs in;
        in.motorTest = true;
        for (const char* s : {"G", "V7", "tick 122"})
            Step(model, dispatch, QLatin1String(s), in);
        QCOMPARE(watchdog.count(), 1);
        QCOMPARE(stop.count(), 0);
        QVERIFY(model.MotorTestRunning());
        QCOMPARE(version.count(), 1);
        QCOMPARE(version[0][0].toBool(), true);
        QVERIFY(!model.Incompatible());
        QCOMPARE(display.count(), 1); // the "no connection" lines, once

        // Labels run from 0 to 31, so 40 is out of range, and the signal carries the index
        // recovered from the address byte.
        Step(model, dispatch, QStringLiteral("A40 Bad"), in);
        QCOMPARE(bad.count(), 1);
        QCOMPARE(bad[0][0].toInt(), 40);
        // arg() replaces both %1 marks, so c = 31 gives "A31 Kanal31". Completion is signalled
        // once for the whole set, not per label.
        for (int c = 0; c < 32; ++c)
            Step(model, dispatch, QStringLiteral("A%1 Kanal%1").arg(c), in);
        QCOMPARE(names.count(), 1);
        QVERIFY(model.NamesComplete());
        QCOMPARE(model.ChannelNames()[31], QStringLiteral("Kanal31"));

        Step(model, dispatch, QStringLiteral("lost"), in);
        QCOMPARE(stop.count(), 1);
        // Restoring the link drops the received names: channel 31 falls back from Kanal31 to its
        // default title.
        Step(model, dispatch, QStringLiteral("restored"), in);
        QVERIFY(!model.NamesComplete());
        QCOMPARE(model.ChannelNames()[31], channels::DefaultTitle(31));
        QVERIFY(!model.HaveValues());

        // Compatibility 7 was accepted above; 6 is not, and the signal's argument turns false with
        // it.
        Step(model, dispatch, QStringLiteral("V6"), in);
        QVERIFY(model.Incompatible());
        QCOMPARE(version.last()[0].toBool(), false);
    }
};

QTEST_GUILESS_MAIN(BoardModelTest)
#include "test_board_model.moc"
