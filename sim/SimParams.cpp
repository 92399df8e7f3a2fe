#include "sim/SimBoard.h"

namespace qh::sim {

// Parameter sets: not built yet.
void InstallParamSets(SimBoard&) {}

} // namespace qh::sim
