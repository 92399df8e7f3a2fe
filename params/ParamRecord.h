#pragma once
#include "base/Windows1252.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace qh {

class Dialogs;

// The board keeps five parameter sets, numbered from 1.
inline constexpr int ParamSetCount = 5;

// The flight controller's parameter set: 70 packed bytes, the payload of the
// parameter frames and the content of a parameter file.
namespace rec {
inline constexpr int Size = 70;
inline constexpr int StorageSize = 420; // room for six records; the first is the record
inline constexpr int ChannelPitch = 0;
inline constexpr int ChannelRoll = 1;
inline constexpr int ChannelThrottle = 2;
inline constexpr int ChannelYaw = 3;
inline constexpr int ChannelPoti1 = 4; // .. 7 for Poti 4
inline constexpr int ChannelCount = 8;
inline constexpr int MinChannel = 1; // a channel byte names receiver channel 1..8
inline constexpr int MaxChannel = 8;
inline constexpr int GlobalConfig = 8;
inline constexpr int FirstValue = 9;
inline constexpr int ValueCount = 43;
inline constexpr int CompassOrientation = 27; // compass orientation, never edited nor filed
inline constexpr int LoopConfig = 52;
inline constexpr int ServoPitchInvert = 53;
inline constexpr int Reserved = 54; // 4 bytes the editor passes through unchanged
inline constexpr int ReservedSize = 4;
inline constexpr int Name = 58;
inline constexpr int NameSize = 12;
inline constexpr int NameMaxChars = 11;
} // namespace rec

// Bits of GlobalConfig, in the order of the function switches.
enum GlobalConfigBit : uint8_t {
    CfgAltitude = 0,
    CfgAltitudeSwitch = 1,
    CfgHeadingHold = 2,
    CfgCompass = 3,
    CfgCompassFixed = 4,
    CfgGps = 5,
    CfgCoupling = 6,
    CfgRateLimiter = 7,
};
extern const std::array<const char*, 8> GlobalConfigTexts; // UTF-8

// Bits of LoopConfig: up, down, left, right.
extern const std::array<const char*, 4> LoopArrowNames;
extern const std::array<const char*, 4> LoopArrowTexts;

// Value byte encoding: 0..250 the number, 251..254 "Poti 1".."Poti 4", 255 shown as 250.
inline constexpr uint8_t MaxValue = 250;
inline constexpr uint8_t FirstPoti = 251;
inline constexpr uint8_t ShownForPotiWithoutChoice = 127;
inline bool IsPoti(uint8_t v) {
    return v >= FirstPoti && v <= FirstPoti + 3;
}
// The byte a value field shows: 255 as 250, a Poti choice in a field without Poti
// choices as 127, any other as it is.
uint8_t ShownValue(uint8_t v, bool offersPoti);
// How a value byte is shown: "Poti N" where the field offers Poti choices, else a number.
QString ValueText(uint8_t v, bool offersPoti);

// One value byte: the control that edits it, its page, label, Poti choices and initial text.
struct ValueEntry {
    const char* control;
    const char* page;  // tab caption (UTF-8)
    const char* label; // label caption (UTF-8)
    const char* note;  // second line under the label, or empty
    const char* gloss; // English hint, or empty
    bool poti;
    const char* initial;
};
// The tab captions in tab order (UTF-8); "Ausrichtung" has no visible tab.
extern const std::array<const char*, 11> PageNames;
// Entry k edits record byte rec::FirstValue + k.
extern const std::array<ValueEntry, rec::ValueCount> ValueTable;

// The record and the area it sits in.
class ParamRecord {
public:
    ParamRecord() { bytes.fill(0); }
    uint8_t& operator[](int i) { return bytes.at(size_t(i)); }
    uint8_t operator[](int i) const { return bytes.at(size_t(i)); }
    uint8_t& Value(int k) { return bytes.at(size_t(rec::FirstValue + k)); }
    uint8_t Value(int k) const { return bytes.at(size_t(rec::FirstValue + k)); }
    bool Bit(int byte, int bit) const { return (bytes.at(size_t(byte)) >> bit) & 1; }
    std::span<const uint8_t> Bytes() const { return bytes; }
    std::span<uint8_t> Bytes() { return bytes; }

    // The name bytes up to the first zero, never past byte 69 (Windows-1252).
    QByteArray NameBytes() const;
    // A bounded copy of 11 bytes, zero-filled, byte 69 zero.
    void SetNameBytes(QByteArrayView name);
    QString Name() const;
    void SetName(const QString& name);

    // Takes the first 70 bytes of data (fewer leave the rest as it was).
    void Assign(std::span<const uint8_t> data);
    bool operator==(const ParamRecord&) const = default;

private:
    std::array<uint8_t, rec::Size> bytes;
};

// The 420-byte storage area: the record, then room for five more that nothing reads.
struct ParamStorage {
    ParamRecord record;
    std::array<uint8_t, rec::StorageSize - rec::Size> rest{};
    // A received payload: its first 420 bytes (the record its first 70).
    void Receive(std::span<const uint8_t> payload);
};

// The two questions asked before every write and save. config is byte 8; a Yes
// sets the missing bit, a No leaves it. False when one was cancelled: the write or
// save they belong to is left undone (config then stays as it was).
bool CheckFunctionDependencies(uint8_t& config, Dialogs& dialogs);
extern const char* const AltitudeQuestion;
extern const char* const CompassQuestion;

// What the editor makes of a record when it shows it and takes it back: 255 becomes
// 250, a Poti choice in a field without Poti choices 127, the name at most 11 bytes,
// channels within 1..8, only the four looping directions, the servo inversion 0 or 1.
void TakeAsShown(ParamRecord& r);

// A readable table of a record (page, field, value), for qhtool.
QString DescribeRecord(const ParamRecord& r);

} // namespace qh
