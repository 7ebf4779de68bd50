#include "WriteLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "BusyFiles.h"
#include "Clocks.h"
#include "ProcessIds.h"
#include "WaitBounds.h"
#include "testing/WriteHooks.h"

// Open-file-description locks since Linux 3.15; a C library whose headers
// predate them still reaches them through the kernel's number.
#ifndef F_OFD_SETLK
#define F_OFD_SETLK 37
#endif

namespace Vendor {
namespace Kalvor {
namespace {

// Waiters look often and alike, so that whichever looks first when the
// lock is let go takes it: a longer pause for a longer waiter would hand
// the lock to newcomers again and again.
constexpr long kFirstPauseNs = 20L * 1000;
constexpr long kLongestPauseNs = 100L * 1000;
// How often a waiter looks whether the holder runs.
constexpr int64_t kHolderLookNs = 1000LL * 1000;

// The byte that stands for the file. Two files that meet on one byte share
// their lock, in this process and between processes; 31 bits keep the
// offset valid for any C library's lock record.
uint32_t KeyOf(const struct stat& file) {
    uint64_t h = static_cast<uint64_t>(file.st_dev) * 0x9e3779b97f4a7c15ULL ^
                 static_cast<uint64_t>(file.st_ino);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<uint32_t>(h & 0x7fffffffULL);
}

enum class Attempt { TAKEN, HELD_ELSEWHERE, UNSUPPORTED };

Attempt TryLock(int fd, uint32_t key, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(key);
    range.l_len = 1;
    range.l_pid = 0;  // required by open-file-description locks
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &range) == 0) {
            return Attempt::TAKEN;
        }
        if (errno == EAGAIN || errno == EACCES) {
            return Attempt::HELD_ELSEWHERE;
        }
        if (errno != EINTR) {
            // EINVAL (a kernel without these locks), ENOLCK and the like: a
            // file system without locks must not lose every dump.
            return Attempt::UNSUPPORTED;
        }
    }
}

// A holder that the scheduler runs or that waits for its storage gets on
// with its write; a stopped, sleeping or vanished one may not. Read from
// /proc; without it, nobody is known to run.
bool Runs(uint32_t thread) {
    if (thread == 0) {
        return false;
    }
    char path[48];
    (void)std::snprintf(path, sizeof(path), "/proc/%u/stat", thread);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[512];
    const ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (n <= 0) {
        return false;
    }
    text[n] = '\0';
    // "pid (name) S ...": the name may hold anything, the state follows its last ')'.
    const char* end = nullptr;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ')') {
            end = p;
        }
    }
    return end != nullptr && end[1] == ' ' && (end[2] == 'R' || end[2] == 'D');
}

// The rows a holder of `key` may note itself in: its home row and the next
// few. A holder claims a free one, so that a note stays while its lock is
// held even when another file's key meets the same home row; the home row
// alone carries the key's waiters.
constexpr uint32_t kNoteRows = 8;

HolderNote* ClaimNote(const LockFile& file, uint32_t key, uint32_t length) {
    const uint32_t self = ThreadId();
    HolderNote* claimed = nullptr;
    for (uint32_t i = 0; i < kNoteRows; ++i) {
        HolderNote* note = NoteFor(file, key + i);
        if (note == nullptr) {
            return nullptr;
        }
        uint32_t thread = note->thread.load(std::memory_order_acquire);
        // Only one writer holds this key's lock, and it is us: another row
        // still naming the key is a holder's that died holding it.
        if (thread != 0 && note->key.load(std::memory_order_relaxed) == key) {
            (void)note->thread.compare_exchange_strong(thread, 0, std::memory_order_acq_rel);
            thread = note->thread.load(std::memory_order_acquire);
        }
        uint32_t free = 0;
        if (claimed == nullptr && thread == 0 &&
            note->thread.compare_exchange_strong(free, self, std::memory_order_acq_rel)) {
            note->key.store(key, std::memory_order_relaxed);
            note->length.store(length, std::memory_order_release);
            claimed = note;
        }
    }
    // With every row near the home row held, waiters go by time alone.
    return claimed;
}

// What a waiter sees of the holder on the board.
struct Seen {
    const HolderNote* row = nullptr;  // the row it noted itself in
    uint32_t thread = 0;
    uint32_t length = 0;
    // Another holder, or the same one noted anew: the lock has passed on.
    // (A count of the home row's releases would count those of every file
    // whose key meets it.)
    bool Differs(const Seen& other) const { return row != other.row || thread != other.thread; }
};

