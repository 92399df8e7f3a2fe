#pragma once
#include <cstdint>

// The letters and bytes the tool and the boards exchange, named once. A frame carries its
// letter in its second byte (the first is the address, 'a' + device address); replies of the
// firmware are upper-case, requests of the tool lower-case. A new frame type is added here,
// in ReceiveDispatch (routing) and in the one receiver that handles it.
namespace qh::proto {

// The highest device address on the bus; the address byte is 'a' + address.
inline constexpr int MaxDeviceAddress = 26;

// The channels of the debug data: DebugData carries a value of each.
inline constexpr int ChannelCount = 32;

// ---- Requests of the tool to the firmware
inline constexpr char SyncRequest = 'g';       // synchronise; one payload byte; answered by SyncReply
inline constexpr char VersionRequest = 'v';    // answered by VersionReply
inline constexpr char LabelRequest = 'a';      // name of one analog channel: payload index 0..31
inline constexpr char BusScan = 'k';           // walks the devices on the bus (no reply expected)
inline constexpr char ControlValues = 'c';     // keys and the eight control values; answered by DebugData
inline constexpr char DisplayRequest = 'h';    // display lines; byte 1 5 or 255 (editor shown), byte 2 keys
inline constexpr char MotorValues = 't';       // the four motor values of the motor test
inline constexpr char Idle = 'i';              // stop the debug output (the poll ends)
inline constexpr char ReadParamSet = 'q';      // payload: set 1..5, or 255 for the active set
inline constexpr char WriteParamSet1 = 'l';    // 'l'..'p': write set 1..5 (WriteParamSet1 - 1 + set)
inline constexpr char ResetToBootloader = 'R'; // restart the firmware into its bootloader

// ---- Replies and unsolicited frames of the firmware
inline constexpr char SyncReply = 'G';
inline constexpr char VersionReply = 'V';     // major, minor, compatibility
inline constexpr char LabelReply = 'A';       // address byte '0' + index, 16 characters of name
inline constexpr char DebugData = 'D';        // the 32 channel values (and the scope's sample)
inline constexpr char DisplayLine0 = '0';     // '0'..'3': one line of the board's display, 20 characters
inline constexpr char ReceiverChannels = '4'; // the eight receiver channels (parameter editor)
inline constexpr char RunState = 'I';         // the board's run state, unsolicited
inline constexpr char ParamSet1 = 'L';        // 'L'..'P': parameter set 1..5 (ParamSet1 - 1 + set)

inline constexpr char DisplayLine(int line) {
    return char(DisplayLine0 + line);
}
inline constexpr char WriteParamSet(int set) {
    return char(WriteParamSet1 - 1 + set);
}
inline constexpr char ParamSet(int set) {
    return char(ParamSet1 - 1 + set);
}

} // namespace qh::proto
