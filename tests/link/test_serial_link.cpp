#include "base/Wait.h"
#include "link/SerialLink.h"
#include "sim/PtyLine.h"
#include "sim/SimBoard.h"

#include "tests/common/TestSupport.h"
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <optional>

using namespace qh;

namespace {

using test::Frame;

QByteArray Collected(const SerialLink& link) {
    const std::span<const uint8_t> c = link.Collected();
    return QByteArray(reinterpret_cast<const char*>(c.data()), qsizetype(c.size()));
}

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
    // Open with both consumers detached: the bytes are collected, as for the bootloader.
    bool OpenRaw() {
        if (!link.Open()) return false;
        link.AttachTerminal(false);
        link.AttachCollector(false);
        link.ClearCollected();
        return true;
    }
};

// A simulated board reached through a link that follows it when it vanishes and returns,
// and a link to the board with a recorder on its frames.
struct LinkedBoard {
    QTemporaryDir dir;
    sim::SimBoard board{[] {
        sim::SimOptions o;
        o.throttle = false;
        return o;
    }()};
    SerialLink link;
    Recorder rec;
    bool started = false;
    LinkedBoard() {
        sim::BuildSteerBoard(board);
        board.SetLinkPath(Path());
        started = board.Start();
        link.Dispatch().SetDebugReceiver(&rec);
        link.SetPort(Path());
    }
    QString Path() const { return dir.filePath("board"); }
    // A synchronisation request answered.
    bool Answers() {
        rec.calls.clear();
        const uint8_t none[3] = {};
        link.SendFrame('g', 0, 1, none);
        return TheClock().WaitUntil([&] { return rec.calls.contains("G"); }, 2000);
    }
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

    void detachedConsumersCollect() {
        Bench b;
        QVERIFY(b.OpenRaw());
        const QByteArray g = Frame('G', 0, {});
        b.peer.Send(g);
        QVERIFY(b.WaitFor([&] { return b.link.Collected().size() >= size_t(g.size()); }));
        QCOMPARE(Collected(b.link), g);
        QVERIFY(b.rec.calls.isEmpty());
        QVERIFY(b.terminal.isEmpty());
        // The first 2000 bytes are kept; the rest is dropped until the next clear.
        b.peer.Send(QByteArray(3000, 'x'));
        QVERIFY(b.WaitFor([&] { return b.link.Collected().size() == RxBufCapacity; }));
        TheClock().WaitMs(50);
        QCOMPARE(b.link.Collected().size(), size_t(RxBufCapacity));
        b.link.ClearCollected();
        b.peer.Send("yz");
        QVERIFY(b.link.WaitForBytes(2, 2000, TheClock()));
        QCOMPARE(Collected(b.link), QByteArray("yz"));
    }

    // A program without windows waits on the port itself: the bytes arrive whole and in
    // order, a wait for more than comes ends at its limit, a vanishing peer ends it at once.
    void waitsOnThePort() {
        Bench b;
        QVERIFY(b.OpenRaw());
        SerialLink::SetWaitsOnPort(true);
        const auto restore = qScopeGuard([] { SerialLink::SetWaitsOnPort(false); });
        QByteArray block;
        for (int i = 0; i < 300; ++i)
            block += char(i * 7);
        b.peer.Send(block.left(16));
        b.peer.Send(block.mid(16));
        QVERIFY(b.link.WaitForBytes(uint32_t(block.size()), 3000, TheClock()));
        QCOMPARE(Collected(b.link), block);
        QVERIFY(!b.link.WaitForBytes(uint32_t(block.size()) + 1, 120, TheClock()));
        QVERIFY(b.link.IsOpen());
        QElapsedTimer t;
        t.start();
        b.peer.Close();
        QVERIFY(!b.link.WaitUntil([] { return false; }, 20000, TheClock()));
        QVERIFY(!b.link.IsOpen());
        QVERIFY2(t.elapsed() < 10000, "the wait went on after the port was gone");
    }

