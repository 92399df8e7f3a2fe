#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qh::sim {

class SimBoard;

enum class BootModel { Mega644, Mega32, Mega8, Str91x };

struct BootModelInfo {
    const char* name;
    uint8_t deviceCode;
    uint32_t flashSize;
    uint32_t appSize; // what the chip erase clears; the rest holds the bootloader
    uint32_t pageSize;
    uint32_t blockSize; // reported to 'b'
    uint32_t eepromSize;
    int pageWriteUs;
    uint32_t eraseUnit; // page (AVR) or sector (STR91x)
    int eraseUnitUs;
    int eepromByteUs;
    uint8_t signature[3];
    bool wordAddress; // AVR flash addresses count words
};
const BootModelInfo& ModelInfo(BootModel model);
// "m644", "mega644", "MEGA644", ... ; false for an unknown name
bool ParseBootModel(const QString& name, BootModel& model);

// Faults for tests. Byte indices count from the bootloader's start (from 0); -1 is off.
struct BootFaults {
    qint64 dropToBoard = -1;
    qint64 corruptToBoard = -1;
    qint64 dropFromBoard = -1;
    qint64 corruptFromBoard = -1;
    char withholdAckFor = 0; // the withholdAckNth acknowledge of this command is not sent
    int withholdAckNth = 1;
    char stallFor = 0; // the stallNth reply of this command comes stallMs late
    int stallNth = 1;
    int stallMs = 0;
    qint64 vanishAfter = -1; // the line closes after this many bytes from the tool
};

struct BootConfig {
    BootModel model = BootModel::Mega644;
    bool oldBootloader = false; // answers the wake-up with boot::OldSignature
    QByteArray signatureTail;   // bytes sent right after the signature
    int deviceCode = -1;        // in place of the model's (an unknown controller)
    bool blockSupport = true;
    int blockSize = -1;      // in place of the model's
    bool answers = true;     // false: a bootloader that never answers
    bool flashTiming = true; // false: programming takes no time
    BootFaults faults;
    QString flashFile, eepromFile; // loaded at the first start, saved on leaving
};

// Board memory: survives restarts of the simulated firmware.
struct BootMemory {
    bool ready = false;
    BootModel model = BootModel::Mega644;
    QByteArray flash, eeprom;
    QByteArray commands; // every command letter received, in order
    int entries = 0;     // starts of the bootloader
    quint32 announcedSize = 0;
};

// Both live in the board's state (SimBoard::State); change them through SimHost::Run.
BootConfig& BootSettings(SimBoard& board);
BootMemory& BootMemoryOf(SimBoard& board);
// Writes flash and EEPROM to the configured files; false with error on failure.
bool SaveBootMemory(SimBoard& board, QString* error = nullptr);

} // namespace qh::sim
