// The lock file of the process's writers, opened once and shared by all
// their threads, and the board in it on which a holder of a file's lock
// notes who it is and how much it writes, for the writers of other
// processes that wait for it.
#ifndef KALVOR_SRC_PROCESS_LOCK_FILE_H
#define KALVOR_SRC_PROCESS_LOCK_FILE_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>

namespace Vendor {
namespace Kalvor {

// One row of the board, in memory shared by the user's processes. Rows are
// chosen by the lock's byte; a row that holds another key says nothing.
struct HolderNote {
    std::atomic<uint32_t> key;
    std::atomic<uint32_t> thread;   // the holder's thread id, 0 while nobody holds it
    std::atomic<uint32_t> length;   // the bytes it writes
    std::atomic<uint32_t> waiters;  // writers waiting for this row's lock
    uint32_t reserved[4];
};

struct LockFile {
    int fd = -1;                  // -1: no lock between processes here
    HolderNote* notes = nullptr;  // nullptr: no board (the waits then go by time alone)
};

// The note for `key` on the board of `file`, or nullptr.
HolderNote* NoteFor(const LockFile& file, uint32_t key);

// The lock file of `user` in the lock directory that TMPDIR names now. It is
// opened on first use and stays open for the process; a forked child opens
// its own (sharing the parent's would make the two one writer to the lock).
// A lock directory that cannot be trusted is logged once, and tried again a
// second later; one that cannot be made is tried again likewise, quietly.
LockFile ProcessLockFile(uid_t user);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_PROCESS_LOCK_FILE_H