    // Halfway through a frame of a kind it has seen, the link stops watching the port for
    // the time the rest needs on the line: the frame still arrives whole, once and in
    // order with what follows, and a port closed meanwhile opens and reads as before.
    // Pauses that keep ending with nothing new stop until the port opens again.
    void readingPausesWhileAFrameTravels() {
        Bench b;
        QVERIFY(b.link.Open());
        const QByteArray d = Frame('D', 0, std::vector<uint8_t>(66, 0x30)), g = Frame('G', 0, {});
        b.peer.Send(d);
        QVERIFY(b.WaitFor([&] { return b.rec.calls.size() == 1; }));
        QVERIFY(!b.link.ReadingPaused());
        b.peer.Send(d.left(12));
        QVERIFY(b.WaitFor([&] { return b.terminal.size() == d.size() + 12; }));
        QVERIFY(b.link.ReadingPaused());
        b.peer.Send(d.mid(12) + g);
        QVERIFY(b.WaitFor([&] { return b.rec.calls.size() == 3; }));
        QCOMPARE(b.rec.calls, (QStringList{"D:12336", "D:12336", "G"}));
        QCOMPARE(b.terminal, d + d + g);
        QVERIFY(!b.link.ReadingPaused());

        b.peer.Send(d.left(12));
        QVERIFY(b.WaitFor([&] { return b.link.ReadingPaused(); }));
        b.link.Close();
        QVERIFY(!b.link.ReadingPaused());
        QVERIFY(b.link.Open());
        b.peer.Send(g);
        QVERIFY(b.WaitFor([&] { return b.rec.calls.size() == 4; }));
        QCOMPARE(b.rec.calls.last(), QString("G"));

        // A line that holds the rest back past every pause is read as it comes after a few.
        for (int i = 0; i < SerialLink::MaxEmptyPauses; ++i) {
            QVERIFY(b.link.PausesReading());
            b.peer.Send(d.left(12));
            QVERIFY(b.WaitFor([&] { return b.link.ReadingPaused(); }));
            QVERIFY(b.WaitFor([&] { return !b.link.ReadingPaused(); }));
            b.peer.Send(d.mid(12));
            QVERIFY(b.WaitFor([&] { return b.rec.calls.size() == 5 + i; }));
        }
        QVERIFY(!b.link.PausesReading());
        const qsizetype seen = b.terminal.size();
        b.peer.Send(d.left(12));
        QVERIFY(b.WaitFor([&] { return b.terminal.size() == seen + 12; }));
        QVERIFY(!b.link.ReadingPaused());
        b.link.Close();
        QVERIFY(b.link.Open());
        QVERIFY(b.link.PausesReading());
    }

    // A caller reading on a cycle of its own gets what came since its last call at its
    // next one, whole and in order; when it stops calling, the link reads at the end of
    // the window and then as the bytes come, pausing for frames as before.
    void readsForACycle() {
        Bench b;
        QVERIFY(b.link.Open());
        const QByteArray d = Frame('D', 0, std::vector<uint8_t>(66, 0x30)), g = Frame('G', 0, {});
        b.link.ReadForCycle(60000);
        b.peer.Send(d + g);
        TheClock().WaitMs(300); // long enough for the bytes to wait in the driver
        QVERIFY(b.terminal.isEmpty());
        QVERIFY(b.rec.calls.isEmpty());
        b.link.ReadForCycle(300);
        QCOMPARE(b.terminal, d + g);
        QCOMPARE(b.rec.calls, (QStringList{"D:12336", "G"}));
        QVERIFY(b.link.ReadingPaused());

        b.peer.Send(g);
        QVERIFY(b.WaitFor([&] { return b.rec.calls.size() == 3; }));
        QVERIFY(!b.link.ReadingPaused());
        b.peer.Send(g);
        QVERIFY(b.WaitFor([&] { return b.rec.calls.size() == 4; }, 200));
        QVERIFY(b.link.PausesReading()); // the end of a window is no empty pause
        b.peer.Send(d.left(12));
        QVERIFY(b.WaitFor([&] { return b.link.ReadingPaused(); }));
        b.peer.Send(d.mid(12));
        QVERIFY(b.WaitFor([&] { return b.rec.calls.size() == 5; }));
        QCOMPARE(b.terminal, d + g + g + g + d);

        // Detached collector (the bootloader's use): the call changes nothing.
        b.link.AttachCollector(false);
        b.link.ReadForCycle(60000);
        QVERIFY(!b.link.ReadingPaused());
        b.link.AttachCollector(true);

        // A line that hangs up between two calls is reported lost at the next call, as
        // when it is watched all the time (not as a failing write later).
        QSignalSpy lost(&b.link, &SerialLink::PortLost);
        b.link.ReadForCycle(60000);
        b.peer.Close();
        TheClock().WaitMs(100);
        b.link.ReadForCycle(60000);
        QVERIFY(b.WaitFor([&] { return !lost.isEmpty(); }, 500));
        QVERIFY(!b.link.IsOpen());
    }

