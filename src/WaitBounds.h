// How long a writer waits for another writer of the same file.
#ifndef KALVOR_SRC_WAIT_BOUNDS_H
#define KALVOR_SRC_WAIT_BOUNDS_H

#include <cstdint>

namespace Vendor {
namespace Kalvor {

// A holder that shows no sign of progress (no other writer took the lock
// meanwhile, and it is not running) is given this long: one append of a
// 1080p frame takes about a millisecond, and a 30 fps codec has 33 ms a
// frame.
constexpr int64_t kNoProgressWaitNs = 5LL * 1000 * 1000;

// A holder that took the lock but is not on the board yet: it may be kept
// off the processor between the two for as long as a busy machine keeps a
// runnable thread waiting. Given this long before it counts as stuck; a
// holder that really is stuck there costs one such wait, and the back-off
// that follows keeps it to one a back-off period.
constexpr int64_t kUnnotedHolderWaitNs = 50LL * 1000 * 1000;

// A holder that is running, or that passes the lock on, is waited for as
// long as its write may take on slow storage: a quarter second, and its
// bytes at 64 MiB/s beyond that, two seconds at most (a frame of 100 MB).
// Never longer, whatever it does.
constexpr int64_t kLongestWaitNs = 2000LL * 1000 * 1000;
constexpr int64_t WaitAllowanceNs(uint32_t holderLength) {
    const int64_t allowance = 250LL * 1000 * 1000 + static_cast<int64_t>(holderLength) * 15;
    return allowance < kLongestWaitNs ? allowance : kLongestWaitNs;
}

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_WAIT_BOUNDS_H