Seen Look(const LockFile& file, uint32_t key) {
    Seen seen;
    if (NoteFor(file, key) == nullptr) {
        return seen;
    }
    for (uint32_t i = 0; i < kNoteRows; ++i) {
        const HolderNote* note = NoteFor(file, key + i);
        const uint32_t thread = note->thread.load(std::memory_order_acquire);
        if (thread != 0 && note->key.load(std::memory_order_relaxed) == key) {
            seen.row = note;
            seen.thread = thread;
            seen.length = note->length.load(std::memory_order_relaxed);
            break;
        }
    }
    return seen;
}

// A waiter's look at the lock, as the board keeps it: monotonic
// microseconds in 32 bits, which every process reads alike and whose
// difference survives the wrap (every 71 minutes). 0 stands for no look.
uint32_t LookTimeUs() {
    const uint32_t us = static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNs() / 1000));
    return us == 0 ? 1 : us;
}

// How lately a waiter must have looked for its count to stand. A waiter
// that runs looks every 100 us at most (plus the timer's slack); one that
// has not looked for this long is dead, or kept off the processor, where
// it could not take the lock anyway.
constexpr uint32_t kWaiterLookedLatelyUs = 1000;

// Whether writers wait for the row's lock: counted, and one of them looked
// lately. A count alone may be a dead waiter's or another layout's word,
// and would send every newcomer into the wait for good.
bool OthersWait(const HolderNote& note) {
    if (note.waiters.load(std::memory_order_relaxed) == 0) {
        return false;
    }
    const uint32_t looked = note.waiterLookUs.load(std::memory_order_relaxed);
    return looked != 0 && LookTimeUs() - looked < kWaiterLookedLatelyUs;
}