    // Without the port's read notifier (another system's port) the link reads as the
    // bytes come: a cycle holds nothing back, and frames arrive whole and in order.
    void readsAsBytesComeWithoutTheNotifier() {
        SerialLink::SetReadNotifierFinder([](QSerialPort&) -> QSocketNotifier* { return nullptr; });
        const auto restore = qScopeGuard([] { SerialLink::SetReadNotifierFinder(nullptr); });
        Bench b;
        QVERIFY(b.link.Open());
        const QByteArray d = Frame('D', 0, std::vector<uint8_t>(66, 0x30)), g = Frame('G', 0, {});
        b.link.ReadForCycle(60000);
        QVERIFY(!b.link.ReadingPaused());
        b.peer.Send(d.left(20));
        QVERIFY(b.WaitFor([&] { return b.terminal.size() == 20; }));
        b.peer.Send(d.mid(20) + g);
        QVERIFY(b.WaitFor([&] { return b.rec.calls.size() == 2; }));
        QCOMPARE(b.rec.calls, (QStringList{"D:12336", "G"}));
        QCOMPARE(b.terminal, d + g);
        QVERIFY(!b.link.ReadingPaused());
    }

    void sendFrameWritesAndEmptiesCollected() {
        Bench b;
        QVERIFY(b.OpenRaw());
        b.peer.Send("xyz");
        QVERIFY(b.link.WaitForBytes(3, 2000, TheClock()));
        b.link.Close();
        const uint8_t payload[3] = {1, 2, 3};
        b.link.SendFrame('s', 0, 3, payload); // closed: nothing written, the collected bytes emptied
        QVERIFY(b.link.Collected().empty());
        QVERIFY(b.fromTool.isEmpty());
        QVERIFY(b.link.Open());
        b.link.SendFrame('s', 0, 3, payload);
        QVERIFY(b.WaitFor([&] { return b.fromTool.size() >= 10; }));
        QCOMPARE(b.fromTool, QByteArray::fromHex("2361733D4D454045430D"));
    }

