// A millisecond clock cheap enough to read on every screen change and every
// key poll: CLOCK_MONOTONIC_COARSE is served by the vDSO, without a system
// call, at the kernel tick's resolution (1 to 4 ms).
#pragma once

#include <cstdint>
#include <ctime>

namespace term {

inline int64_t coarse_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace term
