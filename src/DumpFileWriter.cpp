#include "DumpFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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
    int openFlags;  // what the stdio mode opens, plus nothing that truncates
};
constexpr ModeRow kModeTable[] = {
    {WRITE_MODE_OVERWRITE, "wb", O_WRONLY},
    {WRITE_MODE_APPEND, "a+", O_RDWR | O_APPEND},
};

const ModeRow* FindMode(DumpFileWriteMode mode) {
    for (const ModeRow& row : kModeTable) {
        if (row.mode == mode) {
            return &row;
        }
    }
    return nullptr;
}

// Only a regular file with one link, owned by this process's user, is
// written. The dump names are predictable: a symbolic or hard link planted at
// one must not lead the write to a file elsewhere, a FIFO or device there
// must neither block the codec nor swallow its frames, and a file that
// another user made in a shared dump directory is theirs, not a place for
// our frames.
bool IsOurOwnFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid();
}

// Opens `path` without following a link or blocking, and keeps it only when
// it is a file of our own. Nothing is truncated yet: that waits for the write
// lock. Returns -1 on any refusal.
int OpenOwnFile(const char* path, const ModeRow& row) {
    int fd = open(path, row.openFlags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !IsOurOwnFile(st)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Under the write lock: empties an image, or finds where an append starts.
// Taken under the lock, both hold until the write is done, against every
// other writer of ours: a log started anew is emptied and written in one
// step, so no other writer's line lands between the two and is cut.
bool PrepareUnderLock(int fd, DumpFileWriteMode mode, off_t& start) {
    if (mode == WRITE_MODE_OVERWRITE) {
        start = 0;
        return ftruncate(fd, 0) == 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    start = st.st_size;
    return true;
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

}  // namespace

void SaveDataToFile(const char* path, const void* data, uint32_t length, DumpFileWriteMode mode) {
    const ModeRow* row = FindMode(mode);
    if (row == nullptr) {
        DUMP_LOGE(KALVOR_MSG_MODE_ERROR, static_cast<int32_t>(mode));
        return;
    }
    int fd = OpenOwnFile(path, *row);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, row->stdioMode);
    if (file == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        DUMP_LOGE(KALVOR_MSG_FOPEN_FAILED, path);
        return;
    }
    // Unbuffered, fwrite hands the whole buffer to write(2), so a full disk
    // shows here as a short count instead of vanishing in the buffer's flush
    // at fclose.
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    // The size check, the write and the cut-back of a short append are one
    // step against the other writers of this file: an O_APPEND write lands
    // wherever the end is by then, and only the lock keeps it where the
    // check saw it.
    const WriteLockResult lock = LockForWrite(fd);
    off_t start = 0;
    size_t written = 0;
    const bool ready = lock != WriteLockResult::BUSY && PrepareUnderLock(fd, mode, start);
    if (ready) {
        written = WriteWithinSizeLimit(file, data, length, start);
        if (written != length && mode == WRITE_MODE_APPEND) {
            CutBackShortAppend(fd, start, written);
        }
    }
    if (lock == WriteLockResult::LOCKED) {
        UnlockAfterWrite(fd);
    }
    const bool complete = ready && written == length;
    if (!complete) {
        const int32_t count = static_cast<int32_t>(written);
        DUMP_LOGE(KALVOR_MSG_FWRITE_SHORT, path, count, length);
    }
    if (std::fclose(file) != 0 && complete) {
        DUMP_LOGE(KALVOR_MSG_FCLOSE_FAILED, path);
    }
}

}  // namespace Kalvor
}  // namespace Vendor
