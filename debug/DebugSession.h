#pragma once
#include "debug/ChannelModel.h"
#include "debug/PollSchedule.h"
#include "link/Protocol.h"

#include <QString>

namespace qh {

class SettingsStore;

// The board side of a debug session, shared by the debug window and qhtool monitor:
// the poll cycle, the inputs kept in the settings with their limits and defaults,
// the receive handlers that move the link state, and the frames that end a session.
// Widgets stay with the window; it binds its controls to the stored inputs.
class DebugSession {
public:
    // The stored inputs: each limit and default is here and nowhere else.
    static constexpr int MinAddress = 0;
    static constexpr int MinBusDevices = 1;
    static constexpr int MaxBusDevices = 26;
    static constexpr int MinIntervalMs = 50;
    static constexpr int MaxIntervalMs = 10000;
    static constexpr int IntervalStepMs = 50;
    static constexpr int DefaultDebugIntervalMs = PollInputs::DefaultDebugIntervalMs;
    static constexpr int DefaultDisplayIntervalMs = PollInputs::DefaultDisplayIntervalMs;
    static constexpr int MinAnalogField = 0; // An4..An7
    static constexpr int MaxAnalogField = 255;
    static constexpr int AnalogFieldCount = 4;

    // The settings subkey and the names of the stored inputs in it.
    static const QString SettingsSubkey;
    static const QString AddressKey;
    static const QString BusDeviceCountKey;
    static const QString DebugIntervalKey;
    static const QString DisplayIntervalKey;
    static QString AnalogFieldKey(int field); // field 0..3 is An4..An7

    explicit DebugSession(PollSchedule::Sender send);
    // The stored device address alone (qhtool params sends to it).
    static int StoredDeviceAddress(const SettingsStore& s, int fallback = MinAddress);

    // The stored inputs, bounded to their limits on the way in.
    void Restore(const SettingsStore& s); // a missing key keeps the current value
    void Save(SettingsStore& s) const;
    int DeviceAddress() const { return inputs.address; }
    bool SetDeviceAddress(int address); // true when it changed
    int BusDeviceCount() const { return inputs.busDeviceCount; }
    void SetBusDeviceCount(int count);
    int DebugIntervalMs() const { return inputs.debugIntervalMs; }
    void SetDebugIntervalMs(int ms);
    int DisplayIntervalMs() const { return inputs.displayIntervalMs; }
    void SetDisplayIntervalMs(int ms);
    int AnalogField(int field) const { return inputs.analogFields[size_t(field)]; }
    void SetAnalogField(int field, int value);
    // The stored inputs as the poll cycle takes them; the caller adds what its
    // controls say (motor test, sliders, the editor's visibility).
    const PollInputs& StoredInputs() const { return inputs; }

    // One poll cycle with in; true when the watchdog ran out (see NoConnection).
    bool Tick(const PollInputs& in);
    // The watchdog ran out: the board counts as gone until it answers a sync again.
    void NoConnection() { poll.NoConnection(); }

    // Receive handlers.
    void SyncReplied() { poll.state.debugOutActive = true; }
    // A version reply: a compatible board is synchronised at once. True when compatible.
    bool VersionReceived(const Payload& p);
    const channels::Version& BoardVersion() const { return version; }
    static bool IsLabelIndex(int index) { return index >= 0 && index < channels::AnalogCount; }
    // A label reply was taken; true once all labels are in.
    bool LabelReceived(int index);
    void ResetNoDataTicks() { poll.state.noDataTicks = 0; }

    // Frames outside the cycle.
    void Resynchronise();
    // Another device address: start over as with a new board.
    void Reconnect();
    // The port came back after a loss: the board may have been reset or flashed
    // meanwhile, so it is synchronised and its version checked anew.
    void LinkRestored();
    // The end of a session: the motors off at the device, then the board released.
    void SendMotorsOff();
    void SendIdle();
    void SendClosingFrames() {
        SendMotorsOff();
        SendIdle();
    }

    PollSchedule poll;

private:
    PollSchedule::Sender send;
    PollInputs inputs;
    channels::Version version;
};

} // namespace qh
