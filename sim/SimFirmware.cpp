#include "sim/SimBoard.h"

namespace qh::sim {

void InstallFirmware(SimBoard& board) {
    // Synchronisation: 'g' is answered with 'G'.
    board.RegisterFrame('g', [](SimBoard& b, uint8_t address, const uint8_t*, int) {
        const uint8_t none[3] = {};
        b.SendFrame('G', address, none, 0);
    });
    // Now and then a line of plain text, as the firmware prints at start.
    board.AddPeriodic(2000, [](SimBoard& b) { b.SendBytes("Steer-Board (simuliert) bereit\r\n"); });
}

} // namespace qh::sim
