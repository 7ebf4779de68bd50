// The one place where the library writes files.
#ifndef KALVOR_SRC_DUMP_FILE_WRITER_H
#define KALVOR_SRC_DUMP_FILE_WRITER_H

#include <cstdint>

namespace Vendor {
namespace Kalvor {

enum DumpFileWriteMode : int32_t {
    WRITE_MODE_OVERWRITE = 0,  // "wb": created or emptied, the buffer is the whole content
    WRITE_MODE_APPEND = 1,     // "a+": created if missing, the buffer added at the end
};

// Opens `path` in `mode`, writes `length` bytes of `data` in one write, and
// closes it. Every failure is logged and the call returns: an unknown mode
// (nothing opened), an open failure, a short write, a failing close.
void SaveDataToFile(const char* path, const void* data, uint32_t length, DumpFileWriteMode mode);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_DUMP_FILE_WRITER_H
