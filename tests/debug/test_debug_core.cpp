/*
 * Checks the debug window's logic without a window or a board: which frames the poll schedule
 * sends on which tick, how a session restores its inputs and synchronises, and how received
 * payloads become labels, display lines, values and versions. The schedule tests set a PollState,
 * run ticks through Run, and compare the frames, written as text by Describe, with the expected
 * list. State stays in the PollSchedule between runs, so a test can change keys or replies between
 * two ticks. The last test holds the LED font against the Windows-1252 characters.
 */
#include "base/SettingsStore.h"
#include "base/Windows1252.h"
#include "debug/ChannelModel.h"
#include "debug/DebugSession.h"
#include "debug/LedMatrix.h"
#include "debug/PollSchedule.h"

#include "tests/common/TestSupport.h"

#include <QTest>

using namespace qh;

// Makes the two structs known to Qt's meta-type system, which the columns of a QTest data table
// rely on. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(qh::PollInputs)
Q_DECLARE_METATYPE(qh::PollState)

namespace {

// "tick letter+address payload-as-sent": the payload shows every byte that
// travels, i.e. whole groups of three.
QString Describe(uint32_t tick, const OutFrame& f) {
    // Rounds the length up to a multiple of three: 1 becomes 3, 4 becomes 6, and 0 stays 0. An
    // empty payload leaves a blank at the end of the text, which trimmed() removes, hence "2 v0".
    const qsizetype wire = qsizetype((f.length + 2) / 3 * 3);
    const QByteArray bytes(reinterpret_cast<const char*>(f.payload.data()), wire);
    return QStringLiteral("%1 %2%3 %4")
        .arg(tick)
        .arg(QLatin1Char(f.letter))
        .arg(f.address)
        .arg(QString::fromLatin1(bytes.toHex()))
        .trimmed();
}

// Runs the given number of ticks and returns the frames sent. letters only filters what is listed;
// the other frames are still sent and still change the state. poll keeps its state, so a second
// call goes on at the next tick number.
QStringList Run(PollSchedule& poll, const PollInputs& in, int ticks, const QString& letters = {}) {
    QStringList out;
    for (int i = 0; i < ticks; ++i)
        poll.Tick(in, [&](const OutFrame& f) {
            // tickCount is read during the send, when the tick has already been counted: the first
            // tick of a new schedule shows as 1.
            if (letters.isEmpty() || letters.contains(QLatin1Char(f.letter)))
                out << Describe(poll.state.tickCount, f);
        });
    return out;
}

// A schedule state with the board synchronised. By default the version is still unknown and labels
// are still wanted, so a test that wants neither v nor a frames passes (true, false).
PollState Synced(bool versionKnown = false, bool labelsPending = true) {
    PollState s;
    s.debugOutActive = true;
    s.versionKnown = versionKnown;
    s.labelRequestPending = labelsPending;
    return s;
}

// The payload of a c frame with no key held and all analog inputs at zero: 12 bytes.
const QString C0 = QStringLiteral("000000000000000000000000");

using test::P;

} // namespace

