#pragma once
#include "link/Protocol.h"
#include "link/ReceiveDispatch.h"

#include <QString>
#include <array>
#include <cstdint>

namespace qh {

// What the board's frames mean for the channel model, shared by the debug window
// and qhtool monitor.
namespace channels {

inline constexpr int AnalogCount = proto::ChannelCount;
inline constexpr int LabelLength = 16;
inline constexpr int DisplayColumns = 20;
inline constexpr int DisplayLines = 4;
inline constexpr uint8_t ToolCompatVersion = 7;
inline constexpr int DebugDataMinLength = 66;

// "Analog" followed by the channel number.
QString DefaultTitle(int channel);

// A channel label: the bytes up to the first zero, at most 16, with codes up to
// 32 taken off both ends.
QString LabelText(const Payload& p);

// The board display's codes for ä ö ü ß ° become Windows-1252; every other byte
// stands as it is. Returns 20 characters.
QString DisplayLine(const Payload& p);
uint8_t DisplayCode(uint8_t boardCode);

// The 32 channel values of a 'D' frame.
std::array<int16_t, AnalogCount> DebugValues(const Payload& p);

// The version reply.
struct Version {
    uint8_t major = 0, minor = 0, compat = 0;
    static Version From(const Payload& p) { return {p[0], p[1], p[2]}; }
    bool Compatible() const { return compat == ToolCompatVersion; }
    QString Text() const;         // "V1.05"
    QString Incompatible() const; // the warning text
};

// The receive activity indicator: one step per 'D' frame.
QString ActivityCharacter(uint32_t index);

// The fixed texts of the remote display, 20 columns each, in the program's language.
std::array<QString, 4> StartLines();
std::array<QString, 4> NoConnectionLines();
std::array<QString, 4> ConnectingLines();

} // namespace channels
} // namespace qh
