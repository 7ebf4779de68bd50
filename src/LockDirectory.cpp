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

// "$TMPDIR/kalvordfx-<euid>", or false when it does not fit. A relative or
// empty TMPDIR would put it wherever the process happens to run: /tmp then.
bool LockDirectoryPath(uid_t user, char (&out)[PATH_MAX]) {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] != '/') {
        tmp = "/tmp";
    }
    int n = std::snprintf(out, sizeof(out), "%s/%s%u", tmp, kLockDirectoryPrefix,
                          static_cast<unsigned>(user));
    return n > 0 && static_cast<size_t>(n) < sizeof(out);
}

}  // namespace

int OpenLockFile(uid_t user) {
    char dirPath[PATH_MAX];
    if (!LockDirectoryPath(user, dirPath)) {
        return -1;
    }
    const int dirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int dir = open(dirPath, dirFlags);
    if (dir < 0 && errno == ENOENT) {
        // Another writer may create it at the same moment: either one's will do.
        if (mkdir(dirPath, 0700) != 0 && errno != EEXIST) {
            return -1;
        }
        dir = open(dirPath, dirFlags);
    }
    if (dir < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(dir, &st) != 0 || !IsPrivateDirectory(st, user)) {
        close(dir);
        return -1;
    }
    int fd =
        openat(dir, kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    close(dir);
    if (fd < 0) {
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user ||
        ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace Kalvor
}  // namespace Vendor
