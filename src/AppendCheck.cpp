#include "AppendCheck.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ProcessIds.h"

namespace Vendor {
namespace Kalvor {
namespace {

// A directory in which nobody but this user (and root) can remove names:
// owned by one of them, and writable by nobody else, or sticky, where
// others may add names but cannot remove or rename a name of ours, so that
// a link they plant to a file of ours stays and shows in its link count.
bool DirectoryOnlyOursCanChange(const char* dir) {
    struct stat st;
    return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_uid == 0 || IsEffectiveUser(st.st_uid)) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// The last directory's answer, kept for a second: a codec appends to a few
// files of one directory many times a second, and only its owner (this
// user or root) can change what the answer depends on.
constexpr int64_t kVerdictNs = 1000LL * 1000 * 1000;
pthread_mutex_t verdictMutex = PTHREAD_MUTEX_INITIALIZER;
char verdictDir[PATH_MAX];
bool verdict = false;
int64_t verdictUntilNs = 0;

int64_t CoarseNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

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
    const int64_t now = CoarseNs();
    pthread_mutex_lock(&verdictMutex);
    if (now < verdictUntilNs && std::strcmp(dir, verdictDir) == 0) {
        const bool known = verdict;
        pthread_mutex_unlock(&verdictMutex);
        return known;
    }
    pthread_mutex_unlock(&verdictMutex);
    const bool answer = DirectoryOnlyOursCanChange(dir);
    pthread_mutex_lock(&verdictMutex);
    std::strcpy(verdictDir, dir);
    verdict = answer;
    verdictUntilNs = now + kVerdictNs;
    pthread_mutex_unlock(&verdictMutex);
    return answer;
}

}  // namespace

bool IsOurOwnFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && IsEffectiveUser(st.st_uid);
}

// A planted link needs a name made in the dump directory. Where only this
// user can make and remove names, nobody else can plant one, and the open
// file's own test (one link, ours) is the whole check: one stat.
//
// Elsewhere links are made and removed in a loop, so no test of the open
// file or of the name alone will do: while an unlink runs, the file's link
// count can already be 1 while the name still leads to it. So: the open
// file had one link (`opened`); then the directory's lock is passed (a
// rename of the name onto itself, which changes nothing, takes it), after
// which an unlink that was running then is complete; then the name we
// opened through is still linked (/proc's view of the descriptor). So at
// the fstat that one link was the dump name, and the file is not one with
// a name of its own elsewhere. Without /proc the descriptor's name cannot
// be seen, and the append is refused.
bool StillTheNamesFile(int fd, const char* path, const struct stat& opened) {
    if (!IsOurOwnFile(opened)) {
        return false;
    }
    if (OnlyOursCanChange(path)) {
        return true;
    }
    (void)rename(path, path);
    char link[32];
    char target[PATH_MAX];
    (void)std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof(target));
    static constexpr char kDeleted[] = " (deleted)";
    constexpr size_t kDeletedLength = sizeof(kDeleted) - 1;
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(target)) {
        return false;
    }
    const size_t length = static_cast<size_t>(n);
    return length < kDeletedLength ||
           std::memcmp(target + length - kDeletedLength, kDeleted, kDeletedLength) != 0;
}

}  // namespace Kalvor
}  // namespace Vendor
