#include "DumpFileWriter.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "DumpLog.h"
#include "DumpMessages.h"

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

// Opens `path` only as the regular file it names. The dump names are
// predictable, so a link planted at one must not lead the write elsewhere
// (O_NOFOLLOW), and a FIFO or device there must neither block the codec
// (O_NONBLOCK) nor swallow its frames (the S_ISREG test). Truncation waits
// until the file is known to be a regular one. Returns -1 on any refusal.
int OpenRegularFile(const char* path, const ModeRow& row, struct stat& st) {
    int fd = open(path, row.openFlags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1;
    }
    bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  (row.mode != WRITE_MODE_OVERWRITE || ftruncate(fd, 0) == 0);
    if (!usable) {
        close(fd);
        return -1;
    }
    if (row.mode == WRITE_MODE_OVERWRITE) {
        st.st_size = 0;
    }
    return fd;
}

// A write past the soft file-size limit would raise SIGXFSZ, whose default
// action kills the codec; such a write is not made.
bool CrossesFileSizeLimit(off_t start, uint32_t length) {
    struct rlimit limit;
    if (length == 0 || getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return false;
    }
    return static_cast<unsigned long long>(start) + length > limit.rlim_cur;
}

// After a short append, the bytes that did go out are the file's last ones:
// cutting them off keeps a whole-video dump a whole number of frames.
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
    struct stat st;
    int fd = OpenRegularFile(path, *row, st);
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
    // at fclose. Up to 2 GiB - 4 KiB that is one write(2), which an appender
    // in another thread or process cannot split; the kernel takes larger
    // buffers in more than one.
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    size_t written = 0;
    if (!CrossesFileSizeLimit(st.st_size, length)) {
        written = std::fwrite(data, 1, length, file);
    }
    bool complete = written == length;
    if (!complete) {
        const int32_t count = static_cast<int32_t>(written);
        DUMP_LOGE(KALVOR_MSG_FWRITE_SHORT, path, count, length);
        if (mode == WRITE_MODE_APPEND) {
            CutBackShortAppend(fd, st.st_size, written);
        }
    }
    if (std::fclose(file) != 0 && complete) {
        DUMP_LOGE(KALVOR_MSG_FCLOSE_FAILED, path);
    }
}

}  // namespace Kalvor
}  // namespace Vendor
