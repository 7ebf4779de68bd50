#include "WriteLock.h"

#include <sys/file.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace Vendor {
namespace Kalvor {
namespace {

// Another writer of ours holds the lock for one write: microseconds for a
// side-data line, milliseconds for a large frame. Anyone who can open the
// file can take the same lock and keep it, so the wait has a bound, after
// which the buffer is given up rather than the codec stalled.
constexpr int64_t kWaitBoundNs = 250LL * 1000 * 1000;
constexpr long kFirstPauseNs = 50L * 1000;
constexpr long kLongestPauseNs = 5L * 1000 * 1000;

// In 64 bits: a 32-bit long overflows after two seconds, and a thread can be
// kept off the CPU for longer than that.
int64_t ElapsedNs(const timespec& since) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec - since.tv_sec) * 1000 * 1000 * 1000 +
           (now.tv_nsec - since.tv_nsec);
}

}  // namespace

WriteLockResult LockForWrite(int fd) {
    timespec start{};
    long pause = kFirstPauseNs;
    for (bool first = true;; first = false) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return WriteLockResult::LOCKED;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // ENOLCK, EOPNOTSUPP and the like: a file system without flock
            // must not lose every dump, so the write goes ahead unlocked.
            return WriteLockResult::UNLOCKABLE;
        }
        if (first) {
            clock_gettime(CLOCK_MONOTONIC, &start);
        } else if (ElapsedNs(start) >= kWaitBoundNs) {
            return WriteLockResult::BUSY;
        }
        // Polled, not a blocking flock: only that keeps the wait bounded
        // without a timer signal in the codec's process.
        timespec sleep{0, pause};
        (void)nanosleep(&sleep, nullptr);
        pause = pause * 2 > kLongestPauseNs ? kLongestPauseNs : pause * 2;
    }
}

void UnlockAfterWrite(int fd) {
    (void)flock(fd, LOCK_UN);
}

}  // namespace Kalvor
}  // namespace Vendor