    // Writes go straight to the device until it takes no more; the rest waits in the
    // port's queue, and later writes queue behind it: the peer gets every byte in order.
    void writesKeepTheirOrderWhenTheLineBacksUp() {
        Bench b;
        QVERIFY(b.link.Open());
        QByteArray sent;
        for (int i = 0; i < 64; ++i) {
            QByteArray chunk(4096, char('A' + i % 26));
            chunk[0] = char(i);
            QCOMPARE(b.link.Write(chunk), SerialLink::WriteResult::Written);
            sent += chunk;
        }
        QVERIFY(b.WaitFor([&] { return b.fromTool.size() >= sent.size(); }, 10000));
        QVERIFY(b.fromTool == sent);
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
        LinkedBoard b;
        QVERIFY(b.started);
        QSignalSpy lost(&b.link, &SerialLink::PortLost);
        for (int cycle = 1; cycle <= 3; ++cycle) {
            QVERIFY(b.link.Open());
            QVERIFY(b.Answers());
            b.board.Vanish();
            QVERIFY(TheClock().WaitUntil([&] { return !b.link.IsOpen(); }, 2000));
            QCOMPARE(lost.count(), cycle);
            // the system's reason for a stale descriptor tells the user nothing
            const QString text = lost.last().first().toString();
            QVERIFY2(text.contains(QString("(Gerät %1 nicht mehr vorhanden - ausgesteckt?)").arg(b.Path())),
                     qPrintable(text));
            QVERIFY(b.board.Return());
        }
    }

    void reconnect_data() {
        QTest::addColumn<bool>("autoReconnect");
        QTest::addColumn<bool>("claimed");
        QTest::addColumn<bool>("heals");
        QTest::newRow("on") << true << false << true;
        QTest::newRow("off") << false << false << false;
        QTest::newRow("an update owns the line") << true << true << false;
    }
    // The device vanishes and comes back under the same path: reopened and working
    // again only when reconnect is on and no run owns the line.
    void reconnect() {
        QFETCH(bool, autoReconnect);
        QFETCH(bool, claimed);
        QFETCH(bool, heals);
        LinkedBoard b;
        QVERIFY(b.started);
        SerialLink& link = b.link;
        link.SetAutoReconnect(autoReconnect);
        QSignalSpy back(&link, &SerialLink::Reconnected);
        QSignalSpy opened(&link, &SerialLink::OpenChanged);
        QVERIFY(link.Open());
        std::optional<LineClaim> claim;
        if (claimed) claim.emplace(link);
        for (int cycle = 1; cycle <= 2; ++cycle) {
            b.board.Vanish();
            QVERIFY(TheClock().WaitUntil([&] { return !link.IsOpen(); }, 2000));
            QCOMPARE(link.Reconnecting(), heals);
            TheClock().WaitMs(400); // the watcher looks and finds nothing
            QVERIFY(b.board.Return());
            if (!heals) {
                TheClock().WaitMs(3 * PortWatcher::LookIntervalMs);
                QVERIFY(!link.IsOpen());
                QCOMPARE(back.count(), 0);
                return;
            }
            QVERIFY(TheClock().WaitUntil([&] { return link.IsOpen(); }, 3000));
            QCOMPARE(back.count(), cycle);
            QCOMPARE(back.last().first().toString(), b.Path());
            QVERIFY(!link.Reconnecting());
            QVERIFY(b.Answers());
        }
        QCOMPARE(opened.count(), 5); // open, then lost and back twice
        // An explicit close ends the watch.
        b.board.Vanish();
        QVERIFY(TheClock().WaitUntil([&] { return link.Reconnecting(); }, 2000));
        link.Close();
        QVERIFY(!link.Reconnecting());
        QVERIFY(b.board.Return());
        TheClock().WaitMs(3 * PortWatcher::LookIntervalMs);
        QVERIFY(!link.IsOpen());
    }

