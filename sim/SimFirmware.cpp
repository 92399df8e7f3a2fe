/*
 * Plays the part of a Steer-Board's firmware on a SimBoard, answering protocol frames with moving
 * flight data, channel names and a small menu driven by keys. InstallFirmware registers the
 * handlers, which share one FirmwareState and reach it through Firmware(). Control and motor
 * frames write their bytes into that state; SimChannelValues and SimDisplayLines then compute the
 * replies from it and from the elapsed time. Keys can arrive in both control and display frames,
 * so both handlers consult keysCounted before they pass a press on to the menu.
 */
#include "sim/SimFirmware.h"

#include "link/Protocol.h"
#include "sim/SimBoard.h"

#include <cmath>

namespace qh::sim {

namespace {

// The order is the channel numbering: entry i names the value that SimChannelValues puts in v[i],
// so both must change together.
constexpr const char* Names[SimChannelCount] = {
    "Nick Winkel", "Roll Winkel",  "Gier Winkel", "Gas",          "Stick Nick",  "Stick Roll",   "Stick Gier",
    "Hoehe",       "Akku (0.1V)",  "Kompass",     "Gyro Nick",    "Gyro Roll",   "Gyro Gier",    "Acc Nick",
    "Acc Roll",    "Acc Z",        "Motor vorne", "Motor hinten", "Motor links", "Motor rechts", "Tasten",
    "Poti 1",      "Poti 2",       "Poti 3",      "Poti 4",       "Empfang",     "Temperatur",   "Zyklen",
    "Fehler",      "Strom (0.1A)", "Kapazitaet",  "Laufzeit (s)"};

constexpr int DisplayRequestKeys = 2; // 'h': byte 2 carries the keys pressed since the last request
constexpr int RunStatePeriodMs = 1000;
constexpr uint8_t EditorShown = 255; // 'h' byte 1 while the parameter editor is open

// The board display's own codes for the characters beyond ASCII.
uint8_t BoardCode(QChar c) {
    switch (c.unicode()) {
    case u'ä':
        return 0xE1;
    case u'ö':
        return 0xEF;
    case u'ü':
        return 0xF5;
    case u'ß':
        return 0xE2;
    case u'°':
        return 0xDF;
    default:
        // Other ASCII passes unchanged, and each remaining UTF-16 unit becomes one '?', which
        // keeps one byte per display column.
        return c.unicode() < 0x80 ? uint8_t(c.unicode()) : uint8_t('?');
    }
}

// Pads short text with blanks and cuts long text at 20 characters, so the result is always one
// full display row without a terminator.
std::array<uint8_t, 20> Line(const QString& text) {
    std::array<uint8_t, 20> bytes;
    bytes.fill(' ');
    for (int i = 0; i < 20 && i < text.size(); ++i)
        bytes[size_t(i)] = BoardCode(text[i]);
    return bytes;
}

// The state is const here, so a clock not yet started reads as time 0 instead of being started.
double Seconds(const FirmwareState& s) {
    return s.clock.isValid() ? s.clock.elapsed() / 1000.0 : 0.0;
}
// Stick bytes travel as two's complement: 200 becomes -56.
int Signed(uint8_t b) {
    return int(int8_t(b));
}
// Limits before rounding, so the cast to 16 bits cannot overflow: 40000 gives 32767.
int16_t Clamp(double v) {
    return int16_t(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
}

// Keys page through the menu: 1 back, 2 on, 3 to the start page, 4 counts.
void Press(FirmwareState& s, uint8_t keys) {
    // Adding SimMenuPages - 1 steps back without a negative remainder: page 0 becomes (0 + 4) % 5
    // = 4.
    if (keys & 1) s.menuPage = (s.menuPage + SimMenuPages - 1) % SimMenuPages;
    if (keys & 2) s.menuPage = (s.menuPage + 1) % SimMenuPages;
    // Runs after the two paging keys, so key 3 wins when several arrive together.
    if (keys & 4) s.menuPage = 0;
    if (keys & 8) ++s.key4Presses;
}

// Starts the clock on first use only; later calls leave it running, so the simulated curves
// continue without a jump.
FirmwareState& Firmware(SimBoard& b) {
    FirmwareState& s = b.State<FirmwareState>();
    if (!s.clock.isValid()) s.clock.start();
    return s;
}

} // namespace

const char* SimChannelName(int channel) {
    // The number can come straight from a label request's payload byte, so anything out of range
    // yields an empty name instead of reading past the table.
    return channel >= 0 && channel < SimChannelCount ? Names[channel] : "";
}

// Depends only on the state and the clock, so a test can set control or motor bytes and find them
// again in the result.
std::array<int16_t, SimChannelCount> SimChannelValues(const FirmwareState& s) {
    const double t = Seconds(s);
    const auto& c = s.control;
    std::array<int16_t, SimChannelCount> v{};
    v[0] = Clamp(300 * std::sin(t * 1.3) + 4 * Signed(c[3]));
    v[1] = Clamp(250 * std::sin(t * 1.7 + 1.0) + 4 * Signed(c[4]));
    // The turn stays below 360, but the stick is added afterwards, so the sum can leave the 0 to
    // 360 range.
    v[2] = Clamp(std::fmod(t * 20.0, 360.0) + Signed(c[5]));
    v[3] = c[6];
    v[4] = int16_t(Signed(c[3]));
    v[5] = int16_t(Signed(c[4]));
    v[6] = int16_t(Signed(c[5]));
    v[7] = Clamp(500 + 50 * std::sin(t * 0.2));
    // Tenths of a volt: loses 1 per minute and starts over after ten minutes, with a ripple of 2,
    // so it stays between 106 and 120.
    v[8] = Clamp(118 - std::fmod(t / 60.0, 10.0) + 2 * std::sin(t * 0.5));
    v[9] = Clamp(std::fmod(t * 10.0, 360.0));
    v[10] = Clamp(100 * std::sin(t * 3.1));
    v[11] = Clamp(90 * std::sin(t * 2.3 + 0.5));
    v[12] = Clamp(60 * std::sin(t * 0.9 + 2.0));
    v[13] = Clamp(40 * std::cos(t * 1.3));
    v[14] = Clamp(40 * std::cos(t * 1.7 + 1.0));
    v[15] = Clamp(512 + 10 * std::sin(t * 7.0));
    for (size_t m = 0; m < 4; ++m)
        v[16 + m] = s.motor[m];
    v[20] = int16_t(c[2] & 0x0F);
    for (size_t a = 0; a < 4; ++a)
        v[21 + a] = c[7 + a];
    v[25] = 200;
    v[26] = Clamp(23 + std::sin(t * 0.1));
    v[27] = int16_t(uint16_t(s.dataFrames));
    // Keeps the low 16 bits of the frame count, so the channel turns negative after 32767 frames
    // instead of sticking there as a clamped value would.
    v[28] = 0;
    // Idle draw of 5 tenths of an ampere plus a tenth of the motor sum: four motors at 100 give 5
    // + 40 = 45, shown as 4.5 A.
    v[29] = Clamp(5 + (s.motor[0] + s.motor[1] + s.motor[2] + s.motor[3]) / 10.0);
    v[30] = Clamp(t * 2);
    v[31] = Clamp(t);
    return v;
}

std::array<std::array<uint8_t, 20>, 4> SimDisplayLines(const FirmwareState& s) {
    const auto v = SimChannelValues(s);
    QString l[4];
    switch (s.menuPage) {
    case 0:
        l[0] = QStringLiteral("Steer-Board  (Sim)");
        l[1] =
            QStringLiteral("Version V%1.%2").arg(s.versionMajor).arg(s.versionMinor, 2, 10, QLatin1Char('0'));
        // Quotient and remainder split the tenths: 118 prints as 11.8. This relies on the value
        // being positive, as a negative one would put a sign in both halves.
        l[2] = QStringLiteral("Akku: %1.%2 V").arg(v[8] / 10).arg(v[8] % 10);
        l[3] = QStringLiteral("<1  2>  3:Menü");
        break;
    case 1:
        l[0] = QStringLiteral("Lage");
        l[1] = QStringLiteral("Nick:%1 Roll:%2").arg(v[0] / 10, 4).arg(v[1] / 10, 4);
        l[2] = QStringLiteral("Gier: %1°").arg(v[2], 3);
        l[3] = QStringLiteral("Höhe: %1").arg(v[7]);
        break;
    case 2:
        l[0] = QStringLiteral("Motoren");
        l[1] = QStringLiteral("vorne %1 hinten %2").arg(s.motor[0], 3).arg(s.motor[1], 3);
        l[2] = QStringLiteral("links %1 rechts %2").arg(s.motor[2], 3).arg(s.motor[3], 3);
        l[3] = QStringLiteral("Strom: %1.%2 A").arg(v[29] / 10).arg(v[29] % 10);
        break;
    case 3:
        l[0] = QStringLiteral("Empfänger");
        l[1] = QStringLiteral("Gas:%1 Nick:%2").arg(v[3], 3).arg(v[4], 4);
        l[2] = QStringLiteral("Roll:%1 Gier:%2").arg(v[5], 4).arg(v[6], 4);
        l[3] = QStringLiteral("Temp: %1°C").arg(v[26]);
        break;
    default:
        l[0] = QStringLiteral("Tasten");
        l[1] = QStringLiteral("Taste 4 gedrückt:");
        l[2] = QStringLiteral("%1 mal").arg(s.key4Presses);
        l[3] = QStringLiteral("Grüße vom Board");
        break;
    }
    return {Line(l[0]), Line(l[1]), Line(l[2]), Line(l[3])};
}

QByteArray SimBanner(const FirmwareState& s) {
    // The minor version is padded to two digits, so 1 and 5 read V1.05. Console text goes out as
    // Latin-1, not in the display's character codes.
    return QStringLiteral("\r\nSteer-Board (Sim) V%1.%2 - bereit\r\n")
        .arg(s.versionMajor)
        .arg(s.versionMinor, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

void InstallFirmware(SimBoard& board) {
    board.OnPowerUp([](SimBoard& b) { b.SendBytes(SimBanner(Firmware(b))); });
    board.RegisterFrame(proto::SyncRequest, [](SimBoard& b, uint8_t address, const uint8_t*, int) {
        // Called for its side effect: the first sync request starts the clock if nothing has done
        // so yet.
        Firmware(b);
        b.SendFrame(proto::SyncReply, address, nullptr, 0);
    });
    board.RegisterFrame(proto::VersionRequest, [](SimBoard& b, uint8_t address, const uint8_t*, int) {
        const FirmwareState& s = Firmware(b);
        const uint8_t reply[3] = {s.versionMajor, s.versionMinor, s.compat};
        b.SendFrame(proto::VersionReply, address, reply, 3);
    });
    // The label number travels in the address position as '0' + index.
    board.RegisterFrame(proto::LabelRequest, [](SimBoard& b, uint8_t, const uint8_t* payload, int length) {
        const int index = length >= 1 ? payload[0] : 0;
        uint8_t text[16] = {};
        const QByteArray name = Firmware(b).namePrefix + SimChannelName(index);
        // Shorter names are filled up with zeros; one of 16 characters or more is cut and has no
        // terminating zero.
        for (int i = 0; i < 16 && i < name.size(); ++i)
            text[i] = uint8_t(name[i]);
        // Taking off 'a' cancels the 'a' that is added to an address on the wire. Index 0 gives 48
        // - 97, which wraps to 207, and 207 + 97 wraps back to 48, which is '0'.
        b.SendFrame(proto::LabelReply, uint8_t('0' + index - 'a'), text, 16);
    });
    board.RegisterFrame(proto::ControlValues,
                        [](SimBoard& b, uint8_t address, const uint8_t* payload, int length) {
                            FirmwareState& s = Firmware(b);
                            // A short frame replaces only the bytes it brings; the others keep
                            // their last values.
                            for (int i = 0; i < int(s.control.size()) && i < length; ++i)
                                s.control[size_t(i)] = payload[i];
                            // The control values carry the keys while they are held: a new one is a press.
                            const uint8_t held = s.control[2] & 0x0F;
                            Press(s, held & ~s.keysCounted);
                            // Released keys drop out so that their next press counts again. With
                            // keys 1 and 2 counted and 2 and 3 held, only 3 is pressed, and 2 and
                            // 3 stay counted.
                            s.keysCounted = (s.keysCounted | held) & held;
                            ++s.dataFrames;
                            // Two leading bytes, then 32 channels of two bytes each: 2 + 64 = 66.
                            // Byte 1 stays 0.
                            uint8_t reply[66] = {};
                            reply[0] = s.runState;
                            const auto v = SimChannelValues(s);
                            for (int c = 0; c < SimChannelCount; ++c) {
                                // Low byte first: -2 is 0xFFFE and goes out as FE FF.
                                reply[2 + 2 * c] = uint8_t(uint16_t(v[size_t(c)]) & 0xFF);
                                reply[3 + 2 * c] = uint8_t(uint16_t(v[size_t(c)]) >> 8);
                            }
                            b.SendFrame(proto::DebugData, address, reply, sizeof reply);
                        });
    board.RegisterFrame(
        proto::DisplayRequest, [](SimBoard& b, uint8_t address, const uint8_t* payload, int length) {
            FirmwareState& s = Firmware(b);
            const uint8_t keys = length > DisplayRequestKeys ? payload[DisplayRequestKeys] & 0x0F : 0;
            // SimParams reads this flag to keep the receiver channels streaming; a request too
            // short to carry the byte clears it.
            s.editorShown = length > 1 && payload[1] == EditorShown;
            Press(s, keys & ~s.keysCounted);
            // Only adds keys, because this frame reports presses and not releases; the next
            // control frame drops those no longer held.
            s.keysCounted |= keys;
            // Built after Press, so the reply already shows the page the key has just selected.
            const auto lines = SimDisplayLines(s);
            for (int i = 0; i < 4; ++i)
                b.SendFrame(proto::DisplayLine(i), address, lines[size_t(i)].data(), 20);
        });
    // Nothing is sent back; the values show up in the motor and current channels of later replies.
    board.RegisterFrame(proto::MotorValues, [](SimBoard& b, uint8_t, const uint8_t* payload, int length) {
        FirmwareState& s = Firmware(b);
        for (int i = 0; i < 4 && i < length; ++i)
            s.motor[size_t(i)] = payload[i];
    });
    // Bus scan and the leave-debug frame need no answer.
    board.RegisterFrame(proto::BusScan, [](SimBoard&, uint8_t, const uint8_t*, int) {});
    // The leave-debug frame: the program is done, the board falls quiet.
    board.RegisterFrame(proto::Idle, [](SimBoard& b, uint8_t, const uint8_t*, int) {
        // Clears the motors too, as no further motor frame would bring them back to zero.
        Firmware(b).motor = {};
        Firmware(b).editorShown = false;
        b.StopTalking();
    });
    board.AddPeriodic(RunStatePeriodMs, [](SimBoard& b) {
        const uint8_t state[3] = {Firmware(b).runState, 0, 0};
        b.SendFrame(proto::RunState, 0, state, 1);
    });
}

} // namespace qh::sim