class DebugCoreTest : public QObject {
    Q_OBJECT
private slots:
    void schedule_data() {
        QTest::addColumn<PollState>("state");
        QTest::addColumn<PollInputs>("in");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QStringList>("frames");

        PollInputs in;
        QTest::newRow("not synchronised: only g") << PollState() << in << 3 << QString()
                                                  << QStringList{"1 g0 000000", "2 g0 000000", "3 g0 000000"};
        PollInputs at3 = in;
        at3.address = 3;
        QTest::newRow("g to the device address")
            << PollState() << at3 << 1 << QString() << QStringList{"1 g3 000000"};

        // Shows the basic rhythm: k on odd ticks, requests and control values on even ones, with v
        // ahead of c and h last. Labels are pending here as well, yet no a frame appears: the
        // version is asked for first.
        QTest::newRow("synchronised, version unknown")
            << Synced() << in << 6 << QString()
            << QStringList{"1 k1 000000", "2 v0",        "2 c0 " + C0, "3 k1 000000", "4 v0",
                           "4 c0 " + C0,  "5 k1 000000", "6 v0",       "6 c0 " + C0,  "6 h0 000500"};
        PollState labels = Synced(true);
        labels.labelRequestIndex = 5;
        // With the version known, the label request takes the place of v, and the index 5 is its
        // first payload byte.
        QTest::newRow("label request with its index")
            << labels << in << 2 << QString() << QStringList{"1 k1 000000", "2 a0 050000", "2 c0 " + C0};
        QTest::newRow("all labels in: no a, no v")
            << Synced(true, false) << in << 4 << QStringLiteral("va") << QStringList{};

        QTest::newRow("bus count 1") << Synced() << in << 6 << QStringLiteral("k")
                                     << QStringList{"1 k1 000000", "3 k1 000000", "5 k1 000000"};
        PollInputs bus3 = in;
        bus3.busDeviceCount = 3;
        // The k frames go round the bus addresses, one per odd tick: 1, 2, 3, then 1 again on tick
        // 7.
        QTest::newRow("bus count 3") << Synced() << bus3 << 8 << QStringLiteral("k")
                                     << QStringList{"1 k1 000000", "3 k2 000000", "5 k3 000000",
                                                    "7 k1 000000"};

        // Both intervals give the same frames, as control values go out on even ticks only; 50 ms
        // cannot make them more frequent than 100 ms.
        for (int ms : {50, 100}) {
            PollInputs i = in;
            i.debugIntervalMs = ms;
            QTest::newRow(qPrintable(QStringLiteral("control every even tick at %1 ms").arg(ms)))
                << Synced(true, false) << i << 8 << QStringLiteral("c")
                << QStringList{"2 c0 " + C0, "4 c0 " + C0, "6 c0 " + C0, "8 c0 " + C0};
        }
        PollInputs slow = in;
        slow.debugIntervalMs = 150;
        // The expected ticks fit a tick of 50 ms: 150 ms are 3 ticks, and of the multiples of 3
        // only the even ones count, so 6 and 12.
        QTest::newRow("control at 150 ms: every 6th tick")
            << Synced(true, false) << slow << 12 << QStringLiteral("c")
            << QStringList{"6 c0 " + C0, "12 c0 " + C0};
        PollInputs display50 = in;
        display50.displayIntervalMs = 50;
        QTest::newRow("display at 50 ms") << Synced(true, false) << display50 << 4 << QStringLiteral("h")
                                          << QStringList{"2 h0 000500", "4 h0 000500"};
        // Uses the unchanged inputs, so this row also fixes the default display interval.
        QTest::newRow("display at 150 ms") << Synced(true, false) << in << 12 << QStringLiteral("h")
                                           << QStringList{"6 h0 000500", "12 h0 000500"};

        // The t frame is sent even with the motor test off, and then holds zeros whatever the
        // motor values are meant to be later; the next rows switch the test on.
        QTest::newRow("motor values off: zeros every 10th tick")
            << Synced(true, false) << in << 20 << QStringLiteral("t")
            << QStringList{"10 t0 000000000000", "20 t0 000000000000"};
        PollInputs motor = in;
        motor.motorTest = true;
        motor.motor = {10, 20, 30, 40};
        // The motor test silences all other frames: neither the g of an unsynchronised schedule
        // nor the k, v, c and h of a synchronised one appear. The values 10, 20, 30, 40 travel as
        // 0a 14 1e 28, followed by two zero bytes.
        QTest::newRow("motor test, not synchronised: only t")
            << PollState() << motor << 20 << QString()
            << QStringList{"10 t0 0a141e280000", "20 t0 0a141e280000"};
        QTest::newRow("motor test while synchronised: only t")
            << Synced() << motor << 10 << QString() << QStringList{"10 t0 0a141e280000"};

        PollInputs controls = in;
        controls.analog = {-1, 127, -127, 200};
        controls.analogFields = {1, 2, 3, 255};
        // After three key bytes come the four analog values as single bytes, -1 as ff, -127 as 81
        // and 200 as c8, then the four fields 01 02 03 ff and a closing zero.
        QTest::newRow("control values, An0 at -1")
            << Synced(true, false) << controls << 2 << QStringLiteral("c")
            << QStringList{"2 c0 000000ff7f81c8010203ff00"};

        PollState key = Synced(true, false);
        key.keyLatch[2] = true;
        // Key index 2 is bit 2, so 04, in the third byte of both frames. The latch outlasts the c
        // frames of ticks 2, 4 and 6 and is cleared only when the h frame of tick 6 has carried
        // it; the c frame of tick 8 is back to zeros.
        QTest::newRow("key 3 in c and h, then cleared")
            << key << in << 8 << QStringLiteral("ch")
            << QStringList{"2 c0 000004000000000000000000", "4 c0 000004000000000000000000",
                           "6 c0 000004000000000000000000", "6 h0 000504", "8 c0 " + C0};
        PollState clicked = Synced(true, false);
        clicked.keyClicked[2] = true; // pressed and released before any request
        // Only keyClicked is set, not the latch, so no c frame carries the key and the h frame has
        // to report it.
        QTest::newRow("key 3 clicked: in the next h only, then cleared")
            << clicked << in << 12 << QStringLiteral("h") << QStringList{"6 h0 000504", "12 h0 000500"};
        PollInputs editor = in;
        editor.editorVisible = true;
        QTest::newRow("editor open: display byte 1 is 255")
            << Synced(true, false) << editor << 6 << QStringLiteral("h") << QStringList{"6 h0 00ff00"};
    }
    void schedule() {
        QFETCH(PollState, state);
        QFETCH(PollInputs, in);
        QFETCH(int, ticks);
        QFETCH(QString, letters);
        QFETCH(QStringList, frames);
        PollSchedule poll;
        // Replaces the whole state, tick count included, so each row starts from tick 1.
        poll.state = state;
        QCOMPARE(Run(poll, in, ticks, letters), frames);
    }

    void keyPressShiftsThePhase() {
        // A key press runs an extra cycle: the next timer tick is odd instead of even.
        PollSchedule poll;
        poll.state = Synced(true, false);
        PollInputs in;
        Run(poll, in, 1);
        poll.state.keyLatch[0] = true;
        // The extra cycle is an ordinary Tick. It is number 2, an even one, so the key goes out at
        // once; the timer's next tick is then number 3 and sends k.
        QCOMPARE(Run(poll, in, 1, QStringLiteral("ck")), QStringList{"2 c0 000001000000000000000000"});
        QCOMPARE(Run(poll, in, 1, QStringLiteral("ck")), QStringList{"3 k1 000000"});
    }

    // A click whose key a control frame carried has reached the board: the next display
    // request does not report it a second time once the key is up.
    void clickCarriedByControlValuesIsNotRepeated() {
        PollSchedule poll;
        poll.state = Synced(true, false);
        PollInputs in;
        Run(poll, in, 1);
        // The key is both held and marked as clicked, unlike in the schedule row where only the
        // click is set. The c frame of tick 2 carries it as bit 3, 08, which must also clear the
        // click.
        poll.state.keyLatch[3] = poll.state.keyClicked[3] = true; // pressed
        QCOMPARE(Run(poll, in, 1, QStringLiteral("ch")), QStringList{"2 c0 000008000000000000000000"});
        poll.state.keyLatch[3] = false; // released
        // Ticks 3 to 6, up to the first display request; its last byte must be 00.
        QCOMPARE(Run(poll, in, 4, QStringLiteral("h")), QStringList{"6 h0 000500"});
    }

