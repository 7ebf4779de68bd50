// The one place where the library writes files.
#ifndef KALVOR_SRC_DUMP_FILE_WRITER_H
#define KALVOR_SRC_DUMP_FILE_WRITER_H

#include <time.h>

#include <cstdint>

namespace Vendor {
namespace Kalvor {

enum DumpFileWriteMode : int32_t {
    WRITE_MODE_OVERWRITE = 0,  // "wb": created or emptied, the buffer is the whole content
    WRITE_MODE_APPEND = 1,     // "a+": created if missing, the buffer added at the end
};

// Opens `path` in `mode`, writes `length` bytes of `data`, and closes it.
// Every failure is logged and the call returns: an unknown mode (nothing
// opened), an open failure, a short write, a failing close. True when the
// whole buffer is in the file, so that a caller whose next write depends
// on this one (the CRC log's start) can tell. With `modified`, a file
// started anew carries that modification time from the moment it has its
// name (an image's call time, which orders a capture whatever order the
// writes end in). The calling thread cannot be cancelled during the call;
// a cancel takes effect at its next cancellation point after it.
bool SaveDataToFile(const char* path, const void* data, uint32_t length, DumpFileWriteMode mode,
                    const timespec* modified = nullptr);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_DUMP_FILE_WRITER_H
