/*
 * Finds the directory and file of the parameter store, checks them and maps the file read-only.
 * StoreReader::Open goes through OpenStoreFile, which checks the directory, opens the file and
 * checks the open descriptor; the mapping is made only when all of that passes. A refusal carries
 * a status code and a message that begins with the path concerned. mapped_ records whether base_
 * is a mapping to release or memory that belongs to someone else.
 */
#include "StoreReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Printable.h"
#include "UserDirs.h"

namespace Vendor {
namespace Kalvor {
namespace Host {
namespace {

constexpr char kStoreFileName[] = "parameters.store";

Status Refuse(StoreStatus code, const char* what, const std::string& path) {
    return Status(code, path + ": " + what);
}

}  // namespace

// A variable set to an empty string counts as unset and falls through to the per-user default.
std::string ParameterDir() {
    const char* dir = std::getenv("KALVOR_PARAM_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        return WithoutTrailingSlashes(dir);
    }
    std::string state = DefaultKalvorStateDir();
    // An empty state directory stays empty, so callers can test for it; appending would give
    // "/param" under the root.
    return state.empty() ? state : state + "/param";
}

std::string NoParameterDirText() {
    const char* dir = std::getenv("KALVOR_PARAM_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        // Only separators: the root, where no per-user store belongs.
        return "KALVOR_PARAM_DIR=" + LogText::Printable(dir) +
               ": no parameter directory (only separators); name one";
    }
    return "no parameter directory: set KALVOR_PARAM_DIR or HOME";
}

std::string StorePath(const std::string& dir) {
    return dir + "/" + kStoreFileName;
}

Status CheckStoreDirectory(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        // Saved first, because building the message's strings may change errno.
        const int error = errno;
        return Refuse(error == ENOENT ? StoreStatus::kMissing : StoreStatus::kIoError,
                      std::strerror(error), dir);
    }
    if (!S_ISDIR(st.st_mode)) {
        return Refuse(StoreStatus::kIoError, "not a directory", dir);
    }
    if (st.st_uid != geteuid()) {
        return Refuse(StoreStatus::kUnsafe, "directory owned by another user", dir);
    }
    // 022 covers the write bits of group and others: mode 0755 passes (0755 & 022 is 0), 0775 is
    // refused (020 remains).
    if ((st.st_mode & 022) != 0) {
        return Refuse(StoreStatus::kUnsafe, "directory writable by group or others (chmod 700 it)",
                      dir);
    }
    return Status();
}

Status CheckStoreFile(int fd, const std::string& path, struct stat& st) {
    if (fstat(fd, &st) != 0) {
        return Refuse(StoreStatus::kIoError, std::strerror(errno), path);
    }
    if (!S_ISREG(st.st_mode)) {
        return Refuse(StoreStatus::kNotAStore, "not a regular file", path);
    }
    if (st.st_uid != geteuid()) {
        return Refuse(StoreStatus::kUnsafe, "owned by another user", path);
    }
    if ((st.st_mode & 022) != 0) {
        return Refuse(StoreStatus::kUnsafe, "writable by group or others", path);
    }
    unsigned char header[64];
    // A short read is no error here: the count goes to CheckStoreHeader with the file's size, and
    // it judges both.
    ssize_t n = pread(fd, header, sizeof(header), 0);
    if (n < 0) {
        return Refuse(StoreStatus::kIoError, std::strerror(errno), path);
    }
    const char* what = "";
    StoreStatus code =
        CheckStoreHeader(header, static_cast<size_t>(n), static_cast<uint64_t>(st.st_size), &what);
    return code == StoreStatus::kOk ? Status() : Refuse(code, what, path);
}

Status OpenStoreFile(const std::string& path, int* fd, struct stat* st) {
    size_t slash = path.find_last_of('/');
    Status status = CheckStoreDirectory(slash == std::string::npos ? "." : path.substr(0, slash));
    if (!status.ok()) {
        return status;
    }
    // Without blocking: a FIFO at the store's path must not stop the reader.
    *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (*fd < 0) {
        const int error = errno;
        return Refuse(error == ENOENT ? StoreStatus::kMissing : StoreStatus::kIoError,
                      std::strerror(error), path);
    }
    // Checks the descriptor, not the path, so the file judged is the one that will be read even if
    // the path is renamed over meanwhile.
    status = CheckStoreFile(*fd, path, *st);
    if (!status.ok()) {
        close(*fd);
        *fd = -1;
    }
    return status;
}

StoreReader::~StoreReader() {
    if (mapped_) {
        munmap(base_, kStoreFileSize);
    }
}

void StoreReader::View(const unsigned char* base) {
    if (mapped_) {
        munmap(base_, kStoreFileSize);
        // Cleared so that the destructor does not unmap the caller's image.
        mapped_ = false;
    }
    StoreView::View(base);
}

Status StoreReader::Open(const std::string& path) {
    int fd = -1;
    struct stat st;
    Status status = OpenStoreFile(path, &fd, &st);
    if (!status.ok()) {
        return status;
    }
    // Shared, so that what setters write to this file shows up here without mapping it again.
    void* base = mmap(nullptr, kStoreFileSize, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        status = Refuse(StoreStatus::kIoError, std::strerror(errno), path);
    } else {
        base_ = static_cast<unsigned char*>(base);
        mapped_ = true;
    }
    // The mapping outlives the descriptor, so it is closed on success as well.
    close(fd);
    return status;
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor
