#include "AppendCheck.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "ProcessIds.h"

namespace Vendor {
namespace Kalvor {
namespace {

// A directory in which nobody but this user (and root) can make or remove
// names: owned by one of them, and writable by nobody else, or sticky, where
// others cannot remove or rename a name of ours, a planted link included.
bool OnlyOursCanChange(const char* path) {
    char dir[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(dir, ".");
    } else if (slash == path) {
        std::strcpy(dir, "/");
    } else {
        const size_t length = static_cast<size_t>(slash - path);
        if (length >= sizeof(dir)) {
            return false;
        }
        std::memcpy(dir, path, length);
        dir[length] = '\0';
    }
    struct stat st;
    return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_uid == 0 || IsEffectiveUser(st.st_uid)) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

}  // namespace

bool IsOurOwnFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && IsEffectiveUser(st.st_uid);
}

// Planted links are made and removed in a loop, so no test of the open file
// or of the name alone will do: while an unlink runs, the file's link count
// can already be 1 while the name still leads to it. So: the open file had
// one link (`opened`); then the directory's lock is passed (a rename of the
// name onto itself, which changes nothing, takes it), after which an unlink
// that was running then is complete; then the name we opened through is
// still linked (/proc's view of the descriptor). So at the fstat that one
// link was the dump name, and the file is not one with a name of its own
// elsewhere.
bool StillTheNamesFile(int fd, const char* path, const struct stat& opened) {
    if (!IsOurOwnFile(opened)) {
        return false;
    }
    (void)rename(path, path);
    char link[32];
    char target[PATH_MAX];
    (void)std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof(target));
    static constexpr char kDeleted[] = " (deleted)";
    constexpr size_t kDeletedLength = sizeof(kDeleted) - 1;
    if (n > 0 && static_cast<size_t>(n) < sizeof(target)) {
        const size_t length = static_cast<size_t>(n);
        return length < kDeletedLength ||
               std::memcmp(target + length - kDeletedLength, kDeleted, kDeletedLength) != 0;
    }
    // Without /proc the descriptor's name cannot be seen. Only where nobody
    // else can link or unlink names does the name's own test prove the
    // same: elsewhere the append is refused.
    struct stat named;
    return OnlyOursCanChange(path) && lstat(path, &named) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino && IsOurOwnFile(named);
}

}  // namespace Kalvor
}  // namespace Vendor
