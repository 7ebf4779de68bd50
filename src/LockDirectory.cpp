#include "LockDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace Vendor {
namespace Kalvor {
namespace {

// Anyone who may write the directory could swap the lock file for one they
// can lock; anyone who may open the file could lock it and stall our
// writers. Only this user passes.
bool IsPrivateDirectory(const struct stat& st, uid_t user) {
    return S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

// "$TMPDIR/kalvordfx-<euid>". A relative or empty TMPDIR would put it
// wherever the process happens to run: /tmp then.
bool LockDirectoryPath(uid_t user, char (&out)[PATH_MAX]) {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] != '/') {
        tmp = "/tmp";
    }
    int n = std::snprintf(out, sizeof(out), "%s/%s%u", tmp, kLockDirectoryPrefix,
                          static_cast<unsigned>(user));
    return n > 0 && static_cast<size_t>(n) < sizeof(out);
}

LockFileOpening OpenLockFile(const char* dirPath, uid_t user, int& fd) {
    fd = -1;
    const int dirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int dir = open(dirPath, dirFlags);
    if (dir < 0 && errno == ENOENT) {
        // Another writer may create it at the same moment: either one's will do.
        if (mkdir(dirPath, 0700) != 0 && errno != EEXIST) {
            return LockFileOpening::UNAVAILABLE;
        }
        dir = open(dirPath, dirFlags);
    }
    if (dir < 0) {
        // A link or another kind of file at the name (ELOOP, ENOTDIR) was put
        // there; a missing or unreadable temporary directory was not.
        return errno == ELOOP || errno == ENOTDIR || errno == EACCES ? LockFileOpening::UNTRUSTED
                                                                     : LockFileOpening::UNAVAILABLE;
    }
    struct stat st;
    if (fstat(dir, &st) != 0 || !IsPrivateDirectory(st, user)) {
        close(dir);
        return LockFileOpening::UNTRUSTED;
    }
    int file =
        openat(dir, kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    close(dir);
    if (file < 0) {
        return errno == ELOOP ? LockFileOpening::UNTRUSTED : LockFileOpening::UNAVAILABLE;
    }
    if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user ||
        ((st.st_mode & 077) != 0 && fchmod(file, 0600) != 0)) {
        close(file);
        return LockFileOpening::UNTRUSTED;
    }
    fd = file;
    return LockFileOpening::OPENED;
}

}  // namespace Kalvor
}  // namespace Vendor
