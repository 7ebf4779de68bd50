// A picture dump read a frame at a time: memory follows the picture, not the
// file, so a capture of many gigabytes converts like a short one.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_FRAME_READER_H
#define KALVOR_TOOLS_DUMP_PICTURES_FRAME_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

class FrameReader {
public:
    FrameReader() = default;
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Opens `path` (only a regular file: a FIFO or a device is refused,
    // never waited on), closing the file open before; a failure naming it
    // when it cannot be read.
    Tools::Status Open(const std::string& path, Tools::FinalLink link = Tools::FinalLink::kFollow);
    void Close();
    uint64_t FileBytes() const { return size_; }
    const Tools::FileIdentity& Identity() const { return identity_; }

    // Settles the frame size, a buffer of `picture` (padding included); the
    // file then holds Frames() whole frames and LeftoverBytes() more, the
    // part of a frame cut by a full disk or a killed process.
    void SetPicture(const Tools::Picture420& picture) { picture_ = picture; }
    const Tools::Picture420& picture() const { return picture_; }
    // Before the frame size is settled the file holds no frame: a size of
    // 0 is never a divisor.
    uint64_t Frames() const {
        return picture_.bufferBytes() == 0 ? 0 : size_ / picture_.bufferBytes();
    }
    uint64_t LeftoverBytes() const {
        return picture_.bufferBytes() == 0 ? size_ : size_ % picture_.bufferBytes();
    }

    // Reads frame `index` (below Frames()) into `frame`, as the buffer holds
    // it. Reading frames in order reads the file ahead.
    Tools::Status Read(uint64_t index, std::vector<uint8_t>& frame);

    // Reads `length` bytes at `offset` of the file into `out`.
    Tools::Status ReadAt(uint64_t offset, uint8_t* out, uint64_t length);

    // The file's bytes from `offset`: `data` holds `length` of them (1 to
    // `most`), read into the reader's own buffer, valid until the next call.
    Tools::Status View(uint64_t offset, uint64_t most, const uint8_t*& data, uint64_t& length);

    // `twin` reading the same open file (its own descriptor of it, not the
    // name again), with the same picture: a second thread's reader.
    Tools::Status Twin(FrameReader& twin) const;

private:
    Tools::Status ReadFailure(int error) const;

    std::vector<uint8_t> own_;  // what View read
    int fd_ = -1;
    uint64_t size_ = 0;
    Tools::FileIdentity identity_;
    Tools::Picture420 picture_;
    std::string path_;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_FRAME_READER_H
