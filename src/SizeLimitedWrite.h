// A write that meets the process's file-size limit fails as a short write
// instead of raising SIGXFSZ, whose default action kills the codec.
#ifndef KALVOR_SRC_SIZE_LIMITED_WRITE_H
#define KALVOR_SRC_SIZE_LIMITED_WRITE_H

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace Vendor {
namespace Kalvor {

// The process's soft file-size limit, read once for each write: RLIM_INFINITY
// when there is none, or when it cannot be read (the write then goes
// ahead as under no limit).
rlim_t FileSizeLimit();

// Writes `length` bytes of `data` to `fd` with one write(2); returns the
// bytes written. The write starts at the file's end (an O_APPEND
// descriptor, or a new file). A write that would pass `limit` (the soft
// file-size limit, from FileSizeLimit) from there is not made (0), and one
// that meets the limit anyway (another program moved the end) comes back
// short with no signal left behind. The end is looked up only under a
// finite limit.
size_t WriteWithinSizeLimit(int fd, const void* data, uint32_t length, rlim_t limit);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_SIZE_LIMITED_WRITE_H