    void watchdog() {
        PollSchedule poll;
        poll.state = Synced(true, false);
        PollInputs in;
        int fired = 0;
        uint32_t firedAt = 0;
        // No reply is fed in, so the schedule sees silence throughout. Tick only reports the
        // timeout by returning true; the reset is the caller's part, done here by NoConnection.
        for (int i = 0; i < 130; ++i)
            if (poll.Tick(in, [](const OutFrame&) {})) {
                ++fired;
                if (!firedAt) firedAt = poll.state.tickCount;
                poll.NoConnection();
            }
        // 61 even cycles without data: cycle 122.
        QCOMPARE(firedAt, 122u);
        // After NoConnection the schedule is no longer synchronised, and the 8 ticks left must not
        // fire again.
        QCOMPARE(fired, 1);
        QVERIFY(!poll.state.debugOutActive);
        // The tick count runs on through the reset: 130 ticks are done, so the first g seen here
        // has number 131.
        QCOMPARE(Run(poll, in, 1), QStringList{"131 g0 000000"});
    }

    void laterStepsSeeRepliesDispatchedDuringASend() {
        // The send pumps messages: a watchdog reset that lands while 'v' is sent
        // keeps the cycle from sending control values.
        PollSchedule poll;
        poll.state = Synced();
        // Uses up the odd tick 1, so the next one is an even tick, which would send v and then c.
        Run(poll, PollInputs(), 1);
        QStringList sent;
        poll.Tick(PollInputs(), [&](const OutFrame& f) {
            sent << QString(QLatin1Char(f.letter));
            // Changes the state from inside the send callback, while Tick is still at work; Tick
            // must look at the state again before its next step.
            if (f.letter == 'v') poll.NoConnection();
        });
        QCOMPARE(sent, QStringList{"v"});
    }

    void labelLoading() {
        PollSchedule poll;
        poll.LabelReceived(7); // out of order: still one step on
        QCOMPARE(poll.state.labelRequestIndex, uint8_t(1));
        QVERIFY(poll.state.labelRequestPending);
        // Label 31, the last channel, ends the loading although the index has only reached 1.
        poll.LabelReceived(31);
        QVERIFY(!poll.state.labelRequestPending);
        poll.RequestLabels();
        QCOMPARE(poll.state.labelRequestIndex, uint8_t(0));
        QVERIFY(poll.state.labelRequestPending);
        // Label 30 answered twice (a late reply): the index reaches 32 without label
        // 31, and no request for a label past the last channel follows.
        poll.state.labelRequestIndex = 30;
        poll.LabelReceived(30);
        poll.LabelReceived(30);
        QVERIFY(!poll.state.labelRequestPending);
    }

    // The stored inputs come back within their limits; a missing key keeps the default.
    void storedInputs_data() {
        QTest::addColumn<QStringList>("stored");  // key=value in subkey Debug
        QTest::addColumn<QList<int>>("restored"); // address, bus devices, intervals, An4..An7
        // The order is that of the restored column; the defaults are address 0, one bus device,
        // 100 ms and 150 ms.
        QTest::newRow("nothing stored") << QStringList{} << QList<int>{0, 1, 100, 150, 0, 0, 0, 0};
        QTest::newRow("in range") << QStringList{"SEAdresse_Value=26", "SEAnzahlSPS_Value=3",
                                                 "REDebugIntervall_Value=250",
                                                 "RERemoteDisplayIntervall_Value=50", "An5_Value=255"}
                                  << QList<int>{26, 3, 250, 50, 0, 255, 0, 0};
        // Each value lies just or far outside its range and comes back as the nearest limit: 27 as
        // 26, 0 devices as 1, 10 ms as 50, 20000 ms as 10000, -1 as 0 and 256 as 255.
        QTest::newRow("beyond the limits") << QStringList{"SEAdresse_Value=27",
                                                          "SEAnzahlSPS_Value=0",
                                                          "REDebugIntervall_Value=10",
                                                          "RERemoteDisplayIntervall_Value=20000",
                                                          "An4_Value=-1",
                                                          "An7_Value=256"}
                                           << QList<int>{26, 1, 50, 10000, 0, 0, 0, 255};
    }
    void storedInputs() {
        QFETCH(QStringList, stored);
        QFETCH(QList<int>, restored);
        // Must come before the first use of Settings() here: each row then starts with a fresh
        // store and sees no keys of the row before.
        test::TempSettings temp;
        for (const QString& kv : stored)
            Settings().SetInt(DebugSession::SettingsSubkey, kv.section('=', 0, 0),
                              kv.section('=', 1).toInt());
        DebugSession session({});
        session.Restore(Settings());
        const QList<int> got{session.DeviceAddress(),     session.BusDeviceCount(), session.DebugIntervalMs(),
                             session.DisplayIntervalMs(), session.AnalogField(0),   session.AnalogField(1),
                             session.AnalogField(2),      session.AnalogField(3)};
        QCOMPARE(got, restored);
        // The static lookup reads the address without a session and must apply the same limits as
        // Restore.
        QCOMPARE(DebugSession::StoredDeviceAddress(Settings()), restored[0]);
        // What is saved is what the next session restores.
        session.Save(Settings());
        DebugSession next({});
        // 400 is in none of the rows, so a match below shows that Restore has replaced it.
        next.SetDebugIntervalMs(400);
        next.Restore(Settings());
        QCOMPARE(next.DebugIntervalMs(), restored[2]);
        QCOMPARE(next.AnalogField(3), restored[7]);
    }

