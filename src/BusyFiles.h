// The files whose write lock was found busy for a whole bounded wait, so
// that they are not waited on again for a while.
#ifndef KALVOR_SRC_BUSY_FILES_H
#define KALVOR_SRC_BUSY_FILES_H

#include <sys/types.h>

#include <cstdint>

namespace Vendor {
namespace Kalvor {

// How long a file found busy is not waited on: its writes in that time try
// the lock once and, while it is still busy, are given up without a word,
// so that a writer that keeps the lock costs each frame no wait and the log
// one line per period.
constexpr int64_t kBusyBackOffNs = 1000LL * 1000 * 1000;

// True while the file (`dev`, `ino`) is in a back-off period at `nowNs`
// (CLOCK_MONOTONIC).
bool InBackOff(dev_t dev, ino_t ino, int64_t nowNs);

// Starts a back-off period for the file at `nowNs`. The table is small and
// fixed: with more files busy at once than it holds, the one whose period
// ends first makes room, and that file is waited on again at its next
// write, which costs a bounded wait, never a stall.
void StartBackOff(dev_t dev, ino_t ino, int64_t nowNs);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_BUSY_FILES_H
