#include "cli/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// A final link that no one else can have put there or changed: the user's
// own (or root's) in a directory only they can write, such as /dev/stdout
// or the /dev/fd/N of a shell's process substitution. Any other link at an
// output's name, in a directory others share, could aim the write at any
// file of the user's.
bool LinkNoOneElseSet(const std::string& path) {
    struct stat link;
    struct stat dir;
    const uid_t me = geteuid();
    return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
           (link.st_uid == me || link.st_uid == 0) &&
           stat(ParentDirectory(path).c_str(), &dir) == 0 &&
           (dir.st_uid == me || dir.st_uid == 0) && (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Status PipeOfOurs(const struct stat& st, const std::string& path) {
    if (st.st_uid == geteuid() || st.st_uid == 0) {
        return Status::Ok();
    }
    return Status::Failure(TerminalText(path) + ": a pipe of another user (uid " +
                           std::to_string(st.st_uid) +
                           "), not written: remove it or choose another output");
}

// Opens the output's name without waiting for a pipe's reader (O_NONBLOCK
// fails with ENXIO instead), so that a pipe is known to be the user's own
// before the open that waits; `follow` when a final link may be followed.
int OpenWithoutWaiting(const std::string& path, int flags, bool follow, Status& refused) {
    const int fd = open(path.c_str(), flags | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW), 0666);
    if (fd >= 0 || errno != ENXIO) {
        return fd;
    }
    struct stat named;
    if ((follow ? stat(path.c_str(), &named) : lstat(path.c_str(), &named)) == 0 &&
        S_ISFIFO(named.st_mode)) {
        refused = PipeOfOurs(named, path);
        if (!refused.ok()) {
            return -1;
        }
    }
    // The user's own pipe with no reader yet: waited on, as a pipe is.
    return open(path.c_str(), flags | (follow ? 0 : O_NOFOLLOW), 0666);
}

// A regular file at the output's name is emptied and written only when it
// is the user's own and has no other name: a hard link planted there (where
// the system does not protect hard links) would aim the write at the file
// it shares, and a file of another user's is theirs to read. A pipe of
// another user's (root's aside) is refused too: what goes into it goes to
// their reader. Devices, terminals and the user's own pipes are written as
// they are.
Status RefuseSharedFile(int fd, const std::string& path) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return Status::Failure(TerminalText(path) + ": " + std::strerror(errno));
    }
    if (S_ISFIFO(st.st_mode)) {
        return PipeOfOurs(st, path);
    }
    if (!S_ISREG(st.st_mode)) {
        return Status::Ok();
    }
    if (st.st_nlink > 1) {
        return Status::Failure(TerminalText(path) + ": a file with " + std::to_string(st.st_nlink) +
                               " names (hard links), not written: the others would change too; "
                               "remove it or choose another output");
    }
    if (st.st_uid != geteuid()) {
        return Status::Failure(TerminalText(path) + ": a file of another user (uid " +
                               std::to_string(st.st_uid) +
                               "), not written: remove it or choose another output");
    }
    if (ftruncate(fd, 0) != 0) {
        return Status::Failure(TerminalText(path) + ": " + std::strerror(errno));
    }
    return Status::Ok();
}

}  // namespace

OutputFile::~OutputFile() {
    if (file_ != nullptr && !standardOutput_) {
        std::fclose(file_);
    }
}

Status OutputFile::Open(const std::string& path) {
    standardOutput_ = path == "-";
    name_ = standardOutput_ ? "standard output" : path;
    if (standardOutput_) {
        file_ = stdout;
        return Status::Ok();
    }
    // A link planted at an output's name in a shared directory would aim
    // the write at any file of the user's: the name is written, not what a
    // final link points to, unless no one else can have set the link.
    // O_TRUNC waits until the file is known to be the user's own alone.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    Status refused = Status::Ok();
    int fd = OpenWithoutWaiting(path, flags, false, refused);
    if (fd < 0 && refused.ok() && errno == ELOOP && LinkNoOneElseSet(path)) {
        fd = OpenWithoutWaiting(path, flags, true, refused);
    }
    if (!refused.ok()) {
        return refused;
    }
    if (fd >= 0) {
        // Writes wait for a slow reader as usual.
        (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat named;
        if (error == ELOOP && lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
            return Status::Failure(TerminalText(path) +
                                   ": a symbolic link, not followed: remove it or choose "
                                   "another output");
        }
        return OpenFailure(path, error);
    }
    if (Status owned = RefuseSharedFile(fd, path); !owned.ok()) {
        close(fd);
        return owned;
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        close(fd);
        return Status::Failure(TerminalText(path) + ": " + std::strerror(error));
    }
    return Status::Ok();
}

Status OutputFile::Close() {
    FILE* file = file_;
    file_ = nullptr;
    const bool failed = std::ferror(file) != 0;
    const int closed = standardOutput_ ? std::fflush(file) : std::fclose(file);
    if (failed || closed != 0) {
        return Status::Failure(TerminalText(name_) + ": write failed" +
                               (closed != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
