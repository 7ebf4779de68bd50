#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "InputFile.h"
#include "Printable.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

using LogText::Printable;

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
    // the write at any file of the user's: the name is written, never
    // what a final link points to.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat named;
        if (error == ELOOP && lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
            return Status::Failure(Printable(path) +
                                   ": a symbolic link, not followed: remove it or choose "
                                   "another output");
        }
        return Status::Failure(Printable(path) + ": " + std::strerror(error));
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        close(fd);
        return Status::Failure(Printable(path) + ": " + std::strerror(error));
    }
    return Status::Ok();
}

Status OutputFile::Close() {
    FILE* file = file_;
    file_ = nullptr;
    const bool failed = std::ferror(file) != 0;
    const int closed = standardOutput_ ? std::fflush(file) : std::fclose(file);
    if (failed || closed != 0) {
        return Status::Failure(Printable(name_) + ": write failed" +
                               (closed != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
