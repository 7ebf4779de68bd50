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
//
// The board lives as long as the lock file, past every process that wrote
// it: a waiter killed in its wait never takes itself off `waiters`, and a
// board left by a build with another row layout holds other numbers in its
// words. So a count says that writers wait only while one of them looked
// lately (`waiterLookUs`), in a word that no earlier layout wrote.
struct HolderNote {
    std::atomic<uint32_t> key;
    std::atomic<uint32_t> thread;   // the holder's thread id, 0 while nobody holds it
    std::atomic<uint32_t> length;   // the bytes it writes
    std::atomic<uint32_t> waiters;  // writers waiting for this row's lock
    uint32_t unused;                // an earlier layout's waiters count: left alone
    // When a waiter of this row last looked at the lock: CLOCK_MONOTONIC in
    // microseconds, modulo 2^32; 0 while none ever did.
    std::atomic<uint32_t> waiterLookUs;
    uint32_t reserved[2];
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
