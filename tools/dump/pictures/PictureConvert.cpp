/*
 * Two ways out of a packed 4:2:0 picture. ToPlanar() reorders samples without changing colour, and
 * its pieces may point into the caller's frame as well as into `scratch`, so both must stay
 * unchanged until the pieces are written. ToRgb() goes through PictureSamples pixel by pixel and
 * computes in doubles, rounding once at the end.
 */
#include "dump/pictures/PictureConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dump/pictures/PictureSamples.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Layout;
using Tools::Picture420;

uint8_t Clamp(double value) {
    // Limited to 0..255 before rounding, so the cast cannot wrap: luma 255 under limited range
    // comes to about 278 and is stored as 255.
    return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, value))));
}

}  // namespace

int ToPlanar(const uint8_t* frame, const Picture420& picture, std::vector<uint8_t>& scratch,
             Piece (&pieces)[2]) {
    // Plain loops over whole planes, no per-sample calls: a conversion runs
    // at about the speed of copying the frame.
    const Layout layout = picture.layout();
    const uint64_t luma = picture.lumaSamples();
    const uint64_t chroma = picture.chromaSamples();
    if (layout == Layout::kI420) {
        pieces[0] = Piece{frame, luma + 2 * chroma};
        return 1;
    }
    // Whatever is neither I420 nor NV12 takes the P010 path below, so NV21 must already have been
    // turned into NV12, as UnpadFrame() does.
    if (layout == Layout::kNv12) {
        scratch.resize(static_cast<size_t>(2 * chroma));
        const uint8_t* uv = frame + luma;
        uint8_t* u = scratch.data();
        uint8_t* v = u + chroma;
        // For a 4x2 picture `chroma` is 2: the bytes U0 V0 U1 V1 become U0 U1 V0 V1.
        for (uint64_t i = 0; i < chroma; ++i) {
            u[i] = uv[2 * i];
            v[i] = uv[2 * i + 1];
        }
        pieces[0] = Piece{frame, luma};
        pieces[1] = Piece{scratch.data(), scratch.size()};
        return 2;
    }
    // P010: 16-bit little-endian words with the ten bits at the top, luma
    // then interleaved chroma; out go the ten-bit values, plane by plane.
    scratch.resize(static_cast<size_t>(picture.frameBytes()));
    uint8_t* out = scratch.data();
    auto put = [](uint8_t* at, const uint8_t* word) {
        // The bytes 0x40 0x80 make the word 0x8040, shifted to 0x201 (513) and written as 0x01
        // 0x02.
        const uint32_t value = (word[0] | (uint32_t{word[1]} << 8)) >> 6;
        at[0] = static_cast<uint8_t>(value & 0xff);
        at[1] = static_cast<uint8_t>(value >> 8);
    };
    for (uint64_t i = 0; i < luma; ++i) {
        put(out + 2 * i, frame + 2 * i);
    }
    const uint8_t* uv = frame + 2 * luma;
    uint8_t* u = out + 2 * luma;
    uint8_t* v = u + 2 * chroma;
    for (uint64_t i = 0; i < chroma; ++i) {
        put(u + 2 * i, uv + 4 * i);
        put(v + 2 * i, uv + 4 * i + 2);
    }
    pieces[0] = Piece{scratch.data(), scratch.size()};
    return 1;
}

void ToRgb(const uint8_t* frame, const Picture420& picture, Matrix matrix,
           std::vector<uint8_t>& rgb) {
    PictureSamples samples(frame, picture);
    const uint32_t width = picture.width();
    const uint32_t height = picture.height();
    const Layout layout = picture.layout();
    // Limited range: luma 16..235, chroma 16..240 around 128 (8-bit scale).
    const double kr = matrix == Matrix::kBt709 ? 0.2126 : 0.299;
    const double kb = matrix == Matrix::kBt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    // Ten-bit samples are divided down to the 8-bit scale with their fraction kept: 940 becomes
    // 235, which gives a luma of 255.
    const double scale = layout == Layout::kP010 ? 4.0 : 1.0;
    rgb.resize(static_cast<size_t>(picture.lumaSamples() * 3));
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double luma = (samples.Y(x, y) / scale - 16.0) * 255.0 / 219.0;
            double cb = (samples.C(0, x / 2, y / 2) / scale - 128.0) * 255.0 / 224.0;
            double cr = (samples.C(1, x / 2, y / 2) / scale - 128.0) * 255.0 / 224.0;
            double r = luma + 2.0 * (1.0 - kr) * cr;
            double b = luma + 2.0 * (1.0 - kb) * cb;
            // Green is what remains of luma once the red and blue shares are taken out, so it
            // needs `r` and `b` before they are clamped.
            double g = (luma - kr * r - kb * b) / kg;
            rgb[at++] = Clamp(r);
            rgb[at++] = Clamp(g);
            rgb[at++] = Clamp(b);
        }
    }
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