    // The frames a session sends outside the poll cycle.
    void sessionFrames() {
        QStringList sent;
        DebugSession session([&](const OutFrame& f) { sent << Describe(0, f); });
        session.SetDeviceAddress(4);
        uint8_t buf[RxPayloadSize];
        // The third byte, 6 instead of 7, makes the board incompatible. Its version still counts
        // as known, but no g frame goes out.
        QVERIFY(!session.VersionReceived(P({1, 5, 6}, buf)));
        QVERIFY(session.poll.state.versionKnown);
        QVERIFY(sent.isEmpty()); // an incompatible board is not synchronised
        QVERIFY(session.VersionReceived(P({1, 5, 7}, buf)));
        // A compatible version makes the session send g to its device address at once, outside any
        // poll tick; the 0 in front is the tick passed to Describe above.
        QCOMPARE(sent, QStringList{"0 g4 000000"});
        QCOMPARE(session.BoardVersion().Text(), QStringLiteral("V1.05"));

        sent.clear();
        session.SyncReplied();
        session.SetDeviceAddress(5);
        session.Reconnect();
        QVERIFY(!session.poll.state.debugOutActive);
        QVERIFY(!session.poll.state.versionKnown);
        session.SendClosingFrames();
        // Lists the frames of Reconnect and SendClosingFrames together. The i frames go to address
        // 0, while t with zeros goes to the device address 5. The extra parentheses keep the
        // commas in the braces from splitting the macro's arguments.
        QCOMPARE(sent, (QStringList{"0 i0 000000000000", "0 t5 000000000000", "0 i0 000000000000"}));
    }

