// Whether an append may go into the file it opened at a dump name.
#ifndef KALVOR_SRC_APPEND_CHECK_H
#define KALVOR_SRC_APPEND_CHECK_H

#include <sys/stat.h>

namespace Vendor {
namespace Kalvor {

// Only a regular file with one link, owned by this process's user, is
// written. The dump names are predictable: a symbolic or hard link planted
// at one must not lead the write to a file elsewhere, a FIFO or device there
// must neither block the codec nor swallow its frames, and a file that
// another user made in a shared dump directory is theirs, not a place for
// our frames.
bool IsOurOwnFile(const struct stat& st);

// True when the open file `fd`, opened through `path` and found by fstat
// (`opened`) to be our own with one link, had that one link at the name it
// was opened through. Made under the file's write lock, right before the
// write.
bool StillTheNamesFile(int fd, const char* path, const struct stat& opened);

// True when who may link a file in `dir` is decided by this kernel, by the
// file's mode and ACL (a local file system of the common kinds).
bool LinksRuledByThisKernel(const char* dir);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_APPEND_CHECK_H
