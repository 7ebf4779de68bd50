// The lock that makes one write of the library a single step against every
// other writer of the same file that uses the library, in this process or
// another.
#ifndef KALVOR_SRC_WRITE_LOCK_H
#define KALVOR_SRC_WRITE_LOCK_H

namespace Vendor {
namespace Kalvor {

enum class WriteLockResult {
    LOCKED,     // held until UnlockAfterWrite
    BUSY,       // someone else held it for the whole bounded wait
    UNLOCKABLE  // the file system keeps no such locks: write as before
};

// Takes an exclusive advisory lock on the open file `fd`, waiting at most a
// few hundred milliseconds for a writer that holds it.
WriteLockResult LockForWrite(int fd);

// Lets the lock go as soon as the write is done, even when a child forked
// meanwhile shares the open file and would keep it locked past the close.
void UnlockAfterWrite(int fd);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_WRITE_LOCK_H
