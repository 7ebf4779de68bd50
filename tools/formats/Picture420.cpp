/*
 * Works out how the bytes of a 4:2:0 picture lie in memory, and reads layouts and sizes given as
 * text. Make() checks the sides and builds a packed picture; Pad() copies one and gives it longer
 * rows or more of them; AlignedBuffer() derives Pad()'s arguments from two alignments, and
 * Paddings() runs that over the powers of two. Results go to the caller's object only once the
 * checks have passed, so a failed call leaves it as it was.
 */
#include "formats/Picture420.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cli/Numbers.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// ParseLayout() compares against these strings, so changing one changes what is accepted as well
// as what messages show.
const char* LayoutName(Layout layout) {
    switch (layout) {
        case Layout::kNv12:
            return "nv12";
        case Layout::kP010:
            return "p010";
        case Layout::kI420:
            return "i420";
        case Layout::kNv21:
            return "nv21";
    }
    return "?";
}

bool ParseLayout(const std::string& text, Layout& layout) {
    // A new layout has to be added here as well as in LayoutName(), or its name is not recognised.
    // The match is exact: "NV12" in capitals is refused.
    for (Layout candidate : {Layout::kNv12, Layout::kP010, Layout::kI420, Layout::kNv21}) {
        if (text == LayoutName(candidate)) {
            layout = candidate;
            return true;
        }
    }
    // FFmpeg's pixel-format names, as `-pix_fmt` takes them.
    if (text == "yuv420p") {
        layout = Layout::kI420;
        return true;
    }
    if (text == "p010le") {
        layout = Layout::kP010;
        return true;
    }
    return false;
}

Status Picture420::Make(uint32_t width, uint32_t height, Layout layout, Picture420& out) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return Status::Failure(size + ": no picture size (each side is 1 to " +
                               std::to_string(kMaxPictureSide) + ")");
    }
    Picture420 picture;
    picture.width_ = width;
    picture.height_ = height;
    picture.layout_ = layout;
    // Needs width and layout set first, since lumaRowBytes() reads both: 1920 samples give 1920
    // bytes in NV12 and 3840 in P010. With the plane height equal to the height, packed() holds.
    picture.stride_ = picture.lumaRowBytes();
    picture.planeHeight_ = height;
    // Within the bound a frame is at most about 12 GiB: no product wraps in
    // 64 bits, but a 32-bit process cannot hold such a frame.
    if (picture.frameBytes() > static_cast<uint64_t>(PTRDIFF_MAX)) {
        return Status::Failure(size + " " + LayoutName(layout) + ": a frame of " +
                               std::to_string(picture.frameBytes()) +
                               " bytes does not fit in this process's memory");
    }
    out = picture;
    return Status::Ok();
}

uint64_t Picture420::chromaStride() const {
    // I420's half rounds up: a stride of 5 gives 3. The larger value matters for interleaved
    // chroma: a packed NV12 picture 5 wide has a stride of 5 but a chroma row of 6, so 6 is
    // returned.
    const uint64_t stride = interleaved() ? stride_ : (stride_ + 1) / 2;
    return stride > chromaRowBytes() ? stride : chromaRowBytes();
}

Status Picture420::Pad(const Picture420& picture, uint64_t stride, uint64_t planeHeight,
                       Picture420& out) {
    // The checks below look only at the visible rows, so a picture that is already padded may be
    // passed in; its old stride and plane height are replaced, not added to.
    const std::string what = picture.SizeText() + " " + LayoutName(picture.layout());
    if (stride < picture.lumaRowBytes() || stride > kMaxStride) {
        return Status::Usage("a stride of " + std::to_string(stride) + " bytes for a " + what +
                             " picture: a row takes " + std::to_string(picture.lumaRowBytes()) +
                             " bytes, and a stride is at most " + std::to_string(kMaxStride));
    }
    // A packed odd-width picture keeps its chroma row a byte longer than
    // its luma row; a padded buffer's rows all lie one stride apart.
    const bool packed = stride == picture.lumaRowBytes() && planeHeight == picture.height();
    // For NV12 5 wide, stride 5 passes with the picture's own height (packed), is refused with
    // more rows, and stride 6 passes with either.
    if (picture.interleaved() && !packed && stride < picture.chromaRowBytes()) {
        return Status::Usage("a stride of " + std::to_string(stride) + " bytes for a " + what +
                             " picture: a chroma row takes " +
                             std::to_string(picture.chromaRowBytes()) + " bytes");
    }
    if (planeHeight < picture.height() || planeHeight > kMaxPictureSide) {
        return Status::Usage("a plane height of " + std::to_string(planeHeight) + " rows for a " +
                             what + " picture: it has " + std::to_string(picture.height()) +
                             " rows, and a plane at most " + std::to_string(kMaxPictureSide));
    }
    Picture420 padded = picture;
    padded.stride_ = stride;
    // The check above caps the value at kMaxPictureSide, so the narrowing loses nothing.
    padded.planeHeight_ = static_cast<uint32_t>(planeHeight);
    // The bounds keep a buffer within the largest packed frame: no product
    // wraps in 64 bits, but a 32-bit process cannot hold a large one.
    if (padded.bufferBytes() > static_cast<uint64_t>(PTRDIFF_MAX)) {
        return Status::Usage(what + " in a buffer of " + padded.BufferText() + ": a frame of " +
                             std::to_string(padded.bufferBytes()) +
                             " bytes does not fit in this process's memory");
    }
    out = padded;
    return Status::Ok();
}

