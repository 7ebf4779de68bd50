/*
 * Reads frames and byte ranges of one open file at explicit offsets. Open comes first; Read turns
 * a frame index into an offset through picture_, and Read and View both go through ReadAt, which
 * gives the full length or a failure.
 */
#include "dump/pictures/FrameReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

FrameReader::~FrameReader() {
    Close();
}

Tools::Status FrameReader::Open(const std::string& path, Tools::FinalLink link) {
    // Reopening drops the earlier descriptor first, so it does not leak.
    Close();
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
    // Frames lie end to end: with buffers of 1000 bytes, frame 3 starts at 3000.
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
            // pread returning 0 means the file ended early and sets no errno, so 0 is passed to
            // choose the "shorter" message.
            return ReadFailure(n < 0 ? errno : 0);
        }
        done += static_cast<uint64_t>(n);
    }
    return Tools::Status::Ok();
}

Tools::Status FrameReader::ReadFailure(int error) const {
    return Tools::Status::Failure(Tools::TerminalText(path_) + ": " +
                                  (error != 0 ? std::strerror(error) : "shorter than it was"));
}

Tools::Status FrameReader::View(uint64_t offset, uint64_t most, const uint8_t*& data,
                                uint64_t& length) {
    // The data handed back lies in own_, so it holds until the next View on this reader.
    own_.resize(static_cast<size_t>(most));
    if (Tools::Status status = ReadAt(offset, own_.data(), most); !status.ok()) {
        return status;
    }
    data = own_.data();
    length = most;
    return Tools::Status::Ok();
}

Tools::Status FrameReader::Twin(FrameReader& twin) const {
    twin.Close();
    // The duplicate shares the file position with the original, which does no harm because pread
    // never uses it; each reader closes its own descriptor.
    twin.fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (twin.fd_ < 0) {
        return ReadFailure(errno);
    }
    twin.size_ = size_;
    twin.identity_ = identity_;
    twin.picture_ = picture_;
    twin.path_ = path_;
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
