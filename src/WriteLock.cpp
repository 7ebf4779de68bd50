#include "WriteLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "BusyFiles.h"
#include "LockDirectory.h"

// Open-file-description locks since Linux 3.15; a C library whose headers
// predate them still reaches them through the kernel's number.
#ifndef F_OFD_SETLK
#define F_OFD_SETLK 37
#endif

namespace Vendor {
namespace Kalvor {
namespace {

// Another writer of ours holds the lock for one append: microseconds for a
// side-data line, about a millisecond for a 1080p frame. A 30 fps codec has
// 33 ms a frame, so the wait stays a few milliseconds whatever holds it.
constexpr int64_t kWaitBoundNs = 5LL * 1000 * 1000;
constexpr long kFirstPauseNs = 20L * 1000;
constexpr long kLongestPauseNs = 1000L * 1000;

// In 64 bits: a 32-bit long overflows after two seconds.
int64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

// The byte that stands for the file. Two files that meet on one byte only
// share their lock; 31 bits keep the offset valid for any C library's lock
// record.
off_t KeyOf(const struct stat& file) {
    uint64_t h = static_cast<uint64_t>(file.st_dev) * 0x9e3779b97f4a7c15ULL ^
                 static_cast<uint64_t>(file.st_ino);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<off_t>(h & 0x7fffffffULL);
}

// Threads of this process that append to one file queue here instead of
// timing out on each other: one of ours holds the lock for one write only.
// Striped by the lock's byte; plain data with a static initialiser, never
// destroyed under a thread that dumps while the process exits.
struct Stripe {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};
constexpr unsigned kStripes = 64;
Stripe stripes[kStripes];

enum class Attempt { TAKEN, HELD_ELSEWHERE, UNSUPPORTED };

Attempt TryLock(int fd, off_t key, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = key;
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

WriteLockResult Give(WriteLock& lock, WriteLockResult result) {
    if (result != WriteLockResult::LOCKED) {
        close(lock.fd);
        lock.fd = -1;
    }
    return result;
}

}  // namespace

WriteLockResult LockForWrite(const struct stat& file, WriteLock& lock) {
    const off_t key = KeyOf(file);
    lock.key = key;
    pthread_mutex_t* stripe = &stripes[static_cast<unsigned>(key) % kStripes].mutex;
    // The file is ours (its owner is the effective uid): its owner's lock file.
    lock.fd = OpenLockFile(file.st_uid);
    pthread_mutex_lock(stripe);
    Attempt attempt = lock.fd < 0 ? Attempt::UNSUPPORTED : TryLock(lock.fd, key, F_WRLCK);
    if (attempt != Attempt::HELD_ELSEWHERE) {
        // Without a directory of this user's own to lock in (nobody else's
        // lock is trusted), or on a file system without these locks, the
        // write goes ahead as without locks between processes; the threads
        // of this process still take turns.
        lock.stripe = stripe;
        if (attempt == Attempt::TAKEN) {
            return WriteLockResult::LOCKED;
        }
        if (lock.fd >= 0) {
            close(lock.fd);
            lock.fd = -1;
        }
        return WriteLockResult::UNLOCKABLE;
    }
    // Held by another process (or by a thread of ours that took it below):
    // the wait is made without the stripe, so that it is this thread's alone.
    pthread_mutex_unlock(stripe);
    const int64_t start = NowNs();
    if (InBackOff(file.st_dev, file.st_ino, start)) {
        return Give(lock, WriteLockResult::BACKING_OFF);
    }
    // Polled, not a blocking lock: only that keeps the wait bounded without
    // a timer signal in the codec's process.
    for (long pause = kFirstPauseNs; NowNs() - start < kWaitBoundNs;) {
        timespec sleep{0, pause};
        (void)nanosleep(&sleep, nullptr);
        pause = pause * 2 > kLongestPauseNs ? kLongestPauseNs : pause * 2;
        attempt = TryLock(lock.fd, key, F_WRLCK);
        if (attempt != Attempt::HELD_ELSEWHERE) {
            return Give(lock, attempt == Attempt::TAKEN ? WriteLockResult::LOCKED
                                                        : WriteLockResult::UNLOCKABLE);
        }
    }
    StartBackOff(file.st_dev, file.st_ino, NowNs());
    return Give(lock, WriteLockResult::BUSY);
}

void UnlockAfterWrite(WriteLock& lock) {
    if (lock.fd >= 0) {
        (void)TryLock(lock.fd, lock.key, F_UNLCK);
        close(lock.fd);
        lock.fd = -1;
    }
    if (lock.stripe != nullptr) {
        pthread_mutex_unlock(lock.stripe);
        lock.stripe = nullptr;
    }
}

}  // namespace Kalvor
}  // namespace Vendor
