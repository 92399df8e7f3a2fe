#include "base/Wait.h"
#include "link/SerialLink.h"
#include "sim/PtyLine.h"
#include "sim/SimBoard.h"

#include "tests/common/TestSupport.h"
#include <QTemporaryDir>

#include <QSignalSpy>
#include <QTest>
#include <array>

using namespace qh;

namespace {

using test::Frame;

struct Recorder : DebugReceiver {
    QStringList calls;
    bool Recording() const override { return false; }
    void ScopeStep(const Payload&) override {}
    void ReceiveDebugData(const Payload& p) override { calls << QString("D:%1").arg(p.Int16(2)); }
    void ReceiveAnalogLabel(uint8_t, const Payload&) override { calls << "A"; }
    void ReceiveDisplayLine(uint8_t l, const Payload&) override { calls << QString("L%1").arg(l); }
    void ReceiveSyncReply() override { calls << "G"; }
    void ReceiveVersion(const Payload&) override { calls << "V"; }
    void ReceiveRunState(const Payload&) override { calls << "I"; }
    void ResetNoDataTicks() override {}
};

// The tool's link on one end of a pseudo-terminal, a raw peer on the other.
struct Bench {
    sim::PtyLine peer;
    SerialLink link;
    Recorder rec;
    QByteArray terminal;
    QByteArray fromTool;
    Bench() {
        peer.SetThrottle(false);
        QString error;
        if (!peer.Open(&error)) qFatal("pty: %s", qPrintable(error));
        link.SetPort(peer.DevicePath());
        link.Dispatch().SetDebugReceiver(&rec);
        link.SetTerminalSink([this](QByteArrayView b) { terminal.append(b.data(), b.size()); });
        QObject::connect(&peer, &sim::PtyLine::Received, [this](const QByteArray& b) { fromTool += b; });
    }
    bool WaitFor(const std::function<bool()>& done, int ms = 2000) { return TheClock().WaitUntil(done, ms); }
};

} // namespace

class SerialLinkTest : public QObject {
    Q_OBJECT
private slots:
    void framesInAnyCutArrive() {
        Bench b;
        QVERIFY(b.link.Open());
        const QByteArray g = Frame('G', 0, {}), d = Frame('D', 0, {0, 0, 0x39, 0x30});
        // split over deliveries, two in one delivery, garbage between frames
        b.peer.Send(g.left(3));
        TheClock().WaitMs(30);
        b.peer.Send(g.mid(3) + "menu> \x1b[1m");
        TheClock().WaitMs(30);
        b.peer.Send(d + "noise#xy\r" + Frame('2', 0, {}));
        QVERIFY(b.WaitFor([&] { return b.rec.calls.size() >= 3; }));
        QCOMPARE(b.rec.calls, (QStringList{"G", "D:12345", "L2"}));
        // the terminal saw every byte, garbage included
        QVERIFY(b.terminal.contains("menu> \x1b[1m"));
        QVERIFY(b.terminal.endsWith(Frame('2', 0, {})));
    }

    // A consumer waiting in a nested event loop (a message box) still gets the
    // frames that arrive meanwhile, as the system's boxes keep processing messages.
    void framesArriveDuringANestedLoop() {
        Bench b;
        QVERIFY(b.link.Open());
        struct Boxing : Recorder {
            Bench* bench = nullptr;
            bool nestedSawSecond = false;
            void ReceiveVersion(const Payload&) override {
                calls << "V";
                bench->peer.Send(Frame('G', 0, {}));
                nestedSawSecond = TheClock().WaitUntil([&] { return calls.contains("G"); }, 2000);
            }
        } boxing;
        boxing.bench = &b;
        b.link.Dispatch().SetDebugReceiver(&boxing);
        b.peer.Send(Frame('V', 0, {1, 5, 7}));
        QVERIFY(b.WaitFor([&] { return boxing.calls.size() >= 2; }, 3000));
        QVERIFY(boxing.nestedSawSecond);
        QCOMPARE(boxing.calls, (QStringList{"V", "G"}));
    }

