/*
 * Supplies raw NV12 or P010 pictures one at a time, either read from a file or drawn as a moving
 * pattern. Callers get a PictureSource from OpenPictureFile or MakePattern and call Next
 * repeatedly; it resizes the caller's buffer to one frame and fills it. Each source keeps its own
 * position, so the pictures depend on how many calls came before.
 */
#include "sim/PictureSource.h"
#include "cli/TerminalText.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using Tools::Status;

// `index` counts samples, not bytes, and the caller must have sized the buffer.
void PutSample(std::vector<uint8_t>& picture, size_t index, uint32_t value8, uint32_t bitDepth) {
    if (bitDepth == 8) {
        picture[index] = static_cast<uint8_t>(value8);
        return;
    }
    // P010: ten bits in the top of a little-endian 16-bit word.
    uint32_t sample = ((value8 << 2) | (value8 >> 6)) << 6;
    // Repeating the top two bits stretches 8 bits over the full 10-bit range, so 255 becomes 1023.
    // For 235 the ten bits are 943, the word is 0xEBC0, and the bytes stored are C0 then EB.
    picture[2 * index] = static_cast<uint8_t>(sample & 0xff);
    picture[2 * index + 1] = static_cast<uint8_t>(sample >> 8);
}

// Takes ownership of an open file positioned at its start. OpenPictureFile has checked that it
// holds at least one whole frame.
class FileSource : public PictureSource {
public:
    FileSource(FILE* file, std::string path, size_t frameBytes, uint64_t frames)
        : file_(file), path_(std::move(path)), frameBytes_(frameBytes), frames_(frames) {}
    ~FileSource() override { std::fclose(file_); }

    Status Next(std::vector<uint8_t>& picture) override {
        picture.resize(frameBytes_);
        // The rewind waits until another picture is wanted: with three frames, the fourth call
        // goes back and reads the first.
        if (next_ == frames_) {
            std::rewind(file_);  // a longer run plays the file again
            next_ = 0;
        }
        // The size was checked at opening, so a short read means an I/O error or a file that has
        // since shrunk.
        if (std::fread(picture.data(), 1, frameBytes_, file_) != frameBytes_) {
            return Status::Failure(Tools::TerminalText(path_) + ": read failed");
        }
        ++next_;
        return Status::Ok();
    }
    uint64_t FrameCount() const override { return frames_; }
    std::string Description() const override { return Tools::TerminalText(path_); }

private:
    FILE* file_;
    std::string path_;
    size_t frameBytes_;
    uint64_t frames_;
    uint64_t next_ = 0;
};

class PatternSource : public PictureSource {
public:
    explicit PatternSource(const Tools::Picture420& geometry) : geometry_(geometry) {}

    // A diagonal luma ramp that moves, a white box sweeping across, and
    // chroma ramps that drift.
    Status Next(std::vector<uint8_t>& picture) override {
        picture.resize(static_cast<size_t>(geometry_.frameBytes()));
        const uint32_t width = geometry_.width();
        const uint32_t height = geometry_.height();
        const uint32_t depth = geometry_.bitDepth();
        const uint32_t n = frame_++;
        // At least one sample wide, so pictures narrower than 8 still show the box.
        const uint32_t box = width / 8 > 0 ? width / 8 : 1;
        // At width 1920 the box is 240 wide, moves 8 samples a picture and is back at the left
        // edge at picture 240. Near the right edge it is cut off, not wrapped.
        const uint32_t boxX = (n * 8) % width;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                bool inBox = x >= boxX && x < boxX + box && y >= height / 3 && y < height / 3 + box;
                uint32_t luma = inBox ? 235 : 16 + (x + y + 4 * n) % 200;
                PutSample(picture, static_cast<size_t>(y) * width + x, luma, depth);
            }
        }
        // The chroma offset is in samples, since PutSample doubles it for P010.
        const size_t chroma = static_cast<size_t>(geometry_.lumaSamples());
        const uint32_t chromaWidth = geometry_.chromaWidth();
        const uint32_t chromaHeight = geometry_.chromaHeight();
        for (uint32_t y = 0; y < chromaHeight; ++y) {
            for (uint32_t x = 0; x < chromaWidth; ++x) {
                size_t at = chroma + (static_cast<size_t>(y) * chromaWidth + x) * 2;
                // Scaling by 224 spreads one ramp over the width: with 960 chroma columns, column
                // 480 of the first picture gets 16 + 112 = 128. The modulo keeps values within 16
                // to 239 as the ramp drifts.
                PutSample(picture, at, 16 + (x * 224 / chromaWidth + n) % 224, depth);
                PutSample(picture, at + 1, 16 + (y * 224 / chromaHeight + 2 * n) % 224, depth);
            }
        }
        return Status::Ok();
    }
    // The pattern has no end, whereas a file source reports at least 1.
    uint64_t FrameCount() const override { return 0; }
    std::string Description() const override { return "moving test pattern"; }

private:
    Tools::Picture420 geometry_;
    uint32_t frame_ = 0;
};

}  // namespace

Status OpenPictureFile(const std::string& path, const Tools::Picture420& geometry,
                       std::unique_ptr<PictureSource>& source) {
    FILE* file = std::fopen(path.c_str(), "rb");
    struct stat st;
    if (file == nullptr || fstat(fileno(file), &st) != 0) {
        // Saved at once, because the calls that build the message or close the file may change
        // errno.
        const int error = errno;
        Status failure = Status::Failure(Tools::TerminalText(path) + ": " + std::strerror(error));
        if (file != nullptr) {
            std::fclose(file);
        }
        return failure;
    }
    const uint64_t frameBytes = geometry.frameBytes();
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // frameBytes must not be zero here. With 3110400 bytes a frame, a file of 9331200 passes as 3
    // frames, and one byte more is refused.
    if (size == 0 || size % frameBytes != 0) {
        std::fclose(file);
        return Status::Usage(Tools::TerminalText(path) + ": " + std::to_string(size) +
                             " bytes is not a whole number of " + geometry.SizeText() + " " +
                             (geometry.bitDepth() > 8 ? "P010" : "NV12") + " frames of " +
                             std::to_string(frameBytes) + " bytes");
    }
    source = std::make_unique<FileSource>(file, path, static_cast<size_t>(frameBytes),
                                          size / frameBytes);
    return Status::Ok();
}

std::unique_ptr<PictureSource> MakePattern(const Tools::Picture420& geometry) {
    return std::make_unique<PatternSource>(geometry);
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
