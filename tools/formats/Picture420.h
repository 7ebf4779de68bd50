// The geometry of a 4:2:0 picture as the dumps hold it: one chroma sample
// pair for every 2x2 block of luma, odd edges rounded up. Every size and
// offset the tools use comes from here, checked once against one bound on
// the picture's sides, so that no product of a hostile size can wrap.
#ifndef KALVOR_TOOLS_FORMATS_PICTURE420_H
#define KALVOR_TOOLS_FORMATS_PICTURE420_H

#include <cstdint>
#include <string>

#include "Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// NV12 (8 bits, interleaved chroma), P010 (10 bits at the top of 16-bit
// little-endian words, interleaved chroma), and planar I420 for files made
// elsewhere.
enum class Layout { kNv12, kP010, kI420 };

const char* LayoutName(Layout layout);
// "nv12", "p010" or "i420".
bool ParseLayout(const std::string& text, Layout& layout);

// The largest width or height taken, from a name, a file header or --size.
constexpr uint32_t kMaxPictureSide = 65536;

class Picture420 {
public:
    // The geometry of a `width` x `height` picture; a failure that names the
    // size when a side is 0 or above kMaxPictureSide, or when a frame would
    // not fit in this process's memory.
    static Status Make(uint32_t width, uint32_t height, Layout layout, Picture420& out);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    Layout layout() const { return layout_; }
    uint32_t chromaWidth() const { return (width_ + 1) / 2; }
    uint32_t chromaHeight() const { return (height_ + 1) / 2; }
    uint32_t bitDepth() const { return layout_ == Layout::kP010 ? 10 : 8; }
    uint32_t bytesPerSample() const { return layout_ == Layout::kP010 ? 2 : 1; }

    uint64_t lumaSamples() const { return uint64_t{width_} * height_; }
    // Of one chroma plane.
    uint64_t chromaSamples() const { return uint64_t{chromaWidth()} * chromaHeight(); }
    uint64_t lumaBytes() const { return lumaSamples() * bytesPerSample(); }
    // Of both chroma planes.
    uint64_t chromaBytes() const { return 2 * chromaSamples() * bytesPerSample(); }
    uint64_t frameBytes() const { return lumaBytes() + chromaBytes(); }

    // "WxH", as messages show a size.
    std::string SizeText() const;

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    Layout layout_ = Layout::kNv12;
};

// "WxH", decimal digits only, each side 1 to kMaxPictureSide; bad usage that
// names `option` otherwise.
Status ParseSize(const std::string& option, const std::string& text, uint32_t& width,
                 uint32_t& height);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_PICTURE420_H
