/*
 * Reads frames of equal size out of one regular file by index. Open must succeed first; Read then
 * turns the index into a byte offset using the picture's frame size, and ReadAt fetches the bytes.
 * The descriptor stays open until the destructor closes it, also when Open fails after opening.
 */
#include "FrameReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

FrameReader::~FrameReader() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

Tools::Status FrameReader::Open(const std::string& path) {
    path_ = path;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        return Tools::Status::Failure(path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return Tools::Status::Failure(path + ": not a regular file");
    }
    size_ = static_cast<uint64_t>(st.st_size);
    (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return Tools::Status::Ok();
}

Tools::Status FrameReader::Read(uint64_t index, std::vector<uint8_t>& frame) {
    const uint64_t bytes = picture_.frameBytes();
    frame.resize(static_cast<size_t>(bytes));
    return ReadAt(index * bytes, frame.data(), bytes);
}

Tools::Status FrameReader::ReadAt(uint64_t offset, uint8_t* out, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked, so the loop goes on from `done`. A return of 0
        // is the end of the file, which gets its own message because errno says nothing then.
        ssize_t n = pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Tools::Status::Failure(path_ + ": " +
                                          (n < 0 ? std::strerror(errno) : "shorter than it was"));
        }
        done += static_cast<uint64_t>(n);
    }
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
