// The clocks the writer reads, in nanoseconds in 64 bits (a 32-bit long
// overflows after two seconds).
#ifndef KALVOR_SRC_CLOCKS_H
#define KALVOR_SRC_CLOCKS_H

#include <time.h>

#include <cstdint>

namespace Vendor {
namespace Kalvor {

inline int64_t NanosecondsOf(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000 * 1000 * 1000 + t.tv_nsec;
}

// CLOCK_MONOTONIC: for waits and their bounds.
inline int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return NanosecondsOf(now);
}

// The monotonic clock at the kernel's tick: read without a system call, for
// answers that are kept for a while and asked on every frame.
inline int64_t CoarseMonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return NanosecondsOf(now);
}

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_CLOCKS_H
