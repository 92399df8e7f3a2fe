#pragma once
#include <array>
#include <cstdint>

namespace qh::sim {

class SimBoard;

// The five parameter sets the simulated Steer-Board keeps in its EEPROM. The
// bootloader calls this when its EEPROM preset has been written.
void ResetParamSetsToDefaults(SimBoard& board);

// The stored bytes of set 1..5, for tests that give each set values of its own.
using SimParamSet = std::array<uint8_t, 70>;
SimParamSet StoredParamSet(SimBoard& board, int set);
void StoreParamSet(SimBoard& board, int set, const SimParamSet& bytes);
// A fault: reads of this set (1..5) go unanswered while the rest answer; 0 ends it.
void SetUnansweredParamSet(SimBoard& board, int set);

} // namespace qh::sim
