#pragma once
#include "link/Protocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <array>
#include <cstdint>

namespace qh::sim {

class SimBoard;

// The simulated Steer-Board firmware's state, kept in SimBoard::State<FirmwareState>().
// Tests change it through SimHost::Run (for example the compatibility number).
struct FirmwareState {
    uint8_t versionMajor = 1;
    uint8_t versionMinor = 5;
    uint8_t compat = 7;
    uint8_t runState = 1;
    std::array<uint8_t, 11> control{}; // the last 'c' payload
    std::array<uint8_t, 4> motor{};    // the last 't' payload
    int menuPage = 0;
    int key4Presses = 0;
    uint8_t keysCounted = 0; // keys held whose press was taken, from 'c' and 'h'
    uint32_t dataFrames = 0;
    bool editorShown = false; // the last display request said the parameter editor is open
    // Put before every channel name: another board model, as far as the names tell.
    QByteArray namePrefix;
    QElapsedTimer clock;
};

inline constexpr int SimChannelCount = proto::ChannelCount;
inline constexpr int SimMenuPages = 5;
// The channel names the firmware reports, as sent.
const char* SimChannelName(int channel);
// The four display lines of a menu page, in the board's character set (20 bytes each).
std::array<std::array<uint8_t, 20>, 4> SimDisplayLines(const FirmwareState& s);
// The 32 channel values of the next 'D' frame.
std::array<int16_t, SimChannelCount> SimChannelValues(const FirmwareState& s);

// The console's greeting at power-up, as the board sends it.
QByteArray SimBanner(const FirmwareState& s);

void InstallFirmware(SimBoard& board);

} // namespace qh::sim
