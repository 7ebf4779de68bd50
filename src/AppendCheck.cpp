#include "AppendCheck.h"

#include <pthread.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Clocks.h"
#include "HardLinkProtection.h"
#include "ProcessIds.h"
#include "testing/AppendCheckSeam.h"

namespace Vendor {
namespace Kalvor {
namespace {

// What a dump directory lets others do to the names in it.
struct DirectoryVerdict {
    // Nobody but this user (and root) can remove names: the directory is
    // owned by one of them, and writable by nobody else, or sticky, where
    // others may add names but cannot remove or rename a name of ours, so
    // that a link they plant to a file of ours stays and shows in its link
    // count.
    bool onlyOurs = false;
    // A local file system whose permissions are the file's mode and POSIX
    // ACL, checked by this kernel, so that this kernel's hard-link setting
    // decides who may link a file there (see OnlyWeCouldHaveLinked).
    bool linksRuledHere = false;
    dev_t device = 0;
};

DirectoryVerdict JudgeDirectory(const char* dir) {
    DirectoryVerdict verdict;
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return verdict;
    }
    verdict.onlyOurs = (st.st_uid == 0 || IsEffectiveUser(st.st_uid)) &&
                       ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
    verdict.linksRuledHere = !verdict.onlyOurs && LinksRuledByThisKernel(dir);
    verdict.device = st.st_dev;
    return verdict;
}

// The last directory's verdict, kept for a second: a codec appends to a few
// files of one directory many times a second, and only its owner (this
// user or root) can change what the verdict depends on.
constexpr int64_t kVerdictNs = 1000LL * 1000 * 1000;
pthread_mutex_t verdictMutex = PTHREAD_MUTEX_INITIALIZER;
char verdictDir[PATH_MAX];
DirectoryVerdict verdict;
int64_t verdictUntilNs = 0;

DirectoryVerdict VerdictFor(const char* path) {
    char dir[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(dir, ".");
    } else if (slash == path) {
        std::strcpy(dir, "/");
    } else {
        const size_t length = static_cast<size_t>(slash - path);
        if (length >= sizeof(dir)) {
            return DirectoryVerdict{};
        }
        std::memcpy(dir, path, length);
        dir[length] = '\0';
    }
    const int64_t now = CoarseMonotonicNs();
    pthread_mutex_lock(&verdictMutex);
    if (now < verdictUntilNs && std::strcmp(dir, verdictDir) == 0) {
        const DirectoryVerdict known = verdict;
        pthread_mutex_unlock(&verdictMutex);
        return known;
    }
    pthread_mutex_unlock(&verdictMutex);
    const DirectoryVerdict answer = JudgeDirectory(dir);
    pthread_mutex_lock(&verdictMutex);
    std::strcpy(verdictDir, dir);
    verdict = answer;
    verdictUntilNs = now + kVerdictNs;
    pthread_mutex_unlock(&verdictMutex);
    return answer;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when nobody but this user and privileged processes can have linked
// the open file (ours, one link) anywhere, so that its one link is the name
// it was opened through.
//
// With fs.protected_hardlinks = 1 the kernel lets a user link a file only
// when it owns it, holds CAP_FOWNER over it, or may both read and write it.
// Nobody else may write a file without the group and other write bits:
// under a POSIX ACL the group bits are the mask, which bounds every named
// entry. CAP_FOWNER in a user namespace covers only files whose owner is
// mapped into it, which ours are not unless the administrator mapped them.
//
// The rule holds at the time of the link, and the mode is read later: a
// link made while others could still write the file outlives a chmod that
// takes their right away, and removed from the dump name between our open
// and our fstat it leaves one link, the file's own name elsewhere. But a
// link, unlink, rename or chmod sets the file's change time alone, while a
// write, or a setting of its times (which takes the right to write it),
// sets both to one time. With equal times the last change was a write by
// someone who may write the file, so no link went between our open and our
// fstat, unless this user wrote the file within that instant (the clock's
// tick). A rename needs no right on the file; it moves a link without
// adding one, and it too sets the change time.
bool OnlyWeCouldHaveLinked(const struct stat& opened, const DirectoryVerdict& dir) {
    return dir.linksRuledHere && opened.st_dev == dir.device &&
           (opened.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           SameTime(opened.st_ctim, opened.st_mtim) && HardLinksProtected();
}

}  // namespace

// ext2/3/4, f2fs, tmpfs, XFS, Btrfs (the statfs magic numbers): their
// rights are the mode and POSIX ACL, checked by this kernel. Not NFS, SMB
// or a cluster file system, where a server or another machine links files
// under rules of its own, nor FUSE, whose server may grant any access, nor
// an overlay, whose files' rights are also those of another file system.
bool LinksRuledByThisKernel(const char* dir) {
    struct statfs fs;
    if (statfs(dir, &fs) != 0) {
        return false;
    }
    const uint32_t type = static_cast<uint32_t>(fs.f_type);
    return type == 0xEF53u || type == 0xF2F52010u || type == 0x01021994u || type == 0x58465342u ||
           type == 0x9123683Eu;
}

bool IsOurOwnFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && IsEffectiveUser(st.st_uid);
}

// A planted link needs a name made in the dump directory. Where only this
// user can make and remove names, nobody else can plant one, and the open
// file's own test (one link, ours) is the whole check: one stat. The same
// holds where nobody else can link the file (OnlyWeCouldHaveLinked).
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
    const DirectoryVerdict dir = VerdictFor(path);
    if (dir.onlyOurs) {
        NoteNameCheck(NameCheck::OWN_DIRECTORY);
        return true;
    }
    if (OnlyWeCouldHaveLinked(opened, dir)) {
        NoteNameCheck(NameCheck::PROTECTED_LINKS);
        return true;
    }
    NoteNameCheck(NameCheck::FULL_PROOF);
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
