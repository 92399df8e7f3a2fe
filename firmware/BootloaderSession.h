#pragma once
#include "base/Console.h"
#include "firmware/BootProtocol.h"
#include "firmware/FlashImage.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

namespace qh {

class BytePort;
class Clock;

// Pacing of the bootloader dialogue. The fixed waits are part of the protocol; the
// step counts of the reply waits are only limits: every reply wait ends as soon as
// the awaited bytes are there.
namespace boot {
inline constexpr int ResetSettleMs = 100; // around the reset frame
inline constexpr int DrainStepMs = 50;    // quiet time that ends the drain
inline constexpr int DrainLimitMs = 3000; // a board that never stops talking
inline constexpr int WakeGapMs = 20;      // between WakeEscape and WakeCall
inline constexpr int WakeRestMs = 80;     // after WakeCall
inline constexpr int WakePasses = 51;
inline constexpr int WakeDotEvery = 10;
inline constexpr int SignatureRestMs = 100; // the rest of the signature arrives
inline constexpr int CommandSettleMs = 50;  // before each identification command
inline constexpr int ShortReplyStepMs = 50;
inline constexpr int ShortReplySteps = 10;
inline constexpr int AckStepMs = 5;
inline constexpr int AckSteps = 200;
inline constexpr int AckStepsStr91x = 1000;
// The nominal acknowledge limit (1 s) is shorter than a MEGA644's chip erase
// (about 1.1 s); on a coarse system clock (Windows' default) each 5 ms step lasts up
// to a clock tick, so the limit boards have always met is several times longer.
// Three times the nominal time.
inline constexpr int AckStretch = 3;
inline constexpr int AckDotMs = 100 * AckStepMs; // one dot per 100 nominal steps
inline constexpr int ReadBackStepMs = 5;
inline constexpr int ReadBackSteps = 150;
inline constexpr int ReadBackLateSteps = 140; // this late counts as a time-out
inline constexpr int LeaveSettleMs = 100;
inline constexpr int LeaveRestMs = 200;
inline constexpr uint32_t MaxBlockSize = 2000; // what the link collects of one reply (RxBufCapacity)
} // namespace boot

// The tool's side of the controllers' serial bootloader: reset into it, wake it,
// identify the controller, erase, write, read back and compare, preset the
// EEPROM, leave. Talks to a byte port (the serial link, or a test's script) and
// reports through a console; any console can drive it.
class BootloaderSession {
public:
    using ButtonsFn = std::function<void(bool enabled)>;
    // clock nullptr: the program's clock at each wait.
    BootloaderSession(BytePort& port, Console& console, Clock* clock, FirmwareImage& image,
                      ButtonsFn buttons);

    // Clears the reply, then writes.
    void Send(std::initializer_list<uint8_t> bytes);
    void Send(std::span<const uint8_t> bytes);
    void WaitBytes(uint32_t count, int steps);
    bool WaitAck();
    bool Connect();
    bool EraseFlash();
    bool WriteFlash(uint32_t size);
    bool VerifyFlash(uint32_t size);
    bool CompareBlock(const uint8_t* expected, uint32_t count);
    // True when the four bytes went out.
    bool PresetEeprom();
    void Leave();

    boot::Controller controller = boot::Controller::None; // as identified
    uint32_t blockSize = 0;
    uint8_t deviceCode = 0;
    // The preset's acknowledge, seen before the exit command (none is awaited).
    bool eepromAcknowledged = false;
    // Runs while the firmware still runs, just before the reset into the bootloader
    // (the parameter backup); false stops the command there.
    std::function<bool()> beforeReset;
    // Runs once the bootloader has answered, before the erase (the checks of a file meant
    // for one kind of board); false ends the update there, nothing written.
    std::function<bool()> beforeErase;

    // Flash of the identified controller in bytes; 0 when none is identified.
    uint32_t ControllerFlashSize() const;
    QString ControllerName() const;

    Console& Out() { return console; }
    FirmwareImage& Image() { return image; }
    bool PortOpen() const;

private:
    Clock& Time() const;
    // The steps of Connect.
    bool Reset();
    void Drain();
    bool Wake();
    bool Identify();
    // An identification command, after the line settled.
    void Command(uint8_t command);
    bool Written(const uint8_t* data, uint32_t n);
    bool SendBlock(uint8_t command, uint32_t offset, uint32_t size);
    const uint8_t* Block(uint32_t offset, uint32_t size);
    bool BlockSizeUsable() const { return blockSize > 0 && blockSize <= boot::MaxBlockSize; }
    bool ImageFits(uint32_t size) const;
    // The reply collected since the last command; bytes past its end read as zero.
    uint8_t ReplyByte(uint32_t i) const;
    uint32_t ReplySize() const;
    std::string_view ReplyText() const; // up to its first zero byte
    void Dot();

    BytePort& port;
    Console& console;
    Clock* clock;
    FirmwareImage& image;
    ButtonsFn buttons;
    bool presetSent = false;
    uint8_t padded[boot::MaxBlockSize] = {};
    uint8_t frame[4 + boot::MaxBlockSize] = {};
};

// The two commands as the buttons run them, from the file's first line to the
// bootloader's exit; true only when every step succeeded.
// read: reads the chosen file into the session's image, reporting as it goes.
bool RunFirmwareUpdate(BootloaderSession& s, const std::function<bool()>& read, bool verify);
bool RunEepromReinit(BootloaderSession& s);

} // namespace qh
