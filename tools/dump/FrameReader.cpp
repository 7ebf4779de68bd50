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

bool FrameReader::Open(const std::string& path, std::string& error) {
    path_ = path;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool FrameReader::Read(uint64_t index, std::vector<uint8_t>& frame, std::string& error) {
    const uint64_t bytes = picture_.frameBytes();
    frame.resize(static_cast<size_t>(bytes));
    return ReadAt(index * bytes, frame.data(), bytes, error);
}

bool FrameReader::ReadAt(uint64_t offset, uint8_t* out, uint64_t length, std::string& error) {
    uint64_t done = 0;
    while (done < length) {
        ssize_t n = pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = path_ + ": " + (n < 0 ? std::strerror(errno) : "shorter than it was");
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
