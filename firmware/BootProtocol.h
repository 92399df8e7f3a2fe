#pragma once
#include <cstdint>
#include <string_view>

// The bytes of the controllers' serial bootloader, named once for the tool's dialogue and
// the simulated bootloader. The bootloader speaks AVR109 with three additions of this
// system: the wake-up pair, the signature it answers it with, and the STR91x's size
// announcement before the erase. Multi-byte numbers travel high byte first.
namespace qh::boot {

// ---- Wake-up: the tool sends the pair until the signature comes back
inline constexpr uint8_t WakeEscape = 0x1B; // AVR109's escape; does nothing alone
inline constexpr uint8_t WakeCall = 0xAA;   // right after WakeEscape: answered with the signature

// ---- Replies
inline constexpr uint8_t Ack = 0x0D;    // a command done (after an erase or a block: its programming)
inline constexpr uint8_t Yes = 'Y';     // a feature supported; block support follows it with the size
inline constexpr uint8_t Unknown = '?'; // a command or memory type the bootloader does not know
inline constexpr std::string_view Signature = "QHBL";       // this system's bootloader is awake
inline constexpr std::string_view OldSignature = "AVRTRVL"; // an older bootloader the tool cannot drive
inline constexpr std::string_view SoftwareId = "QHBLOAD";   // reply to SoftwareIdRequest: seven characters

// ---- Commands of the tool; the bytes after the letter, and the reply
inline constexpr uint8_t DeviceCodes = 't';     // the supported device code, then 0x00
inline constexpr uint8_t SelectDevice = 'T';    // + device code; Ack
inline constexpr uint8_t SoftwareVersion = 'V'; // two ASCII digits, major and minor
inline constexpr uint8_t BlockSupport = 'b';    // Yes and the block size (2 bytes), or Unknown
inline constexpr uint8_t AnnounceSize = 'X';    // + program size (3 bytes); Ack; STR91x only
inline constexpr uint8_t ChipErase = 'e';       // erases the application's flash; Ack
inline constexpr uint8_t SetAddress = 'A';      // + address (2 bytes; words in AVR flash); Ack
inline constexpr uint8_t BlockLoad = 'B';       // + size (2), memory type, the bytes; Ack
inline constexpr uint8_t BlockRead = 'g';       // + size (2), memory type; the bytes
inline constexpr uint8_t Exit = 'E';            // Ack; the firmware starts
// Further AVR109 commands the bootloader answers (the tool's dialogue does not use them).
inline constexpr uint8_t SoftwareIdRequest = 'S'; // SoftwareId
inline constexpr uint8_t HardwareVersion = 'v';   // two ASCII digits
inline constexpr uint8_t ProgrammerType = 'p';    // 'S': serial
inline constexpr uint8_t AutoIncrement = 'a';     // Yes: the address advances by itself
inline constexpr uint8_t EnterProgramming = 'P';  // Ack
inline constexpr uint8_t LeaveProgramming = 'L';  // Ack
inline constexpr uint8_t SetLed = 'x';            // + LED byte; Ack
inline constexpr uint8_t ClearLed = 'y';          // + LED byte; Ack
inline constexpr uint8_t ReadSignature = 's';     // the three signature bytes, last one first
inline constexpr uint8_t ReadLockBits = 'r';      // one byte
inline constexpr uint8_t ReadLowFuse = 'F';       // one byte
inline constexpr uint8_t ReadHighFuse = 'N';      // one byte
inline constexpr uint8_t ReadExtendedFuse = 'Q';  // one byte

// ---- Memory types of BlockLoad and BlockRead
inline constexpr uint8_t FlashMemory = 'F';
inline constexpr uint8_t EepromMemory = 'E';

// ---- The controllers the bootloader runs on
enum class Controller : uint8_t { None, Mega32, Mega644, Mega8, Str91x };

struct ControllerInfo {
    Controller controller;
    uint8_t deviceCode; // the reply to DeviceCodes
    const char* name;
    uint32_t flashSize; // bytes
};

inline constexpr ControllerInfo Controllers[] = {
    {Controller::Mega32, 0x72, "MEGA32", 32u * 1024},
    {Controller::Mega644, 0x74, "MEGA644", 64u * 1024},
    {Controller::Mega8, 0x76, "MEGA8", 8u * 1024},
    {Controller::Str91x, 0xE0, "STR91x", 512u * 1024},
};

// nullptr for a code no controller has.
constexpr const ControllerInfo* FindController(uint8_t deviceCode) {
    for (const ControllerInfo& c : Controllers)
        if (c.deviceCode == deviceCode) return &c;
    return nullptr;
}

// nullptr for Controller::None.
constexpr const ControllerInfo* InfoOf(Controller controller) {
    for (const ControllerInfo& c : Controllers)
        if (c.controller == controller) return &c;
    return nullptr;
}

} // namespace qh::boot
