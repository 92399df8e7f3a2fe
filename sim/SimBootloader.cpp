#include "sim/SimBoard.h"

namespace qh::sim {

// The bootloader: not built yet.
void InstallBootloader(SimBoard&) {}

} // namespace qh::sim
