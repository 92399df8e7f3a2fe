#include "bench/faults/BenchSupport.h"

#include <cstdio>

namespace qh::bench {

int RunUpdates(int, bool, uint32_t, uint32_t) {
    std::printf("updates: the bootloader session is not built yet\n");
    return 0;
}

} // namespace qh::bench
