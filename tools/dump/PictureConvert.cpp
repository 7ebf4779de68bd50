/*
 * Converts one 4:2:0 picture in memory, either to separate Y, U and V planes or to packed 8-bit
 * RGB. Both functions read through Samples, which hides the chroma order and sample width of the
 * layout, so their loops are the same for each. The frame must hold a full picture of the given
 * size, as no index is checked.
 */
#include "PictureConvert.h"

#include <algorithm>
#include <cmath>

namespace KalvorDump {
namespace {

// Reads the samples of one picture whatever its layout, as 10-bit values
// for P010 and 8-bit values otherwise.
class Samples {
public:
    Samples(const uint8_t* frame, uint32_t width, uint32_t height, Layout layout)
        : frame_(frame),
          width_(width),
          height_(height),
          layout_(layout),
          chromaWidth_((width + 1) / 2),
          chromaHeight_((height + 1) / 2) {}

    uint32_t Y(uint32_t x, uint32_t y) const { return Sample(uint64_t{y} * width_ + x); }
    // plane 0: U (Cb), 1: V (Cr); x and y in chroma samples.
    uint32_t C(int plane, uint32_t x, uint32_t y) const {
        uint64_t luma = uint64_t{width_} * height_;
        if (layout_ == Layout::kI420) {
            return Sample(luma + static_cast<uint64_t>(plane) * chromaWidth_ * chromaHeight_ +
                          uint64_t{y} * chromaWidth_ + x);
        }
        // U and V alternate here, while I420 keeps them in planes of their own. In a 4x2 picture
        // the first V sample is number 9 in this order, but number 10 in I420, after 8 luma and 2
        // U samples.
        return Sample(luma + (uint64_t{y} * chromaWidth_ + x) * 2 + static_cast<uint64_t>(plane));
    }
    uint32_t chromaWidth() const { return chromaWidth_; }
    uint32_t chromaHeight() const { return chromaHeight_; }

private:
    // The index counts samples, not bytes, so callers need not care about the width. P010 words
    // are little-endian: bytes 0x00 0x80 make 0x8000, which gives 512.
    uint32_t Sample(uint64_t index) const {
        if (layout_ != Layout::kP010) {
            return frame_[index];
        }
        uint32_t word = frame_[2 * index] | (uint32_t{frame_[2 * index + 1]} << 8);
        return word >> 6;  // ten bits in the top of the word
    }

    const uint8_t* frame_;
    uint32_t width_;
    uint32_t height_;
    Layout layout_;
    uint32_t chromaWidth_;
    uint32_t chromaHeight_;
};

// Limits the value before rounding, so that the cast cannot wrap; conversion can land below 0 or
// above 255 for strong colours.
uint8_t Clamp(double value) {
    return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, value))));
}

}  // namespace

void ToPlanar(const uint8_t* frame, uint32_t width, uint32_t height, Layout layout,
              std::vector<uint8_t>& planar) {
    Samples samples(frame, width, height, layout);
    const bool wide = layout == Layout::kP010;
    planar.clear();
    // P010 samples go out as two bytes, low byte first, with the ten bits at the bottom of the
    // word, unlike the input.
    auto put = [&](uint32_t value) {
        planar.push_back(static_cast<uint8_t>(value & 0xff));
        if (wide) {
            planar.push_back(static_cast<uint8_t>(value >> 8));
        }
    };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            put(samples.Y(x, y));
        }
    }
    for (int plane = 0; plane < 2; ++plane) {
        for (uint32_t y = 0; y < samples.chromaHeight(); ++y) {
            for (uint32_t x = 0; x < samples.chromaWidth(); ++x) {
                put(samples.C(plane, x, y));
            }
        }
    }
}

void ToRgb(const uint8_t* frame, uint32_t width, uint32_t height, Layout layout, Matrix matrix,
           std::vector<uint8_t>& rgb) {
    Samples samples(frame, width, height, layout);
    // Limited range: luma 16..235, chroma 16..240 around 128 (8-bit scale).
    const double kr = matrix == Matrix::kBt709 ? 0.2126 : 0.299;
    const double kb = matrix == Matrix::kBt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    // Brings 10-bit samples to the 8-bit scale: 940 / 4 = 235, the luma of white.
    const double scale = layout == Layout::kP010 ? 4.0 : 1.0;
    rgb.resize(uint64_t{width} * height * 3);
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double luma = (samples.Y(x, y) / scale - 16.0) * 255.0 / 219.0;
            // Halving the position gives the four pixels of a 2x2 block the same chroma sample,
            // without interpolation.
            double cb = (samples.C(0, x / 2, y / 2) / scale - 128.0) * 255.0 / 224.0;
            double cr = (samples.C(1, x / 2, y / 2) / scale - 128.0) * 255.0 / 224.0;
            double r = luma + 2.0 * (1.0 - kr) * cr;
            double b = luma + 2.0 * (1.0 - kb) * cb;
            // Solves luma = kr * r + kg * g + kb * b for g, so r and b must still be unclamped.
            // With neutral chroma all three equal luma: a sample of 126 gives 128.
            double g = (luma - kr * r - kb * b) / kg;
            rgb[at++] = Clamp(r);
            rgb[at++] = Clamp(g);
            rgb[at++] = Clamp(b);
        }
    }
}

}  // namespace KalvorDump
