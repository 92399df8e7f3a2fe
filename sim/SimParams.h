#pragma once

namespace qh::sim {

class SimBoard;

// The five parameter sets the simulated Steer-Board keeps in its EEPROM. The
// bootloader calls this when its EEPROM preset has been written.
void ResetParamSetsToDefaults(SimBoard& board);

} // namespace qh::sim