// Counted among a lock's waiters while in scope, so that a writer that
// comes along (the holder with its next frame, say) waits in line with
// them instead of taking the lock from under them. Its looks are noted, so
// that a count it leaves behind when killed holds nobody back.
class Waiting {
public:
    explicit Waiting(HolderNote* note) : note_(note) {
        if (note_ != nullptr) {
            note_->waiters.fetch_add(1, std::memory_order_relaxed);
        }
        Looked();
        CountWaitForOtherProcess();
    }
    ~Waiting() {
        if (note_ != nullptr) {
            note_->waiters.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

    void Looked() {
        if (note_ != nullptr) {
            note_->waiterLookUs.store(LookTimeUs(), std::memory_order_relaxed);
        }
    }

private:
    HolderNote* note_;
};

// Polled, not a blocking lock: only that keeps the wait bounded without a
// timer signal in the codec's process. The wait goes on while the lock
// passes between other writers, or while its holder runs, within the
// allowance for what the holder writes. A holder that does neither for
// kNoProgressWaitNs, at two looks a millisecond apart (a holder seen
// sleeping may just have let go and be waiting for its next frame), is
// stopped or stuck: the wait ends. A holder not on the board yet may have
// lost the processor between taking the lock and noting itself, for as long
// as a busy machine keeps a runnable thread waiting (16 writers and two busy
// loops on two cores: tens of milliseconds), so it is given
// kUnnotedHolderWaitNs; after that it counts as one that does not run (it
// found no free row near its home row, or it is stuck before its note).
//
// `fd` is where the lock is tried: the lock file, or this writer's own
// descriptor of the dump file (another open file description than the
// holder's, so the two conflict as between processes; this process's other
// threads are not among the holders, they wait for the turn first).
Attempt WaitForOtherProcess(const LockFile& file, int fd, uint32_t key) {
    Waiting waiting(NoteFor(file, key));
    const int64_t start = MonotonicNs();
    Seen seen = Look(file, key);
    int64_t lastProgress = start;
    int64_t nextLook = start;
    int stillLooks = 0;
    for (long pause = kFirstPauseNs;;) {
        timespec sleep{0, pause};
        (void)nanosleep(&sleep, nullptr);
        pause = pause * 2 > kLongestPauseNs ? kLongestPauseNs : pause * 2;
        waiting.Looked();
        const Attempt attempt = TryLock(fd, key, F_WRLCK);
        if (attempt != Attempt::HELD_ELSEWHERE) {
            return attempt;
        }
        const int64_t now = MonotonicNs();
        const Seen current = Look(file, key);
        if (current.Differs(seen)) {
            lastProgress = now;
            stillLooks = 0;
        }
        seen = current;
        if (now - lastProgress < kNoProgressWaitNs) {
            continue;
        }
        if (now - start >= WaitAllowanceNs(seen.length)) {
            return Attempt::HELD_ELSEWHERE;
        }
        if (now < nextLook) {
            continue;
        }
        nextLook = now + kHolderLookNs;
        const bool running =
            Runs(seen.thread) || (seen.thread == 0 && now - start < kUnnotedHolderWaitNs);
        const Seen after = Look(file, key);
        if (running || after.Differs(seen)) {
            stillLooks = 0;
        } else if (++stillLooks >= 2) {
            return Attempt::HELD_ELSEWHERE;
        }
    }
}

}  // namespace

WriteLockResult WriteLock::Take(const struct stat& file, uint32_t length, int ownFd) {
    const WriteLockResult turn = TakeTurn(file, length);
    return turn == WriteLockResult::TURN ? TakeBetweenProcesses(file, length, ownFd) : turn;
}

WriteLockResult WriteLock::TakeTurn(const struct stat& file, uint32_t length) {
    Release();
    key_ = KeyOf(file);
    // Another thread of ours that writes this file: queue behind it.
    return turn_.Take(key_, length) ? WriteLockResult::TURN : WriteLockResult::BUSY;
}

WriteLockResult WriteLock::TakeBetweenProcesses(const struct stat& file, uint32_t length,
                                                int ownFd) {
    // The file is ours (its owner is the effective uid): its owner's lock
    // file, for the board in any case and for the lock unless the file's own
    // byte will do. Every writer of one file sees the same mode and so takes
    // the same lock. A chmod in the middle of a write (the owner's own act)
    // can leave a writer that looked before it and one that looked after it
    // on different locks for that moment, without exclusion between them.
    lockFile_ = ProcessLockFile(file.st_uid);
    ownFile_ = ownFd >= 0 && OnlyOwnerCanOpen(file);
    const int fd = ownFile_ ? ownFd : lockFile_.fd;
    if (fd < 0) {
        // Without a directory of this user's own to lock in (nobody else's
        // lock is trusted), the write goes ahead as without locks between
        // processes; the threads of this process still take turns.
        return WriteLockResult::UNLOCKABLE;
    }
    HolderNote* note = NoteFor(lockFile_, key_);
    // Others in line (for this row of the board, which another file may
    // share) go first; within a back-off period the lock is tried once.
    const bool othersWait = note != nullptr && OthersWait(*note);
    const bool backingOff = InBackOff(file.st_dev, file.st_ino, MonotonicNs());
    Attempt attempt =
        othersWait && !backingOff ? Attempt::HELD_ELSEWHERE : TryLock(fd, key_, F_WRLCK);
    if (attempt == Attempt::HELD_ELSEWHERE) {
        // Held by another process of ours.
        if (backingOff) {
            Release();
            return WriteLockResult::BACKING_OFF;
        }
        attempt = WaitForOtherProcess(lockFile_, fd, key_);
        if (attempt == Attempt::HELD_ELSEWHERE) {
            StartBackOff(file.st_dev, file.st_ino, MonotonicNs());
            Release();
            return WriteLockResult::BUSY;
        }
    }
    if (attempt == Attempt::UNSUPPORTED && ownFile_) {
        // A dump file system without these locks: the lock file's byte, as
        // every writer of this file finds alike.
        ownFile_ = false;
        return TakeBetweenProcesses(file, length, -1);
    }
    if (attempt == Attempt::UNSUPPORTED) {
        // A file system without these locks must not lose every dump.
        return WriteLockResult::UNLOCKABLE;
    }
    locked_ = true;
    CountLockTaken(ownFile_ ? WriteLockForm::OWN_FILE : WriteLockForm::LOCK_FILE);
    RunBeforeHolderNoteHook();
    note_ = ClaimNote(lockFile_, key_, length);
    return WriteLockResult::LOCKED;
}

void WriteLock::Release() {
    if (locked_) {
        if (note_ != nullptr) {
            // Only while the row is still ours: one cleared as a dead
            // holder's may have been claimed by another file's holder since.
            uint32_t mine = ThreadId();
            (void)note_->thread.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
            note_ = nullptr;
        }
        // The file's own byte was let go by the close of its descriptor,
        // whose number may already be another descriptor's: not touched.
        if (!ownFile_) {
            (void)TryLock(lockFile_.fd, key_, F_UNLCK);
            CountLockFileUnlock();
        }
        locked_ = false;
    }
    ownFile_ = false;
    turn_.Leave();
}

WriteLockResult LockForWrite(const struct stat& file, WriteLock& lock, uint32_t length, int ownFd) {
    return lock.Take(file, length, ownFd);
}

bool OnlyOwnerCanOpen(const struct stat& file) {
    return (file.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) == 0;
}

void UnlockAfterWrite(WriteLock& lock) {
    lock.Release();
}

}  // namespace Kalvor
}  // namespace Vendor
