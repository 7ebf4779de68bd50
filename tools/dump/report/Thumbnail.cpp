/*
 * Shrinks a frame by averaging boxes of samples into a small 8-bit I420 buffer, which ToRgb then
 * converts. MakeThumbnail fixes the size first, and Span then gives the box of source rows and
 * columns behind each small sample, for luma and for chroma on their own grids. PictureSamples
 * does the reading, so the loops do not depend on how the frame is stored.
 */
#include "dump/report/Thumbnail.h"

#include <algorithm>

#include "dump/pictures/PictureSamples.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Layout;
using Tools::Picture420;

// The source span [first, last) that thumbnail index `i` of `count` covers.
void Span(uint32_t i, uint32_t count, uint32_t source, uint32_t& first, uint32_t& last) {
    // The 64-bit product cannot overflow. Neighbouring spans meet without gap or overlap while
    // count is at most source: 10 samples into 4 give 0-2, 2-5, 5-7 and 7-10, ends excluded.
    first = static_cast<uint32_t>(uint64_t{i} * source / count);
    last = std::max(first + 1, static_cast<uint32_t>(uint64_t{i + 1} * source / count));
}

}  // namespace

void MakeThumbnail(const uint8_t* frame, const Picture420& picture, uint32_t maxWidth,
                   uint32_t maxHeight, Matrix matrix, Thumbnail& out) {
    const uint32_t width = picture.width();
    const uint32_t height = picture.height();
    // The largest size within the bounds with the frame's proportions.
    uint64_t w = std::min(width, maxWidth);
    // Width is fitted first, then height if still too large: 1920x1080 within 320x160 gives
    // 320x180, then 284x160. The 1 keeps a very flat or narrow frame from losing a side; the
    // bounds themselves must not be 0.
    uint64_t h = std::max<uint64_t>(1, w * height / width);
    if (h > maxHeight) {
        h = maxHeight;
        w = std::max<uint64_t>(1, h * width / height);
    }
    Picture420 small;
    // Within the frame's own size, so the geometry is valid.
    (void)Picture420::Make(static_cast<uint32_t>(w), static_cast<uint32_t>(h), Layout::kI420,
                           small);
    const PictureSamples samples(frame, picture);
    // Brings deeper samples down to 8 bits: a 10-bit mean is shifted by 2, so 1023 becomes 255.
    const uint32_t shift = picture.bitDepth() - 8;
    std::vector<uint8_t> i420(static_cast<size_t>(small.frameBytes()));
    uint8_t* luma = i420.data();
    for (uint32_t y = 0; y < small.height(); ++y) {
        uint32_t y0, y1;
        Span(y, small.height(), height, y0, y1);
        for (uint32_t x = 0; x < small.width(); ++x) {
            uint32_t x0, x1;
            Span(x, small.width(), width, x0, x1);
            uint64_t sum = 0;
            for (uint32_t sy = y0; sy < y1; ++sy) {
                for (uint32_t sx = x0; sx < x1; ++sx) {
                    sum += samples.Y(sx, sy);
                }
            }
            // Adding half the count rounds the mean to nearest before the shift drops the low
            // bits: four 10-bit samples summing to 2050 give 513, then 128.
            const uint64_t count = uint64_t{x1 - x0} * (y1 - y0);
            *luma++ = static_cast<uint8_t>(((sum + count / 2) / count) >> shift);
        }
    }
    for (int plane = 0; plane < 2; ++plane) {
        // The two chroma planes follow the luma plane in the small buffer, one after the other.
        uint8_t* chroma = i420.data() + small.lumaSamples() + plane * small.chromaSamples();
        for (uint32_t y = 0; y < small.chromaHeight(); ++y) {
            uint32_t y0, y1;
            Span(y, small.chromaHeight(), samples.chromaHeight(), y0, y1);
            for (uint32_t x = 0; x < small.chromaWidth(); ++x) {
                uint32_t x0, x1;
                Span(x, small.chromaWidth(), samples.chromaWidth(), x0, x1);
                uint64_t sum = 0;
                for (uint32_t sy = y0; sy < y1; ++sy) {
                    for (uint32_t sx = x0; sx < x1; ++sx) {
                        sum += samples.C(plane, sx, sy);
                    }
                }
                const uint64_t count = uint64_t{x1 - x0} * (y1 - y0);
                *chroma++ = static_cast<uint8_t>(((sum + count / 2) / count) >> shift);
            }
        }
    }
    out.width = small.width();
    out.height = small.height();
    ToRgb(i420.data(), small, matrix, out.rgb);
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
