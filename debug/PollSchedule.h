#pragma once
#include "link/Protocol.h"

#include <array>
#include <cstdint>
#include <functional>

namespace qh {

// One frame the poll cycle sends. The payload buffer always covers whole groups of
// three bytes: the 'h' request passes length 2 and carries its key byte third.
struct OutFrame {
    char letter = 0;
    uint8_t address = 0;
    uint32_t length = 0;
    std::array<uint8_t, 12> payload{};
};

// The controls the poll cycle reads, taken once per cycle.
struct PollInputs {
    static constexpr int DefaultDebugIntervalMs = 100;
    static constexpr int DefaultDisplayIntervalMs = 150;
    uint8_t address = 0;    // DeviceAddress
    int busDeviceCount = 1; // BusDeviceCount
    int debugIntervalMs = DefaultDebugIntervalMs;
    int displayIntervalMs = DefaultDisplayIntervalMs;
    bool motorTest = false;            // motorTestCheck
    std::array<uint8_t, 4> motor{};    // frontMotorSlider, rearMotorSlider, leftMotorSlider, rightMotorSlider
    std::array<int, 4> analog{};       // An0..An2 (-127..127), An3 (0..255)
    std::array<int, 4> analogFields{}; // An4..An7 (0..255)
    bool editorVisible = false;        // the parameter editor is on the screen
};

// The link state the poll cycle drives and the receive handlers move.
struct PollState {
    uint32_t tickCount = 0;
    uint32_t scanAddress = 1;
    std::array<bool, 4> keyLatch{};
    // Pressed since the last display request, released or not: a quick click
    // between two requests waits here for the next one to carry it.
    std::array<bool, 4> keyClicked{};
    bool debugOutActive = false;
    bool versionKnown = false;
    bool labelRequestPending = true;
    uint8_t labelRequestIndex = 0;
    uint32_t noDataTicks = 0;
};

// The poll cycle PollTick as a core without widgets: it decides, tick by
// tick, which frames go out. Frames are handed to send one by one as the cycle
// reaches them, so replies dispatched during a send are seen by the later steps.
class PollSchedule {
public:
    using Sender = std::function<void(const OutFrame&)>;
    static constexpr uint32_t WatchdogTicks = 60;
    static constexpr int TickMs = 50;
    static constexpr uint8_t SyncPayloadByte = 0;
    static constexpr int AnalogCount = proto::ChannelCount;

    PollState state;

    // Runs one poll cycle. True when the watchdog ran out: the caller shows
    // "Keine Verbindung" (the board model falls silent), which calls NoConnection().
    bool Tick(const PollInputs& in, const Sender& send);

    // The watchdog's verdict, as far as the poll is concerned.
    void NoConnection() {
        state.debugOutActive = false;
        state.noDataTicks = 0;
    }
    // PrepareShow: fetch the labels of all channels again.
    void RequestLabels() {
        state.labelRequestIndex = 0;
        state.labelRequestPending = true;
    }
    // A label reply: loading ends with the last channel, whatever came before.
    // A late reply answered twice moves the index on twice; past the last channel
    // there is nothing left to ask for (a request for label 32 would be refused
    // with a message box on every poll cycle).
    void LabelReceived(int index) {
        if (index + 1 == AnalogCount || ++state.labelRequestIndex >= AnalogCount)
            state.labelRequestPending = false;
    }

    static OutFrame SyncRequest(uint8_t address);
    static OutFrame BusScan(uint8_t address);
    static OutFrame VersionRequest(uint8_t address);
    static OutFrame LabelRequest(uint8_t address, uint8_t index);
    static OutFrame MotorValues(uint8_t address, const std::array<uint8_t, 4>& values);
    static OutFrame ControlValues(const PollInputs& in, const std::array<bool, 4>& keys);
    static OutFrame DisplayRequest(const PollInputs& in, const std::array<bool, 4>& keys);
    static OutFrame Idle(); // 'i' with four zero bytes to address 0
    static uint8_t KeyBits(const std::array<bool, 4>& keys);
};

} // namespace qh
