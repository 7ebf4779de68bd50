#include "PictureSource.h"

#include "DumpName.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

void PutSample(std::vector<uint8_t>& picture, size_t index, uint32_t value8, uint32_t bitDepth) {
    if (bitDepth == 8) {
        picture[index] = static_cast<uint8_t>(value8);
        return;
    }
    // P010: ten bits in the top of a little-endian 16-bit word.
    uint32_t sample = ((value8 << 2) | (value8 >> 6)) << 6;
    picture[2 * index] = static_cast<uint8_t>(sample & 0xff);
    picture[2 * index + 1] = static_cast<uint8_t>(sample >> 8);
}

class FileSource : public PictureSource {
public:
    FileSource(FILE* file, std::string path, size_t frameBytes, uint64_t frames)
        : file_(file), path_(std::move(path)), frameBytes_(frameBytes), frames_(frames) {}
    ~FileSource() override { std::fclose(file_); }

    bool Next(std::vector<uint8_t>& picture, std::string& error) override {
        picture.resize(frameBytes_);
        if (next_ == frames_) {
            std::rewind(file_);  // a longer run plays the file again
            next_ = 0;
        }
        if (std::fread(picture.data(), 1, frameBytes_, file_) != frameBytes_) {
            error = path_ + ": read failed";
            return false;
        }
        ++next_;
        return true;
    }
    uint64_t FrameCount() const override { return frames_; }
    std::string Description() const override { return path_; }

private:
    FILE* file_;
    std::string path_;
    size_t frameBytes_;
    uint64_t frames_;
    uint64_t next_ = 0;
};

class PatternSource : public PictureSource {
public:
    PatternSource(uint32_t width, uint32_t height, uint32_t bitDepth)
        : width_(width), height_(height), bitDepth_(bitDepth) {}

    // A diagonal luma ramp that moves, a white box sweeping across, and
    // chroma ramps that drift.
    bool Next(std::vector<uint8_t>& picture, std::string&) override {
        picture.resize(PictureBytes(width_, height_, bitDepth_));
        const uint32_t n = frame_++;
        const uint32_t box = width_ / 8 > 0 ? width_ / 8 : 1;
        const uint32_t boxX = (n * 8) % width_;
        for (uint32_t y = 0; y < height_; ++y) {
            for (uint32_t x = 0; x < width_; ++x) {
                bool inBox =
                    x >= boxX && x < boxX + box && y >= height_ / 3 && y < height_ / 3 + box;
                uint32_t luma = inBox ? 235 : 16 + (x + y + 4 * n) % 200;
                PutSample(picture, static_cast<size_t>(y) * width_ + x, luma, bitDepth_);
            }
        }
        const size_t chroma = static_cast<size_t>(width_) * height_;
        for (uint32_t y = 0; y < height_ / 2; ++y) {
            for (uint32_t x = 0; x < width_ / 2; ++x) {
                size_t at = chroma + static_cast<size_t>(y) * width_ + 2 * x;
                PutSample(picture, at, 16 + (x * 224 / (width_ / 2) + n) % 224, bitDepth_);
                PutSample(picture, at + 1, 16 + (y * 224 / (height_ / 2) + 2 * n) % 224, bitDepth_);
            }
        }
        return true;
    }
    uint64_t FrameCount() const override { return 0; }
    std::string Description() const override { return "moving test pattern"; }

private:
    uint32_t width_;
    uint32_t height_;
    uint32_t bitDepth_;
    uint32_t frame_ = 0;
};

// NV12 up to 8 bits, P010 above.
KalvorDump::Layout LayoutOf(uint32_t bitDepth) {
    return bitDepth > 8 ? KalvorDump::Layout::kP010 : KalvorDump::Layout::kNv12;
}

}  // namespace

size_t LumaBytes(uint32_t width, uint32_t height, uint32_t bitDepth) {
    return static_cast<size_t>(KalvorDump::LumaBytes(width, height, LayoutOf(bitDepth)));
}

size_t PictureBytes(uint32_t width, uint32_t height, uint32_t bitDepth) {
    return static_cast<size_t>(KalvorDump::FrameBytes(width, height, LayoutOf(bitDepth)));
}

std::unique_ptr<PictureSource> OpenPictureFile(const std::string& path, uint32_t width,
                                               uint32_t height, uint32_t bitDepth,
                                               std::string& error, bool& badUsage) {
    badUsage = false;
    FILE* file = std::fopen(path.c_str(), "rb");
    struct stat st;
    if (file == nullptr || fstat(fileno(file), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        if (file != nullptr) {
            std::fclose(file);
        }
        return nullptr;
    }
    const size_t frameBytes = PictureBytes(width, height, bitDepth);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0 || size % frameBytes != 0) {
        error = path + ": " + std::to_string(size) + " bytes is not a whole number of " +
                std::to_string(width) + "x" + std::to_string(height) + " " +
                (bitDepth > 8 ? "P010" : "NV12") + " frames of " + std::to_string(frameBytes) +
                " bytes";
        badUsage = true;
        std::fclose(file);
        return nullptr;
    }
    return std::make_unique<FileSource>(file, path, frameBytes, size / frameBytes);
}

std::unique_ptr<PictureSource> MakePattern(uint32_t width, uint32_t height, uint32_t bitDepth) {
    return std::make_unique<PatternSource>(width, height, bitDepth);
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
