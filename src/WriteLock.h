// The lock that makes one write of the library a single step against every
// other writer of the same file that uses the library, in this process or
// another of the same user, and that nobody else can take.
#ifndef KALVOR_SRC_WRITE_LOCK_H
#define KALVOR_SRC_WRITE_LOCK_H

#include <sys/stat.h>

#include <cstdint>

#include "FileTurns.h"
#include "ProcessLockFile.h"

namespace Vendor {
namespace Kalvor {

enum class WriteLockResult {
    LOCKED,       // held until UnlockAfterWrite or the lock's destruction
    BUSY,         // another writer held it for the whole bounded wait: give the buffer up, say so
    BACKING_OFF,  // still busy within the back-off period after BUSY: give the buffer up quietly
    UNLOCKABLE,   // no lock between processes here (only this process's threads take turns)
    TURN          // this process's turn alone: Take's first step, never returned by it
};

// A taken lock. Let go by its destructor too, so that a thread unwound in
// the middle of a write leaves nothing held.
class WriteLock {
public:
    WriteLock() = default;
    ~WriteLock() { Release(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    // `ownFd`: the writer's descriptor of the file (open for writing and
    // noted in LockDescriptors.h), or -1; see LockForWrite.
    WriteLockResult Take(const struct stat& file, uint32_t length, int ownFd = -1);
    void Release();

private:
    // Take's two steps. The turn among this process's threads (TURN, or
    // BUSY when the wait for it ran out); then, by its holder, the lock
    // between processes: anything but LOCKED or UNLOCKABLE lets the turn go
    // too.
    WriteLockResult TakeTurn(const struct stat& file, uint32_t length);
    WriteLockResult TakeBetweenProcesses(const struct stat& file, uint32_t length, int ownFd);
    FileTurn turn_;
    LockFile lockFile_;
    uint32_t key_ = 0;
    bool locked_ = false;         // the byte of key_ is locked in lockFile_ or the file
    bool ownFile_ = false;        // ... in the file's own descriptor: its close lets go
    HolderNote* note_ = nullptr;  // the board's row this holder claimed, if any
};

// Takes the write lock of the open dump file `file` (its fstat) for a write
// of `length` bytes. Threads of this process queue for it by file (never
// behind another file's writer); between processes it is an
// open-file-description lock on one byte, chosen by the file's device and
// inode, of the user's lock file (LockDirectory.h), which only processes of
// this user can open. Where nobody but this user can open the dump file
// itself (OnlyOwnerCanOpen) and the writer passes its descriptor of it
// (`ownFd`), the lock is that byte of the dump file instead, on the writer's
// own open file description: nobody else can lock it, and the close that
// ends the append lets it go, with no unlock of its own. The descriptor must
// then be closed before the lock is released (the turn of this process's
// threads ends with the release). A lock held in another process is waited for while
// its holder makes progress or runs, within WaitBounds.h's bounds; a file
// found busy past that is not waited on again for the back-off period
// (BusyFiles.h).
WriteLockResult LockForWrite(const struct stat& file, WriteLock& lock, uint32_t length = 0,
                             int ownFd = -1);

// Whether only this user (and privileged processes, trusted as everywhere)
// can open the file `file`, which is ours: no group or other bit to read or
// write it. Under a POSIX ACL the group bits are the mask, so that no named
// user or group can open it either.
bool OnlyOwnerCanOpen(const struct stat& file);

// Lets the lock go as soon as the write is done.
void UnlockAfterWrite(WriteLock& lock);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_WRITE_LOCK_H