    // Where a vanished device is looked for: its path first, then its USB identity.
    void findingTheDeviceAgain() {
        auto entry = [](const char* path, const char* serial, quint16 vid, quint16 pid) {
            PortEntry e;
            e.devicePath = path;
            e.serialNumber = serial;
            e.usbAdapter = vid != 0;
            e.vendorId = vid;
            e.productId = pid;
            return e;
        };
        DeviceIdentity withSerial;
        withSerial.path = "/dev/ttyUSB1";
        withSerial.serialNumber = "A50285BI";
        withSerial.hasUsbIds = true;
        withSerial.vendorId = 0x0403;
        withSerial.productId = 0x6001;
        DeviceIdentity noSerial = withSerial;
        noSerial.serialNumber.clear();
        const QList<PortEntry> renamed = {entry("/dev/ttyUSB0", "OTHER", 0x0403, 0x6001),
                                          entry("/dev/ttyUSB2", "A50285BI", 0x0403, 0x6001)};
        const QList<PortEntry> oneAlike = {entry("/dev/ttyACM0", "", 0x2341, 0x0043),
                                           entry("/dev/ttyUSB3", "", 0x0403, 0x6001)};
        const QList<PortEntry> twoAlike =
            oneAlike + QList<PortEntry>{entry("/dev/ttyUSB4", "", 0x0403, 0x6001)};
        auto none = [](const QString&) { return false; };
        auto oldPath = [](const QString& p) { return p == "/dev/ttyUSB1"; };
        QCOMPARE(FindDevice(withSerial, renamed, oldPath), QString("/dev/ttyUSB1"));
        // the old name now held by another adapter
        const QList<PortEntry> taken = {entry("/dev/ttyUSB1", "OTHER", 0x0403, 0x6001)};
        QCOMPARE(FindDevice(withSerial, taken, oldPath), QString());
        QCOMPARE(FindDevice(withSerial, {}, none), QString());
#ifdef Q_OS_LINUX
        QCOMPARE(FindDevice(withSerial, renamed, none), QString("/dev/ttyUSB2"));
        QCOMPARE(FindDevice(withSerial, oneAlike, none), QString()); // a serial number must match
        QCOMPARE(FindDevice(noSerial, oneAlike, none), QString("/dev/ttyUSB3"));
        QCOMPARE(FindDevice(noSerial, twoAlike, none), QString()); // which one is ours?
#endif
        DeviceIdentity pty;
        pty.path = "/dev/pts/7";
        QCOMPARE(FindDevice(pty, oneAlike, none), QString());
    }

    void openFailureSaysWhy() {
        SerialLink link;
        link.SetPort(QStringLiteral("/dev/does-not-exist-qh-link"));
        QString error;
        QVERIFY(!link.Open(&error));
        QVERIFY(error.startsWith(QStringLiteral("/dev/does-not-exist-qh-link: ")));
        // the doctor's diagnosis in one sentence
        QVERIFY2(error.contains("/dev/does-not-exist-qh-link gibt es nicht"), qPrintable(error));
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

    // The simulated board greets at power-up and then answers only what it is asked.
    // With chatter it also streams, while a program talks to it: its run state, and the
    // receiver channels while the parameter editor asks for sets; the leave-debug frame
    // quiets it again.
    void simulatedBoardSpeaksWhenAsked_data() {
        QTest::addColumn<bool>("chatter");
        QTest::newRow("plain") << false;
        QTest::newRow("chatter") << true;
    }
    void simulatedBoardSpeaksWhenAsked() {
        QFETCH(bool, chatter);
        struct Channels : ParamReceiver {
            int frames = 0;
            int sets = 0;
            void ShowRxChannels(const Payload&) override { ++frames; }
            void SetParamSet(int) override {}
            void ReceiveParamSet(const Payload&) override { ++sets; }
            void ShowParamPages() override {}
        } channels;
        sim::SimOptions options;
        options.throttle = false;
        options.chatter = chatter;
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
        const uint8_t activeSet[3] = {255};
        if (!chatter) {
            // Each request answered once; a bus scan and the motor values get no answer.
            link.SendFrame('k', 1, 2, none);
            link.SendFrame('t', 0, 4, none);
            QVERIFY(quietFor(1300));
            link.SendFrame('q', 0, 1, activeSet);
            QVERIFY(waitFor([&] { return channels.sets == 1; }));
            QVERIFY(quietFor(1300));
            QCOMPARE(channels.sets, 1);
            return;
        }
        link.SendFrame('k', 1, 2, none); // a bus scan: talked to, no answer of its own
        QVERIFY(waitFor([&] { return rec.calls.contains("I"); }));
        QCOMPARE(channels.frames, 0);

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
