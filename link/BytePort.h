#pragma once
#include <QString>
#include <cstdint>
#include <span>

namespace qh {

class Clock;

// The line as a byte dialogue (the bootloader's) sees it: bytes out, the bytes that come
// back collected until cleared, and no frames or consumers. SerialLink is one; tests
// script their own, so the dialogue runs without a port.
class BytePort {
public:
    virtual ~BytePort() = default;

    virtual QString Name() const = 0; // the device path, for messages
    virtual bool IsOpen() const = 0;
    // Opens the line if it is not open and takes it from the packet collector; the terminal
    // still sees what comes until Collect. False, with the reason, when it cannot be opened.
    virtual bool TakeLine(QString* error) = 0;
    // On: what comes is collected for the dialogue; off: the terminal and the packet
    // collector have the line again.
    virtual void Collect(bool on) = 0;

    // True when every byte went out.
    virtual bool WriteBytes(std::span<const uint8_t> bytes) = 0;
    // Until count bytes are collected, the port closed or limitMs passed, on the given
    // clock. True when the bytes are there.
    virtual bool WaitForBytes(uint32_t count, int limitMs, Clock& clock) = 0;
    virtual std::span<const uint8_t> Collected() const = 0;
    virtual void ClearCollected() = 0;
    // Drops what the driver holds: received and not yet collected, or not yet sent.
    virtual void PurgeInput() = 0;
    virtual void PurgeOutput() = 0;
};

} // namespace qh
