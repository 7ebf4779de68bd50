#include "DumpFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "DumpLog.h"
#include "DumpMessages.h"
#include "SizeLimitedWrite.h"
#include "WriteLock.h"

namespace Vendor {
namespace Kalvor {
namespace {

// The mode table: a constant, so that it exists before the first call and is
// never destroyed under a codec thread that dumps while the process exits.
struct ModeRow {
    DumpFileWriteMode mode;
    const char* stdioMode;
};
constexpr ModeRow kModeTable[] = {
    {WRITE_MODE_OVERWRITE, "wb"},
    {WRITE_MODE_APPEND, "a+"},
};

const ModeRow* FindMode(DumpFileWriteMode mode) {
    for (const ModeRow& row : kModeTable) {
        if (row.mode == mode) {
            return &row;
        }
    }
    return nullptr;
}

// What one write came to, for SaveDataToFile to log.
struct Outcome {
    bool opened = false;    // false: the open failure, nothing else
    bool complete = false;  // every byte written
    bool reported = true;   // an incomplete write is logged (not while backing off)
    bool closeFailed = false;
    size_t written = 0;
};

// Only a regular file with one link, owned by this process's user, is
// written. The dump names are predictable: a symbolic or hard link planted at
// one must not lead the write to a file elsewhere, a FIFO or device there
// must neither block the codec nor swallow its frames, and a file that
// another user made in a shared dump directory is theirs, not a place for
// our frames.
bool IsOurOwnFile(const struct stat& st, uid_t user) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == user;
}

// The open file is still the one at `path`, and the name its only link.
// Planted links are made and removed in a loop, so no test of the open file
// or of the name alone will do: while an unlink runs, the file's link count
// can already be 1 while the name still leads to it. So: the open file has
// one link; then the directory's lock is passed (a rename of the name onto
// itself, which changes nothing, takes it), after which an unlink that was
// running is complete; then the name we opened through is still linked
// (/proc's view of the descriptor), so that one link is the dump name; and
// the name holds that file. `open` is left with what fstat said of it.
bool StillOurs(int fd, const char* path, uid_t user, struct stat& open) {
    if (fstat(fd, &open) != 0 || !IsOurOwnFile(open, user)) {
        return false;
    }
    (void)rename(path, path);
    char link[32];
    char target[PATH_MAX];
    (void)std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof(target));
    static constexpr char kDeleted[] = " (deleted)";
    constexpr size_t kDeletedLength = sizeof(kDeleted) - 1;
    // Without /proc only the name's own test below remains.
    if (n >= static_cast<ssize_t>(kDeletedLength) &&
        std::memcmp(target + n - kDeletedLength, kDeleted, kDeletedLength) == 0) {
        return false;
    }
    struct stat named;
    return lstat(path, &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino &&
           IsOurOwnFile(named, user);
}

// Opens `fd` as an unbuffered stream: fwrite then hands the whole buffer to
// write(2), so a full disk shows as a short count instead of vanishing in
// the buffer's flush at fclose. Closes `fd` when that fails.
FILE* Stream(int fd, const char* stdioMode) {
    FILE* file = fdopen(fd, stdioMode);
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// After a short append, the bytes that did go out are the file's last ones:
// cutting them off keeps a whole-video dump a whole number of frames. The
// test for a later append stays for writers that do not take the lock.
void CutBackShortAppend(int fd, off_t sizeBefore, size_t written) {
    struct stat st;
    if (written == 0 || fstat(fd, &st) != 0) {
        return;
    }
    off_t cut = st.st_size - static_cast<off_t>(written);
    if (cut >= sizeBefore) {
        (void)ftruncate(fd, cut);
    }
}

// Appends to the file at `path`, created if missing. The name is checked
// against the open file, the size taken, the buffer written and a short
// write cut back, all under the write lock, so that against the other
// writers of this file the append is one step: an O_APPEND write lands
// wherever the end is by then, and only the lock keeps it where the check
// saw it.
Outcome Append(const char* path, const void* data, uint32_t length, const char* stdioMode) {
    Outcome out;
    const uid_t user = geteuid();
    int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st;
    if (fd < 0) {
        return out;
    }
    if (fstat(fd, &st) != 0 || !IsOurOwnFile(st, user)) {
        close(fd);
        return out;
    }
    FILE* file = Stream(fd, stdioMode);
    if (file == nullptr) {
        return out;
    }
    WriteLock lock;
    const WriteLockResult locking = LockForWrite(st, lock);
    const bool mayWrite =
        locking == WriteLockResult::LOCKED || locking == WriteLockResult::UNLOCKABLE;
    out.opened = !mayWrite || StillOurs(fd, path, user, st);
    if (mayWrite && out.opened) {
        out.written = WriteWithinSizeLimit(file, data, length, st.st_size);
        if (out.written != length) {
            CutBackShortAppend(fd, st.st_size, out.written);
        }
    }
    UnlockAfterWrite(lock);
    out.complete = out.opened && mayWrite && out.written == length;
    out.reported = locking != WriteLockResult::BACKING_OFF;
    out.closeFailed = std::fclose(file) != 0;
    return out;
}

// A temporary name beside `path`, short enough for any dump name's
// directory: ".kalvordfx-<pid>-<n>.tmp".
bool TemporaryName(const char* path, unsigned attempt, char (&out)[PATH_MAX]) {
    static std::atomic<unsigned> counter{0};
    const char* slash = std::strrchr(path, '/');
    const int dirLength = slash == nullptr ? 0 : static_cast<int>(slash - path + 1);
    const unsigned n = counter.fetch_add(1, std::memory_order_relaxed) + attempt;
    int written = std::snprintf(out, sizeof(out), "%.*s.kalvordfx-%ld-%u.tmp", dirLength, path,
                                static_cast<long>(getpid()), n);
    return written > 0 && static_cast<size_t>(written) < sizeof(out);
}

// Starts the file at `path` anew: the buffer goes into a file created for
// it (O_EXCL: nothing planted at its name is opened), which then replaces
// the name in one step. A concurrent link at the name can lead nowhere, and
// a reader or another writer of ours sees the old file or the new one whole.
// What stood at the name must be a file of our own, as for an append.
Outcome StartAnew(const char* path, const void* data, uint32_t length, const char* stdioMode) {
    Outcome out;
    struct stat st;
    if (lstat(path, &st) == 0 ? !IsOurOwnFile(st, geteuid()) : errno != ENOENT) {
        return out;
    }
    char temporary[PATH_MAX];
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 4; ++attempt) {
        if (!TemporaryName(path, attempt, temporary)) {
            return out;
        }
        fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return out;
        }
    }
    if (fd < 0) {
        return out;
    }
    FILE* file = Stream(fd, stdioMode);
    if (file == nullptr) {
        (void)unlink(temporary);
        return out;
    }
    out.written = WriteWithinSizeLimit(file, data, length, 0);
    out.complete = out.written == length;
    out.closeFailed = std::fclose(file) != 0;
    // The name takes the new file whatever the write came to, as a file
    // opened "wb" would be emptied and hold what was written.
    out.opened = rename(temporary, path) == 0;
    if (!out.opened) {
        (void)unlink(temporary);
    }
    return out;
}

}  // namespace

void SaveDataToFile(const char* path, const void* data, uint32_t length, DumpFileWriteMode mode) {
    const ModeRow* row = FindMode(mode);
    if (row == nullptr) {
        DUMP_LOGE(KALVOR_MSG_MODE_ERROR, static_cast<int32_t>(mode));
        return;
    }
    const Outcome out = mode == WRITE_MODE_APPEND ? Append(path, data, length, row->stdioMode)
                                                  : StartAnew(path, data, length, row->stdioMode);
    if (!out.opened) {
        DUMP_LOGE(KALVOR_MSG_FOPEN_FAILED, path);
        return;
    }
    if (!out.complete && out.reported) {
        const int32_t count = static_cast<int32_t>(out.written);
        DUMP_LOGE(KALVOR_MSG_FWRITE_SHORT, path, count, length);
    }
    if (out.closeFailed && out.complete) {
        DUMP_LOGE(KALVOR_MSG_FCLOSE_FAILED, path);
    }
}

}  // namespace Kalvor
}  // namespace Vendor
