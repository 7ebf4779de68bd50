// The monotonic clock at the kernel's tick: read without a system call, for
// answers that are kept for a while and asked on every frame.
#ifndef KALVOR_SRC_COARSE_CLOCK_H
#define KALVOR_SRC_COARSE_CLOCK_H

#include <time.h>

#include <cstdint>

namespace Vendor {
namespace Kalvor {

// In 64 bits: a 32-bit long overflows after two seconds.
inline int64_t CoarseMonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_COARSE_CLOCK_H
