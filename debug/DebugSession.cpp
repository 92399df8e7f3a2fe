/*
 * Keeps the inputs of a debug session within their limits and turns events of the link into frames
 * and poll state. Restore and the setters bound what comes in, Save writes it back, and Tick
 * passes the caller's inputs with the sender to the poll schedule. Replies and reconnects change
 * the flags in poll.state, which the next ticks work from; frames outside the cycle go straight to
 * the same sender.
 */
#include "debug/DebugSession.h"

#include "base/SettingsStore.h"

#include <QtGlobal>

namespace qh {

const QString DebugSession::SettingsSubkey = QStringLiteral("Debug");
const QString DebugSession::AddressKey = QStringLiteral("SEAdresse_Value");
const QString DebugSession::BusDeviceCountKey = QStringLiteral("SEAnzahlSPS_Value");
const QString DebugSession::DebugIntervalKey = QStringLiteral("REDebugIntervall_Value");
const QString DebugSession::DisplayIntervalKey = QStringLiteral("RERemoteDisplayIntervall_Value");

QString DebugSession::AnalogFieldKey(int field) {
    return QStringLiteral("An%1_Value").arg(field + 4);
}

// The defaults are PollInputs' own.
DebugSession::DebugSession(PollSchedule::Sender s) : send(std::move(s)) {}

void DebugSession::Restore(const SettingsStore& s) {
    const QString& k = SettingsSubkey;
    // Bounded as an int before it is narrowed; a stored 256 would otherwise wrap to address 0.
    inputs.address = uint8_t(StoredDeviceAddress(s, inputs.address));
    SetBusDeviceCount(s.Int(k, BusDeviceCountKey, inputs.busDeviceCount));
    SetDebugIntervalMs(s.Int(k, DebugIntervalKey, inputs.debugIntervalMs));
    SetDisplayIntervalMs(s.Int(k, DisplayIntervalKey, inputs.displayIntervalMs));
    for (int i = 0; i < AnalogFieldCount; ++i)
        SetAnalogField(i, s.Int(k, AnalogFieldKey(i), AnalogField(i)));
}

int DebugSession::StoredDeviceAddress(const SettingsStore& s, int fallback) {
    return qBound(MinAddress, s.Int(SettingsSubkey, AddressKey, fallback), proto::MaxDeviceAddress);
}

void DebugSession::Save(SettingsStore& s) const {
    const QString& k = SettingsSubkey;
    s.SetInt(k, DebugIntervalKey, inputs.debugIntervalMs);
    s.SetInt(k, DisplayIntervalKey, inputs.displayIntervalMs);
    s.SetInt(k, AddressKey, inputs.address);
    s.SetInt(k, BusDeviceCountKey, inputs.busDeviceCount);
    for (int i = 0; i < AnalogFieldCount; ++i)
        s.SetInt(k, AnalogFieldKey(i), AnalogField(i));
}

// Compares after bounding: at address 0 a request for -3 becomes 0 and returns false, so callers
// start no reconnect.
bool DebugSession::SetDeviceAddress(int address) {
    address = qBound(MinAddress, address, proto::MaxDeviceAddress);
    if (address == inputs.address) return false;
    inputs.address = uint8_t(address);
    return true;
}

void DebugSession::SetBusDeviceCount(int count) {
    inputs.busDeviceCount = qBound(MinBusDevices, count, MaxBusDevices);
}

void DebugSession::SetDebugIntervalMs(int ms) {
    inputs.debugIntervalMs = qBound(MinIntervalMs, ms, MaxIntervalMs);
}

void DebugSession::SetDisplayIntervalMs(int ms) {
    inputs.displayIntervalMs = qBound(MinIntervalMs, ms, MaxIntervalMs);
}

void DebugSession::SetAnalogField(int field, int value) {
    if (field < 0 || field >= AnalogFieldCount) return;
    inputs.analogFields[size_t(field)] = qBound(MinAnalogField, value, MaxAnalogField);
}

bool DebugSession::Tick(const PollInputs& in) {
    return poll.Tick(in, send);
}

// The version counts as known even when it does not fit, so the caller has to act on the return
// value.
bool DebugSession::VersionReceived(const Payload& p) {
    version = channels::Version::From(p);
    const bool compatible = version.Compatible();
    if (compatible) Resynchronise();
    poll.state.versionKnown = true;
    return compatible;
}

bool DebugSession::LabelReceived(int index) {
    poll.LabelReceived(index);
    return !poll.state.labelRequestPending;
}

void DebugSession::Resynchronise() {
    send(PollSchedule::SyncRequest(inputs.address));
}

// Expects the new address to be in inputs already, since later sync and motor frames take it from
// there.
void DebugSession::Reconnect() {
    poll.state.debugOutActive = false;
    poll.state.noDataTicks = 0;
    SendIdle();
    poll.state.versionKnown = false;
}

// Resets the same flags as Reconnect but sends no idle frame.
void DebugSession::LinkRestored() {
    poll.state.debugOutActive = false;
    poll.state.versionKnown = false;
    poll.state.noDataTicks = 0;
}

void DebugSession::SendMotorsOff() {
    send(PollSchedule::MotorValues(inputs.address, {}));
}

void DebugSession::SendIdle() {
    send(PollSchedule::Idle());
}

} // namespace qh
