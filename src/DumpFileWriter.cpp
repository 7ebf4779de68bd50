#include "DumpFileWriter.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "AppendCheck.h"
#include "Clocks.h"
#include "DumpLog.h"
#include "DumpMessages.h"
#include "LockDescriptors.h"
#include "SizeLimitedWrite.h"
#include "TemporaryName.h"
#include "WriteLock.h"
#include "testing/WriteHooks.h"

namespace Vendor {
namespace Kalvor {
namespace {

// The modes the writer knows: a constant, so that it exists before the
// first call and is never destroyed under a codec thread that dumps while
// the process exits. "wb" (started anew) and "a+" (appended to) in stdio's
// words; the writer opens with the flags of each below.
constexpr DumpFileWriteMode kModes[] = {WRITE_MODE_OVERWRITE, WRITE_MODE_APPEND};

bool KnownMode(DumpFileWriteMode mode) {
    for (const DumpFileWriteMode known : kModes) {
        if (known == mode) {
            return true;
        }
    }
    return false;
}

// What one write came to, for SaveDataToFile to log.
struct Outcome {
    bool opened = false;    // false: the open failure, nothing else
    bool complete = false;  // every byte written
    bool reported = true;   // an incomplete write is logged (not while backing off)
    bool closeFailed = false;
    size_t written = 0;
};

// A cancel arriving in the middle of a write would end the thread at the
// write, the close or a wait, with a lock, a turn or a descriptor in hand,
// or, at a close in a destructor, end the process. So a write is one step
// for cancellation: a cancel waits for its end.
class NoCancellation {
public:
    NoCancellation() { (void)pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
    ~NoCancellation() { (void)pthread_setcancelstate(previous_, nullptr); }
    NoCancellation(const NoCancellation&) = delete;
    NoCancellation& operator=(const NoCancellation&) = delete;

private:
    int previous_ = PTHREAD_CANCEL_ENABLE;
};

// A descriptor closed when it goes out of scope, unwinding included.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { (void)Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void Reset(int fd) {
        (void)Close();
        fd_ = fd;
    }
    // Noted for a forked child to close (LockDescriptors.h), so that its own
    // byte may carry the write lock; false when no slot is free.
    bool NoteForChildren() {
        slot_ = NoteLockDescriptor(fd_);
        return slot_ >= 0;
    }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        // Forgotten before the close: a process forked between the two keeps
        // the descriptor, and with it a lock on it, until it closes, execs
        // (O_CLOEXEC) or ends; forgotten after it, the number could be
        // another thread's new descriptor by the time a child closed it.
        ForgetLockDescriptor(slot_);
        slot_ = -1;
        return fd < 0 || close(fd) == 0;
    }

private:
    int fd_;
    int slot_ = -1;
};

// After a short append, the bytes that did go out end at the descriptor's
// offset: an O_APPEND write leaves it right after its own bytes, wherever
// the end was when it landed. Cutting them off keeps a whole-video dump a
// whole number of frames and a log free of a partial line, but only while
// they are still the file's last bytes: an append that another program
// made after them is never cut, and the partial bytes then stay. Made
// under the lock, so that no writer of ours appends between the write, the
// look and the cut.
void CutBackShortAppend(int fd, size_t written) {
    if (written == 0) {
        return;
    }
    const off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (end < 0 || fstat(fd, &st) != 0 || st.st_size != end) {
        return;
    }
    (void)ftruncate(fd, end - static_cast<off_t>(written));
}

// The bytes the hook lets through: all, or none (a failure made by a test).
size_t WriteUnlessHookFails(const char* path, int fd, const void* data, uint32_t length,
                            rlim_t limit) {
    return RunBeforeWriteHook(path) ? WriteWithinSizeLimit(fd, data, length, limit) : 0;
}

// Appends to the file at `path`, created if missing. The name is checked
// against the open file, the buffer written and a short write cut back,
// all under the write lock, so that against the other writers of this file
// the append is one step: an O_APPEND write lands wherever the end is by
// then, and only the lock keeps it where a check of the size saw it.
//
// A record takes the lock too, although its one O_APPEND write lands whole
// whenever it lands whole: on a full disk it can come out short (its second
// page finds no room), and a writer of ours that appended after its partial
// bytes before it could take the lock would leave them in front of its own
// record, which then reads as no record at all, or would have its record cut
// off with them by a cut-back that looked between its append and the cut.
// A full disk is what a whole-video dump ends in, and its frames' cut-backs
// give room back to records in the middle of such a write.
//
// Where nobody else can open the file, the lock is a byte of this very
// descriptor (WriteLock.h), let go by its close: so the descriptor is
// closed before the lock is released, which hands the turn to this
// process's next writer of the file, and it is noted at once for a forked
// child to close. `lock` is declared first so that an unwinding thread
// closes the descriptor first too.
Outcome Append(const char* path, const void* data, uint32_t length) {
    Outcome out;
    WriteLock lock;
    Descriptor fd(
        open(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    const bool noted = fd.NoteForChildren();
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !IsOurOwnFile(st)) {
        return out;
    }
    const rlim_t limit = FileSizeLimit();
    const WriteLockResult locking = LockForWrite(st, lock, length, noted ? fd.get() : -1);
    const bool mayWrite =
        locking == WriteLockResult::LOCKED || locking == WriteLockResult::UNLOCKABLE;
    out.opened = !mayWrite || StillTheNamesFile(fd.get(), path, st);
    if (mayWrite && out.opened) {
        out.written = WriteUnlessHookFails(path, fd.get(), data, length, limit);
        if (out.written != length) {
            RunAfterShortWriteHook(path);
            CutBackShortAppend(fd.get(), out.written);
        }
    }
    out.closeFailed = !fd.Close();
    UnlockAfterWrite(lock);
    out.complete = out.opened && mayWrite && out.written == length;
    out.reported = locking != WriteLockResult::BACKING_OFF;
    return out;
}

// A file written under a temporary name, removed unless it got its name.
class Temporary {
public:
    Temporary() = default;
    ~Temporary() {
        (void)fd_.Close();
        if (created_ && !named_) {
            (void)unlink(name_);
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Makes it with O_EXCL: nothing planted at its name is ever opened. A
    // name taken already (four random names in a row: practically never) or
    // any other failure gives up.
    bool Create(const char* path) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!TemporaryName(path, name_)) {
                return false;
            }
            const int fd = open(name_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_.Reset(fd);
                created_ = true;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }
    int fd() const { return fd_.get(); }
    bool Close() { return fd_.Close(); }
    bool NameAs(const char* path) {
        named_ = rename(name_, path) == 0;
        return named_;
    }

private:
    Descriptor fd_{-1};
    char name_[PATH_MAX] = {0};
    bool created_ = false;
    bool named_ = false;
};

// A number that stands for a dump name, kept apart from the lock bytes
// (31 bits) of appended files.
uint64_t NameKey(const char* path) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p != 0; ++p) {
        h = (h ^ *p) * 0x100000001b3ULL;
    }
    return h | (1ULL << 63);
}

// Starts the file at `path` anew: the buffer goes into a file created for
// it, which then replaces the name in one step. A concurrent link at the
// name can lead nowhere, and a reader or another writer of ours sees the
// old file or the new one whole. What stood at the name must be a file of
// our own, as for an append. Threads of ours that start one name anew take
// turns (images of different channels have different names, so this is
// rare: a numbering restarted while an image of the same number is still
// being written), and a file with an older time than one already put at
// the name is not put in its place: the newer image stays.
Outcome StartAnew(const char* path, const void* data, uint32_t length, const timespec* modified) {
    Outcome out;
    FileTurn turn;
    (void)turn.Take(NameKey(path), length);
    struct stat st;
    if (lstat(path, &st) == 0 ? !IsOurOwnFile(st) : errno != ENOENT) {
        return out;
    }
    Temporary temporary;
    if (!temporary.Create(path)) {
        return out;
    }
    out.written = WriteUnlessHookFails(path, temporary.fd(), data, length, FileSizeLimit());
    out.complete = out.written == length;
    if (modified != nullptr) {
        const timespec times[2] = {{0, UTIME_OMIT}, *modified};
        (void)futimens(temporary.fd(), times);
    }
    out.closeFailed = !temporary.Close();
    if (modified != nullptr && turn.Newest() > NanosecondsOf(*modified)) {
        // A newer file has the name already: this one counts as written and
        // replaced, as it would have been in call order.
        out.opened = true;
        return out;
    }
    // The name takes the new file whatever the write came to, as a file
    // opened "wb" would be emptied and hold what was written.
    out.opened = temporary.NameAs(path);
    if (out.opened && modified != nullptr) {
        turn.SetNewest(NanosecondsOf(*modified));
    }
    return out;
}

}  // namespace

bool SaveDataToFile(const char* path, const void* data, uint32_t length, DumpFileWriteMode mode,
                    const timespec* modified) {
    NoCancellation noCancellation;
    if (!KnownMode(mode)) {
        DUMP_LOGE(KALVOR_MSG_MODE_ERROR, static_cast<int32_t>(mode));
        return false;
    }
    const Outcome out = mode == WRITE_MODE_APPEND ? Append(path, data, length)
                                                  : StartAnew(path, data, length, modified);
    if (!out.opened) {
        DUMP_LOGE(KALVOR_MSG_FOPEN_FAILED, path);
        return false;
    }
    if (!out.complete && out.reported) {
        const int32_t count = static_cast<int32_t>(out.written);
        DUMP_LOGE(KALVOR_MSG_FWRITE_SHORT, path, count, length);
    }
    if (out.closeFailed && out.complete) {
        DUMP_LOGE(KALVOR_MSG_FCLOSE_FAILED, path);
    }
    return out.complete && !out.closeFailed;
}

}  // namespace Kalvor
}  // namespace Vendor
