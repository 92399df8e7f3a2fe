/*
 * Decides which frames leave on each poll tick and builds them. Until debug output is active, and
 * outside a motor test, each tick sends just a sync request. After that odd ticks scan the bus and
 * even ticks carry the rest: version or labels, motor values, control values, display request. The
 * state is shared with the receive handlers and may change during any send, so the later steps
 * read it afresh.
 */
#include "debug/PollSchedule.h"

#include "link/Protocol.h"

namespace qh {

namespace {
OutFrame Make(char letter, uint8_t address, uint32_t length) {
    OutFrame f;
    f.letter = letter;
    f.address = address;
    f.length = length;
    return f;
}
// Keeps the low eight bits, so negative values travel as two's complement: -127 becomes 129.
uint8_t Byte(int v) {
    return static_cast<uint8_t>(v & 0xFF);
}
// An interval field's divisor; a value below one step would divide by zero.
uint32_t Divisor(int intervalMs) {
    // Whole ticks, rounded down: 150 ms gives 3, 120 ms gives 2, and 0 or a negative value gives
    // 1.
    return uint32_t(intervalMs > PollSchedule::TickMs ? intervalMs / PollSchedule::TickMs : 1);
}
} // namespace

// Key i sets bit i: keys 0 and 2 held give 1 + 4 = 5.
uint8_t PollSchedule::KeyBits(const std::array<bool, 4>& keys) {
    uint8_t bits = 0;
    for (int i = 0; i < 4; ++i)
        if (keys[size_t(i)]) bits |= uint8_t(1u << i);
    return bits;
}

OutFrame PollSchedule::SyncRequest(uint8_t address) {
    OutFrame f = Make(proto::SyncRequest, address, 1);
    f.payload[0] = SyncPayloadByte;
    return f;
}

OutFrame PollSchedule::BusScan(uint8_t address) {
    return Make(proto::BusScan, address, 2);
}
OutFrame PollSchedule::VersionRequest(uint8_t address) {
    return Make(proto::VersionRequest, address, 0);
}

OutFrame PollSchedule::LabelRequest(uint8_t address, uint8_t index) {
    OutFrame f = Make(proto::LabelRequest, address, 1);
    f.payload[0] = index;
    return f;
}

OutFrame PollSchedule::MotorValues(uint8_t address, const std::array<uint8_t, 4>& values) {
    OutFrame f = Make(proto::MotorValues, address, 4);
    for (size_t i = 0; i < 4; ++i)
        f.payload[i] = values[i];
    return f;
}

// Bytes 0 and 1 stay zero, byte 2 holds the keys, 3 to 6 the analog values and 7 to 10 the analog
// fields, which makes the length of 11.
OutFrame PollSchedule::ControlValues(const PollInputs& in, const std::array<bool, 4>& keys) {
    OutFrame f = Make(proto::ControlValues, in.address, 11);
    f.payload[2] = KeyBits(keys);
    for (size_t i = 0; i < 4; ++i)
        f.payload[3 + i] = Byte(in.analog[i]);
    for (size_t i = 0; i < 4; ++i)
        f.payload[7 + i] = Byte(in.analogFields[i]);
    return f;
}

OutFrame PollSchedule::DisplayRequest(const PollInputs& in, const std::array<bool, 4>& keys) {
    OutFrame f = Make(proto::DisplayRequest, in.address, 2);
    f.payload[1] = in.editorVisible ? 255 : 5;
    f.payload[2] = KeyBits(keys);
    return f;
}

OutFrame PollSchedule::Idle() {
    return Make(proto::Idle, 0, 4);
}

bool PollSchedule::Tick(const PollInputs& in, const Sender& send) {
    PollState& s = state;
    ++s.tickCount;
    if (!in.motorTest && !s.debugOutActive) {
        send(SyncRequest(in.address));
        return false;
    }
    if (s.tickCount % 2 == 1) {
        if (!in.motorTest) {
            send(BusScan(uint8_t(s.scanAddress)));
            ++s.scanAddress;
            // With three devices the scan runs 1, 2, 3, 1; a count below one still scans address
            // 1.
            if (s.scanAddress > uint32_t(in.busDeviceCount < 1 ? 1 : in.busDeviceCount)) s.scanAddress = 1;
        }
        return false;
    }
    if (!in.motorTest) {
        // Labels wait until the version is known, and one even tick asks for one of the two at
        // most.
        if (!s.versionKnown)
            send(VersionRequest(in.address));
        else if (s.labelRequestPending)
            send(LabelRequest(in.address, s.labelRequestIndex));
    }
    // Outside a motor test zeros go out here, so the board keeps being told that the motors are
    // off.
    if (s.tickCount % 10 == 0)
        send(MotorValues(in.address, in.motorTest ? in.motor : std::array<uint8_t, 4>{}));
    // Only even ticks get this far, so a divisor of 2 matches every one of them and a divisor of 3
    // matches ticks 6, 12, 18.
    if (!in.motorTest && s.debugOutActive && s.tickCount % Divisor(in.debugIntervalMs) == 0) {
        send(ControlValues(in, s.keyLatch));
        // A held key in the control values is a press at the board: its click has arrived.
        for (size_t k = 0; k < s.keyClicked.size(); ++k)
            s.keyClicked[k] = s.keyClicked[k] && !s.keyLatch[k];
    }
    if (!in.motorTest && s.tickCount % Divisor(in.displayIntervalMs) == 0) {
        std::array<bool, 4> keys = s.keyLatch;
        for (size_t k = 0; k < keys.size(); ++k)
            keys[k] = keys[k] || s.keyClicked[k];
        const OutFrame f = DisplayRequest(in, keys);
        // Cleared before the send: a key pressed while the send runs is kept for the next request
        // instead of being wiped.
        s.keyLatch = {};
        s.keyClicked = {};
        send(f);
    }
    // Counts even ticks only; unless a handler resets it, the 61st returns true, about 6.1 s at 50
    // ms a tick.
    ++s.noDataTicks;
    return s.noDataTicks > WatchdogTicks;
}

} // namespace qh
