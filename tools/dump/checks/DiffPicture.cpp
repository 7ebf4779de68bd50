#include "DiffPicture.h"

#include <algorithm>
#include <cstdlib>

#include "CompareSource.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Picture420;

// The frame's RGB picture, made as png makes a dump's.
void ToRgbOfPlanar(const PlanarFrame& frame, Matrix matrix, std::vector<uint8_t>& dumped,
                   std::vector<uint8_t>& rgb) {
    Picture420 picture;
    ToDumpLayout(frame, dumped, picture);
    ToRgb(dumped.data(), picture, matrix, rgb);
}

// Black for no difference; above it dark red, red, yellow, white.
void Heat(uint32_t difference, uint32_t largest, uint8_t* rgb) {
    if (difference == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const double t = static_cast<double>(difference) / largest;  // (0, 1]
    auto ramp = [](double x) {
        return static_cast<uint8_t>(255 * std::min(1.0, std::max(0.0, x)));
    };
    rgb[0] = static_cast<uint8_t>(64 + (255 - 64) * std::min(1.0, 3 * t));
    rgb[1] = ramp(3 * t - 1);
    rgb[2] = ramp(3 * t - 2);
}

}  // namespace

void MakeDiffPicture(const PlanarFrame& a, const PlanarFrame& b, Matrix matrix, DiffPicture& out) {
    const uint32_t width = a.picture.width();
    const uint32_t height = a.picture.height();
    const uint64_t luma = a.picture.lumaSamples();
    out.width = 3 * width;
    out.height = height;
    out.largest = 0;
    out.differing = 0;
    std::vector<uint32_t> differences(static_cast<size_t>(luma));
    for (uint64_t i = 0; i < luma; ++i) {
        const int64_t d = int64_t{PlanarSample(a, i)} - int64_t{PlanarSample(b, i)};
        differences[i] = static_cast<uint32_t>(std::llabs(d));
        out.largest = std::max(out.largest, differences[i]);
        out.differing += differences[i] != 0 ? 1 : 0;
    }
    std::vector<uint8_t> dumped;
    std::vector<uint8_t> rgbA;
    std::vector<uint8_t> rgbB;
    ToRgbOfPlanar(a, matrix, dumped, rgbA);
    ToRgbOfPlanar(b, matrix, dumped, rgbB);
    out.rgb.resize(static_cast<size_t>(luma * 9));
    const size_t row = size_t{width} * 3;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* line = out.rgb.data() + size_t{y} * row * 3;
        std::copy_n(rgbA.data() + size_t{y} * row, row, line);
        std::copy_n(rgbB.data() + size_t{y} * row, row, line + row);
        for (uint32_t x = 0; x < width; ++x) {
            Heat(differences[size_t{y} * width + x], out.largest, line + 2 * row + size_t{x} * 3);
        }
    }
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
