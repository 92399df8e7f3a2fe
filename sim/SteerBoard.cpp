#include "sim/SimBoard.h"

namespace qh::sim {

// Each part of the simulated board installs itself (SimFirmware.cpp, SimParams.cpp,
// SimBootloader.cpp).
void InstallFirmware(SimBoard& board);
void InstallParamSets(SimBoard& board);
void InstallBootloader(SimBoard& board);

void BuildSteerBoard(SimBoard& board) {
    InstallFirmware(board);
    InstallParamSets(board);
    InstallBootloader(board);
}

} // namespace qh::sim