    void detachedConsumersFillRxBuf() {
        Bench b;
        QVERIFY(b.link.Open());
        b.link.AttachTerminal(false);
        b.link.AttachCollector(false);
        b.link.ResetRxBuf();
        const QByteArray g = Frame('G', 0, {});
        b.peer.Send(g);
        QVERIFY(b.WaitFor([&] { return b.link.rxCount >= uint32_t(g.size()); }));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.link.rxBuf)), g);
        QVERIFY(b.rec.calls.isEmpty());
        QVERIFY(b.terminal.isEmpty());
        // rxBuf keeps its first 2000 bytes; the rest waits for the next reset.
        b.peer.Send(QByteArray(3000, 'x'));
        QVERIFY(b.WaitFor([&] { return b.link.rxCount == RxBufCapacity; }));
        TheClock().WaitMs(50);
        QCOMPARE(b.link.rxCount, uint32_t(RxBufCapacity));
        QCOMPARE(b.link.rxBuf[RxBufCapacity], uint8_t(0));
    }

    void sendFrameWritesAndEmptiesRxBuf() {
        Bench b;
        b.link.rxCount = 5;
        b.link.rxBuf[0] = 'x';
        const uint8_t payload[3] = {1, 2, 3};
        b.link.SendFrame('s', 0, 3, payload); // closed: nothing written, buffer emptied
        QCOMPARE(b.link.rxCount, 0u);
        QCOMPARE(b.link.rxBuf[0], uint8_t(0));
        QVERIFY(b.link.Open());
        b.link.SendFrame('s', 0, 3, payload);
        QVERIFY(b.WaitFor([&] { return b.fromTool.size() >= 10; }));
        QCOMPARE(b.fromTool, QByteArray::fromHex("2361733D4D454045430D"));
    }

    // The peer closing must close the port at once, report it once, and never
    // leave the program spinning on repeated read errors.
    void vanishingPeerClosesPort() {
        Bench b;
        QVERIFY(b.link.Open());
        QSignalSpy lost(&b.link, &SerialLink::PortLost);
        QSignalSpy opened(&b.link, &SerialLink::OpenChanged);
        b.peer.Close();
        QVERIFY(b.WaitFor([&] { return !b.link.IsOpen(); }));
        TheClock().WaitMs(200);
        QCOMPARE(lost.count(), 1);
        QVERIFY(lost.first().first().toString().contains("verloren"));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toBool(), false);
    }

    // An adapter unplugged and plugged in again: each loss is reported, and the
    // port works again once reopened under the same name.
    void deviceVanishesAndReturns() {
        QTemporaryDir dir;
        sim::SimOptions options;
        options.throttle = false;
        sim::SimBoard board(options);
        sim::BuildSteerBoard(board);
        board.SetLinkPath(dir.filePath("board"));
        QVERIFY(board.Start());
        SerialLink link;
        Recorder rec;
        link.Dispatch().SetDebugReceiver(&rec);
        link.SetPort(dir.filePath("board"));
        QSignalSpy lost(&link, &SerialLink::PortLost);
        const uint8_t none[3] = {};
        for (int cycle = 1; cycle <= 3; ++cycle) {
            QVERIFY(link.Open());
            rec.calls.clear();
            link.SendFrame('g', 0, 1, none);
            QVERIFY(TheClock().WaitUntil([&] { return rec.calls.contains("G"); }, 2000));
            board.Vanish();
            QVERIFY(TheClock().WaitUntil([&] { return !link.IsOpen(); }, 2000));
            QCOMPARE(lost.count(), cycle);
            QVERIFY(board.Return());
        }
    }

    void openFailureSaysWhy() {
        SerialLink link;
        link.SetPort(QStringLiteral("/dev/does-not-exist-qh"));
        QString error;
        QVERIFY(!link.Open(&error));
        QVERIFY(error.startsWith(QStringLiteral("/dev/does-not-exist-qh: ")));
        QVERIFY(!link.IsOpen());
    }

    void terminalConnectActsOnlyWhenAttached() {
        Bench b;
        b.link.AttachTerminal(false);
        QVERIFY(!b.link.SetTerminalConnected(true));
        QVERIFY(!b.link.IsOpen());
        b.link.AttachTerminal(true);
        QVERIFY(b.link.SetTerminalConnected(true));
        QVERIFY(b.link.TerminalConnected());
        b.link.SetTerminalConnected(false);
        QVERIFY(!b.link.IsOpen());
    }

    // The simulated board greets at power-up and then keeps quiet: its run state
    // streams only while a program talks to it, the receiver channels only while
    // the parameter editor asks for sets; the leave-debug frame quiets it again.
    void simulatedBoardIsQuietUnlessAsked() {
        struct Channels : ParamReceiver {
            int frames = 0;
            void ShowRxChannels(const Payload&) override { ++frames; }
            void SetParamSet(int) override {}
            void ReceiveParamSet(const Payload&) override {}
            void ShowParamPages() override {}
        } channels;
        sim::SimOptions options;
        options.throttle = false;
        sim::SimBoard board(options);
        sim::BuildSteerBoard(board);
        QVERIFY(board.Start());
        SerialLink link;
        Recorder rec;
        QByteArray terminal;
        link.Dispatch().SetDebugReceiver(&rec);
        link.Dispatch().SetParamReceiver(&channels);
        link.SetTerminalSink([&](QByteArrayView b) { terminal.append(b.data(), b.size()); });
        link.SetPort(board.DevicePath());
        QVERIFY(link.Open());
        const auto waitFor = [](const std::function<bool()>& done) {
            return TheClock().WaitUntil(done, 3000);
        };
        QVERIFY(waitFor([&] { return terminal.contains("Steer-Board (Sim) V1.05 - bereit\r\n"); }));

        const auto quietFor = [&](int ms) {
            rec.calls.clear();
            channels.frames = 0;
            const QByteArray before = terminal;
            TheClock().WaitMs(ms);
            return rec.calls.isEmpty() && channels.frames == 0 && terminal == before;
        };
        // More than a run-state period without a request: nothing.
        QVERIFY(quietFor(1300));

        const uint8_t none[6] = {};
        link.SendFrame('k', 1, 2, none); // a bus scan: talked to, no answer of its own
        QVERIFY(waitFor([&] { return rec.calls.contains("I"); }));
        QCOMPARE(channels.frames, 0);

        const uint8_t activeSet[3] = {255};
        link.SendFrame('q', 0, 1, activeSet);
        QVERIFY(waitFor([&] { return channels.frames >= 2; }));

        link.SendFrame('i', 0, 4, none);
        TheClock().WaitMs(200); // what was on its way before the goodbye
        QVERIFY(quietFor(1300));
    }

    // Another port chosen while open: closed and opened again under the new name.
    void changingThePortReopens() {
        Bench b, other;
        QVERIFY(b.link.Open());
        b.link.SetPort(other.peer.DevicePath());
        QVERIFY(b.link.IsOpen());
        const uint8_t none[3] = {};
        b.link.SendFrame('R', 0, 0, none);
        QVERIFY(TheClock().WaitUntil([&] { return other.fromTool.size() >= 6; }, 2000));
        QVERIFY(b.fromTool.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "test_serial_link.moc"
