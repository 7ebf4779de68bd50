// Where the library's writers of this user meet to take their write locks:
// a directory that only this user may write, holding one lock file, in the
// temporary directory and not beside the dump files, which engineers copy
// away as another user.
#ifndef KALVOR_SRC_LOCK_DIRECTORY_H
#define KALVOR_SRC_LOCK_DIRECTORY_H

#include <sys/types.h>

namespace Vendor {
namespace Kalvor {

// The lock directory, "kalvordfx-" and the user's uid, in $TMPDIR (an
// absolute path) or else /tmp, and the lock file in it.
constexpr char kLockDirectoryPrefix[] = "kalvordfx-";
constexpr char kLockFileName[] = "write.lock";

// Opens, for reading and writing, the lock file of `user` (the effective
// uid, which owns the dump files): the lock directory
// (created with mode 0700 when missing) and in it the lock file (created
// 0600). Each is used only when it is what it should be: the directory a
// real one (not a link), owned by `user` and writable by nobody else, the
// file a regular one of `user` that nobody else may open (its
// mode narrowed to 0600 if it was wider). Returns the descriptor
// (close-on-exec), or -1 when no such lock file can be had.
int OpenLockFile(uid_t user);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_LOCK_DIRECTORY_H
