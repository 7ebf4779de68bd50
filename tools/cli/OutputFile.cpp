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

// A regular file at the output's name is emptied and written only when it
// is the user's own and has no other name: a hard link planted there (where
// the system does not protect hard links) would aim the write at the file
// it shares, and a file of another user's is theirs to read. Devices,
// pipes and terminals are written as they are.
Status RefuseSharedFile(int fd, const std::string& path) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return Status::Failure(TerminalText(path) + ": " + std::strerror(errno));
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
    int fd = open(path.c_str(), flags | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == ELOOP && LinkNoOneElseSet(path)) {
        fd = open(path.c_str(), flags, 0666);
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
