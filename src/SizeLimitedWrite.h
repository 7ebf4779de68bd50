// A write that meets the process's file-size limit fails as a short write
// instead of raising SIGXFSZ, whose default action kills the codec.
#ifndef KALVOR_SRC_SIZE_LIMITED_WRITE_H
#define KALVOR_SRC_SIZE_LIMITED_WRITE_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

namespace Vendor {
namespace Kalvor {

// Writes `length` bytes of `data` to the unbuffered `file`, whose write
// starts at offset `start`, with one fwrite; returns the bytes written. A
// write that would pass the soft file-size limit from `start` is not made
// (0), and one that meets the limit anyway (another program moved the end)
// comes back short with no signal left behind.
size_t WriteWithinSizeLimit(FILE* file, const void* data, uint32_t length, off_t start);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_SIZE_LIMITED_WRITE_H