std::string Picture420::BufferText() const {
    return "stride " + std::to_string(stride_) + ", plane height " + std::to_string(planeHeight_);
}

bool IsAlignment(uint64_t value) {
    // Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0, 24 & 23 is
    // 16. Zero would pass that test too, hence its own.
    return value != 0 && value <= kMaxAlignment && (value & (value - 1)) == 0;
}

Status AlignedBuffer(const Picture420& picture, uint64_t strideAlign, uint64_t heightAlign,
                     Picture420& out) {
    // Rounds up by whole division: 1080 to 16 is 1095 / 16 = 68, times 16 = 1088. An alignment of
    // 0 would divide by zero, so callers must pass at least 1.
    auto alignUp = [](uint64_t value, uint64_t to) { return (value + to - 1) / to * to; };
    const uint64_t rows = alignUp(picture.height(), heightAlign);
    // Without this case an NV12 picture 5 wide would get its 6-byte chroma row as stride and no
    // longer count as packed.
    if (strideAlign == 1 && rows == picture.height()) {
        out = picture;  // packed
        return Status::Ok();
    }
    // The rows of a padded buffer all lie one stride apart, so an odd
    // width's interleaved chroma row, a byte longer than its luma row, sets it.
    const uint64_t row =
        std::max(picture.lumaRowBytes(), picture.interleaved() ? picture.chromaRowBytes() : 0);
    return Picture420::Pad(picture, alignUp(row, strideAlign), rows, out);
}

std::vector<Picture420> Paddings(const Picture420& picture) {
    std::vector<Picture420> found;
    for (uint64_t strideAlign = 1; strideAlign <= kMaxAlignment; strideAlign *= 2) {
        for (uint64_t heightAlign = 1; heightAlign <= kMaxAlignment; heightAlign *= 2) {
            Picture420 padded;
            // Drops buffers past the bounds and alignments that change nothing: 1920x1088 in NV12
            // is already aligned to 64 both ways.
            if (!AlignedBuffer(picture, strideAlign, heightAlign, padded).ok() || padded.packed()) {
                continue;
            }
            // Different alignments often round to one buffer: a row of 1920 bytes becomes 2048 for
            // 256, 512, 1024 and 2048 alike.
            bool seen = false;
            for (const Picture420& other : found) {
                seen = seen || (other.stride() == padded.stride() &&
                                other.planeHeight() == padded.planeHeight());
            }
            if (!seen) {
                found.push_back(padded);
            }
        }
    }
    // Stable, so buffers of equal size stay in the order found, the smaller stride alignment
    // first.
    std::stable_sort(found.begin(), found.end(), [](const Picture420& a, const Picture420& b) {
        return a.bufferBytes() < b.bufferBytes();
    });
    return found;
}

std::string Picture420::SizeText() const {
    return std::to_string(width_) + "x" + std::to_string(height_);
}

Status ParseSize(const std::string& option, const std::string& text, uint32_t& width,
                 uint32_t& height) {
    const size_t x = text.find('x');
    uint64_t w = 0;
    uint64_t h = 0;
    // The missing 'x' has to be tested first: npos + 1 wraps to 0, so "1920" would otherwise be
    // taken for both sides.
    if (x == std::string::npos ||
        !ParseUnsigned(option, text.substr(0, x), 1, kMaxPictureSide, w).ok() ||
        !ParseUnsigned(option, text.substr(x + 1), 1, kMaxPictureSide, h).ok()) {
        return Status::Usage("bad value for " + option + ": '" + text + "' (WxH, each side 1 to " +
                             std::to_string(kMaxPictureSide) + ")");
    }
    // Both sides are within kMaxPictureSide here, so they fit in 32 bits; neither is written
    // unless both parsed.
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
