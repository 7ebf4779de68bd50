#include "dump/pictures/PictureMeasure.h"

#include <cstdlib>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Picture420;

// A plane's samples in 8-bit units: P010's words by their high byte.
struct PlaneView {
    const uint8_t* at = nullptr;
    uint64_t rowBytes = 0;  // from one row to the next
    uint64_t step = 1;      // bytes from one sample of the component to the next
    uint64_t width = 0;     // samples a row
    uint32_t rows = 0;
    uint32_t Sample(uint64_t x, uint64_t y) const { return at[y * rowBytes + x * step]; }
};

// Rows measured, at most: a wrong stride or plane height moves every row,
// so rows spread over the plane tell as well as all of them, at a cost
// that does not grow with the picture's height.
constexpr uint32_t kRowsMeasured = 64;

uint32_t RowStep(uint32_t rows) {
    return rows > kRowsMeasured ? rows / kRowsMeasured : 1;
}

double VerticalSteps(const PlaneView& plane, uint64_t& count) {
    uint64_t sum = 0;
    count = 0;
    for (uint32_t y = 1; y < plane.rows; y += RowStep(plane.rows)) {
        for (uint64_t x = 0; x < plane.width; ++x) {
            sum += static_cast<uint64_t>(std::abs(static_cast<int>(plane.Sample(x, y)) -
                                                  static_cast<int>(plane.Sample(x, y - 1))));
        }
        count += plane.width;
    }
    return static_cast<double>(sum);
}

PlaneView LumaOf(const uint8_t* frame, const Picture420& picture) {
    const uint64_t bytes = picture.bytesPerSample();
    return {frame + (bytes - 1), picture.lumaRowBytes(), bytes, picture.width(), picture.height()};
}

// Chroma component `c` (0: U, 1: V) of the visible frame.
PlaneView ChromaOf(const uint8_t* frame, const Picture420& picture, int c) {
    const uint64_t bytes = picture.bytesPerSample();
    const uint8_t* chroma = frame + picture.lumaBytes() + (bytes - 1);
    if (picture.interleaved()) {
        return {chroma + c * bytes, picture.chromaRowBytes(), 2 * bytes, picture.chromaWidth(),
                picture.chromaHeight()};
    }
    return {chroma + c * picture.chromaSamples(), picture.chromaRowBytes(), 1,
            picture.chromaWidth(), picture.chromaHeight()};
}

}  // namespace

double RowSteps(const uint8_t* frame, const Picture420& picture) {
    uint64_t count = 0;
    const double luma = VerticalSteps(LumaOf(frame, picture), count);
    double steps = count == 0 ? 0 : luma / static_cast<double>(count);
    for (int c = 0; c < 2; ++c) {
        const double chroma = VerticalSteps(ChromaOf(frame, picture, c), count);
        steps += count == 0 ? 0 : chroma / static_cast<double>(count) / 2;
    }
    return steps;
}

double FrameStep(const uint8_t* a, const uint8_t* b, const Picture420& picture) {
    const PlaneView first = LumaOf(a, picture);
    const PlaneView second = LumaOf(b, picture);
    uint64_t sum = 0;
    uint64_t count = 0;
    for (uint32_t y = 0; y < first.rows; y += RowStep(first.rows)) {
        for (uint64_t x = 0; x < first.width; ++x) {
            sum += static_cast<uint64_t>(std::abs(static_cast<int>(first.Sample(x, y)) -
                                                  static_cast<int>(second.Sample(x, y))));
        }
        count += first.width;
    }
    return static_cast<double>(sum) / static_cast<double>(count);
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