    void labelText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The length is given because a QByteArray made from a plain C string would itself end at
        // the zero, and the bytes behind it would never reach LabelText.
        QTest::newRow("zero ends it") << QByteArray("Gas\0xyz", 7) << "Gas";
        // Offers 19 characters; the text is cut after 16.
        QTest::newRow("16 without zero, whole") << QByteArray("ABCDEFGHIJKLMNOPQRS") << "ABCDEFGHIJKLMNOP";
        QTest::newRow("blanks and controls trimmed") << QByteArray(" \t Nick \x01", 9) << "Nick";
        QTest::newRow("inner blanks kept") << QByteArray("  Motor vorne  ") << "Motor vorne";
        QTest::newRow("empty") << QByteArray("\0", 1) << "";
        QTest::newRow("Windows-1252") << QByteArray("H\xf6he \x80") << QString::fromUtf8("Höhe €");
    }
    void labelText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        uint8_t buf[RxPayloadSize];
        QCOMPARE(channels::LabelText(P(std::vector<uint8_t>(bytes.begin(), bytes.end()), buf)), text);
    }

    void displayLine() {
        uint8_t buf[RxPayloadSize];
        std::vector<uint8_t> line(20, ' ');
        // Codes of the display's own character set. 0xE1 and 0xE4 both come out as ä, and plain
        // ASCII passes unchanged.
        const uint8_t codes[] = {0xE1, 0xEF, 0xF5, 0xE2, 0xDF, 0xE4, 'A'};
        std::copy(std::begin(codes), std::end(codes), line.begin());
        const QString shown = channels::DisplayLine(P(line, buf));
        // Blanks at the end stay, unlike in a label, so the line keeps its full width of 20.
        QCOMPARE(shown.size(), 20);
        QCOMPARE(shown.left(7), QString::fromUtf8("äöüß°äA"));
    }

    void debugValues() {
        uint8_t buf[RxPayloadSize];
        // Two leading bytes and 32 channels of two bytes each: channel n starts at 2 + 2n, so
        // channel 31 at 64. The low byte comes first: 0x39, 0x30 is 0x3039, or 12345.
        std::vector<uint8_t> d(66, 0);
        d[2] = 0xFF, d[3] = 0xFF;   // channel 0
        d[4] = 0x00, d[5] = 0x80;   // channel 1
        d[64] = 0x39, d[65] = 0x30; // channel 31
        const auto v = channels::DebugValues(P(d, buf));
        QCOMPARE(v[0], int16_t(-1));
        QCOMPARE(v[1], int16_t(-32768));
        QCOMPARE(v[31], int16_t(12345));
    }

    void version() {
        uint8_t buf[RxPayloadSize];
        QVERIFY(channels::Version::From(P({1, 5, 7}, buf)).Compatible());
        // Same 1.05 as above; only the third byte differs, and the message reports it as uC:6
        // against PC:7.
        const auto v = channels::Version::From(P({1, 5, 6}, buf));
        QVERIFY(!v.Compatible());
        QCOMPARE(
            v.Incompatible(),
            QStringLiteral("Steer-Board V1.05 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:7 != uC:6)\n\r"
                           "SETTINGS deaktiviert !\n\rUpdatefunktionen noch aktiv !"));
    }

    void activity() {
        QStringList shown;
        // Four characters in turn; the fifth call, with 4, has to start over with the first.
        for (uint32_t i = 0; i < 5; ++i)
            shown << channels::ActivityCharacter(i);
        QCOMPARE(shown, (QStringList{"|", "/", "-", "\\", "|"}));
    }

    void ledFontCoversWindows1252() {
        // U+4E00 is a Chinese character, used here as one the font does not draw; its glyph is
        // what the umlauts below must differ from.
        const LedMatrix::Glyph box = LedMatrix::GlyphFor(QChar(0x4E00));
        for (int code = 0x20; code <= 0xFF; ++code) {
            // 0x7F is the DEL control character, and Windows-1252 assigns no character to the
            // other five codes.
            if (code == 0x7F || code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D)
                continue;
            const QChar c = FromWindows1252(uint8_t(code));
            QVERIFY2(LedMatrix::HasGlyph(c),
                     qPrintable(QStringLiteral("no glyph for 0x%1").arg(code, 2, 16)));
        }
        // The display's own letters are drawn, each unlike its base letter.
        for (const auto& [letter, base] : {std::pair{u'ä', u'a'}, {u'ö', u'o'}, {u'ü', u'u'}, {u'ß', u'B'}}) {
            QVERIFY(LedMatrix::GlyphFor(QChar(letter)) != box);
            QVERIFY(LedMatrix::GlyphFor(QChar(letter)) != LedMatrix::GlyphFor(QChar(base)));
        }
        QVERIFY(LedMatrix::GlyphFor(QChar(u'°')) != LedMatrix::GlyphFor(QChar(u'o')));
        // The blank is part of the font, as the loop above requires, but its glyph has no lit dots
        // and equals an empty one.
        QCOMPARE(LedMatrix::GlyphFor(QChar(u' ')), LedMatrix::Glyph{});
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(DebugCoreTest)
#include "test_debug_core.moc"
