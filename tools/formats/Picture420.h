// The geometry of a 4:2:0 picture as the dumps hold it: one chroma sample
// pair for every 2x2 block of luma, odd edges rounded up, in a buffer whose
// rows may be longer than the picture's (the stride) and whose planes may
// have more rows (the plane height), as hardware codecs allocate them. Every
// size and offset the tools use comes from here, checked once against one
// bound on the picture's sides, so that no product of a hostile size can
// wrap.
#ifndef KALVOR_TOOLS_FORMATS_PICTURE420_H
#define KALVOR_TOOLS_FORMATS_PICTURE420_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// NV12 (8 bits, interleaved chroma U then V), NV21 (the same with V
// first), P010 (10 bits at the top of 16-bit little-endian words,
// interleaved chroma), and planar I420 for files made elsewhere.
enum class Layout { kNv12, kP010, kI420, kNv21 };

const char* LayoutName(Layout layout);
// "nv12", "nv21", "p010" or "i420", and FFmpeg's names for them ("yuv420p",
// "p010le").
bool ParseLayout(const std::string& text, Layout& layout);

// The largest width or height taken, from a name, a file header or --size,
// and the most rows a plane may have.
constexpr uint32_t kMaxPictureSide = 65536;
// The longest row of a buffer: twice the widest picture's samples, room for
// the alignment of a 10-bit row of kMaxPictureSide samples. With the plane
// height's bound, a buffer is at most as large as the largest packed P010
// frame.
constexpr uint64_t kMaxStride = 2 * uint64_t{kMaxPictureSide};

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
    // Interleaved chroma (NV12, NV21, P010), or two planes (I420).
    bool interleaved() const { return layout_ != Layout::kI420; }

    uint64_t lumaSamples() const { return uint64_t{width_} * height_; }
    // Of one chroma plane.
    uint64_t chromaSamples() const { return uint64_t{chromaWidth()} * chromaHeight(); }
    uint64_t lumaBytes() const { return lumaSamples() * bytesPerSample(); }
    // Of both chroma planes.
    uint64_t chromaBytes() const { return 2 * chromaSamples() * bytesPerSample(); }
    // The visible picture, packed: what the readers hand on.
    uint64_t frameBytes() const { return lumaBytes() + chromaBytes(); }

    // The buffer the picture lies in. Packed unless Pad() made it: the luma
    // plane's rows `stride()` bytes apart, `planeHeight()` of them; then the
    // chroma plane (for I420 the U plane and then the V plane), its rows
    // `chromaStride()` bytes apart, `chromaRows()` of them.
    static Status Pad(const Picture420& picture, uint64_t stride, uint64_t planeHeight,
                      Picture420& out);
    bool packed() const { return stride_ == lumaRowBytes() && planeHeight_ == height_; }
    uint64_t stride() const { return stride_; }
    uint32_t planeHeight() const { return planeHeight_; }
    // The bytes of a visible row.
    uint64_t lumaRowBytes() const { return uint64_t{width_} * bytesPerSample(); }
    uint64_t chromaRowBytes() const {
        return uint64_t{chromaWidth()} * bytesPerSample() * (interleaved() ? 2 : 1);
    }
    // Interleaved chroma rows are the stride apart, I420's half of it; never
    // less than a chroma row, so that an odd width's packed picture (its
    // chroma row one byte longer than its luma row) is a buffer too.
    uint64_t chromaStride() const;
    uint32_t chromaRows() const { return (planeHeight_ + 1) / 2; }
    // The chroma planes: one interleaved, or I420's two.
    uint32_t chromaPlanes() const { return interleaved() ? 1 : 2; }
    uint64_t bufferLumaBytes() const { return stride_ * planeHeight_; }
    uint64_t bufferChromaPlaneBytes() const { return chromaStride() * chromaRows(); }
    uint64_t bufferBytes() const {
        return bufferLumaBytes() + chromaPlanes() * bufferChromaPlaneBytes();
    }

    // "WxH", as messages show a size.
    std::string SizeText() const;
    // "stride 2048, plane height 1088", as messages show a buffer.
    std::string BufferText() const;

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    Layout layout_ = Layout::kNv12;
    uint64_t stride_ = 0;
    uint32_t planeHeight_ = 0;
};

// The largest alignment of a row or of a plane's rows that a buffer is
// looked for with, and that the codec stand-in makes: hardware aligns to a
// power of two, at most a few hundred; 4096 leaves room and keeps every
// padded buffer far below the geometry's bound.
constexpr uint64_t kMaxAlignment = 4096;
// A power of two from 1 to kMaxAlignment.
bool IsAlignment(uint64_t value);

// The buffer a codec aligning rows to `strideAlign` bytes and planes to
// `heightAlign` rows gives `picture`: the stride the row rounded up (for
// interleaved chroma the longer of the luma and chroma rows, an odd width's
// chroma row being a byte longer), the plane height the rows rounded up.
// A failure when the buffer is past the geometry's bounds.
Status AlignedBuffer(const Picture420& picture, uint64_t strideAlign, uint64_t heightAlign,
                     Picture420& out);

// Every padding a hardware codec gives a `picture`: its stride and its plane
// height each aligned to a power of two up to kMaxAlignment (the packed
// buffer left out), smallest buffer first, each buffer once. At most 13 x 13
// of them, so that a search over all of them stays bounded.
std::vector<Picture420> Paddings(const Picture420& picture);

// "WxH", decimal digits only, each side 1 to kMaxPictureSide; bad usage that
// names `option` otherwise.
Status ParseSize(const std::string& option, const std::string& text, uint32_t& width,
                 uint32_t& height);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_PICTURE420_H
