// The lock that makes one append of the library a single step against every
// other writer of the same file that uses the library, in this process or
// another of the same user.
#ifndef KALVOR_SRC_WRITE_LOCK_H
#define KALVOR_SRC_WRITE_LOCK_H

#include <pthread.h>
#include <sys/stat.h>

namespace Vendor {
namespace Kalvor {

enum class WriteLockResult {
    LOCKED,       // held until UnlockAfterWrite
    BUSY,         // another writer held it for the whole bounded wait: give the buffer up, say so
    BACKING_OFF,  // still busy within the back-off period after BUSY: give the buffer up quietly
    UNLOCKABLE    // no lock between processes here (only this process's threads take turns)
};

// A taken lock: the lock file's descriptor (-1 when none is held), the byte
// locked in it, and the in-process queue of that byte when it is held too.
struct WriteLock {
    int fd = -1;
    off_t key = 0;
    pthread_mutex_t* stripe = nullptr;
};

// Takes the write lock of the open dump file `file` (its fstat). The lock is
// an open-file-description lock on one byte, chosen by the file's device
// and inode, of the user's lock file (LockDirectory.h): only processes of this user can open that
// file, so nobody else can hold the lock, and every descriptor the library opens is a writer of its
// own, so threads exclude each other as processes do. A busy lock is waited for a few milliseconds
// at most; a file found busy past that is not waited on again for the back-off period
// (BusyFiles.h).
WriteLockResult LockForWrite(const struct stat& file, WriteLock& lock);

// Lets the lock go as soon as the write is done, even when a child forked
// meanwhile shares the lock file's description and would keep it locked
// past the close.
void UnlockAfterWrite(WriteLock& lock);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_WRITE_LOCK_H
