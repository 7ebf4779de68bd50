#ifndef KALVOR_TOOLS_DUMP_PICTURES_PICTURE_SAMPLES_H
#define KALVOR_TOOLS_DUMP_PICTURES_PICTURE_SAMPLES_H

#include <cstdint>

#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Reads the samples of one picture whatever its layout, as 10-bit values
// for P010 and 8-bit values otherwise.
class PictureSamples {
public:
    PictureSamples(const uint8_t* frame, const Tools::Picture420& picture)
        : frame_(frame),
          width_(picture.width()),
          height_(picture.height()),
          layout_(picture.layout()),
          chromaWidth_(picture.chromaWidth()),
          chromaHeight_(picture.chromaHeight()) {}

    uint32_t Y(uint32_t x, uint32_t y) const { return Sample(uint64_t{y} * width_ + x); }
    // plane 0: U (Cb), 1: V (Cr); x and y in chroma samples.
    uint32_t C(int plane, uint32_t x, uint32_t y) const {
        uint64_t luma = uint64_t{width_} * height_;
        if (layout_ == Tools::Layout::kI420) {
            return Sample(luma + static_cast<uint64_t>(plane) * chromaWidth_ * chromaHeight_ +
                          uint64_t{y} * chromaWidth_ + x);
        }
        return Sample(luma + (uint64_t{y} * chromaWidth_ + x) * 2 + static_cast<uint64_t>(plane));
    }
    uint32_t chromaWidth() const { return chromaWidth_; }
    uint32_t chromaHeight() const { return chromaHeight_; }

private:
    uint32_t Sample(uint64_t index) const {
        if (layout_ != Tools::Layout::kP010) {
            return frame_[index];
        }
        uint32_t word = frame_[2 * index] | (uint32_t{frame_[2 * index + 1]} << 8);
        return word >> 6;  // ten bits in the top of the word
    }

    const uint8_t* frame_;
    uint32_t width_;
    uint32_t height_;
    Tools::Layout layout_;
    uint32_t chromaWidth_;
    uint32_t chromaHeight_;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_PICTURE_SAMPLES_H
