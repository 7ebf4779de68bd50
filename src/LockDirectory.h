// Where the library's writers of this user meet to take their write locks:
// a directory that only this user may write, holding one lock file, in the
// temporary directory and not beside the dump files, which engineers copy
// away as another user.
#ifndef KALVOR_SRC_LOCK_DIRECTORY_H
#define KALVOR_SRC_LOCK_DIRECTORY_H

#include <sys/types.h>

#include <climits>

namespace Vendor {
namespace Kalvor {

// The lock directory, "kalvordfx-" and the user's uid, in $TMPDIR (an
// absolute path) or else /tmp, and the lock file in it.
constexpr char kLockDirectoryPrefix[] = "kalvordfx-";
constexpr char kLockFileName[] = "write.lock";

// The lock directory's path for `user`: false when it does not fit `out`.
bool LockDirectoryPath(uid_t user, char (&out)[PATH_MAX]);

enum class LockFileOpening {
    OPENED,
    UNTRUSTED,   // something stands there that another user could have put there or can change
    UNAVAILABLE  // nothing could be made there (no space, a read-only or missing temporary
                 // directory)
};

// Opens, for reading and writing, the lock file in `dirPath` (the lock
// directory of `user`, the effective uid, which owns the dump files): the
// directory created with mode 0700 when missing, and in it the lock file
// (created 0600). Each is used only when it is what it should be: the
// directory a real one (not a link), owned by `user` and writable by nobody
// else, the file a regular one of `user` that nobody else may open (its mode
// narrowed to 0600 if it was wider). `fd` is the descriptor (close-on-exec)
// when OPENED, else -1.
LockFileOpening OpenLockFile(const char* dirPath, uid_t user, int& fd);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_LOCK_DIRECTORY_H
