#include "dump/pictures/FrameReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

FrameReader::~FrameReader() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

Tools::Status FrameReader::Open(const std::string& path, Tools::FinalLink link) {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    path_ = path;
    if (Tools::Status status = Tools::OpenRegularFile(path, fd_, size_, identity_, link);
        !status.ok()) {
        return status;
    }
    (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return Tools::Status::Ok();
}

void FrameReader::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

Tools::Status FrameReader::Read(uint64_t index, std::vector<uint8_t>& frame) {
    const uint64_t bytes = picture_.bufferBytes();
    frame.resize(static_cast<size_t>(bytes));
    return ReadAt(index * bytes, frame.data(), bytes);
}

Tools::Status FrameReader::ReadAt(uint64_t offset, uint8_t* out, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        ssize_t n = pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Tools::Status::Failure(Tools::TerminalText(path_) + ": " +
                                          (n < 0 ? std::strerror(errno) : "shorter than it was"));
        }
        done += static_cast<uint64_t>(n);
    }
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
