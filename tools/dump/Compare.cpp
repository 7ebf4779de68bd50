/*
 * Computes the PSNR of each plane over whole frames, walking Y, U and V as one run of samples
 * sized by `a` alone, so both frames must share geometry and sample width.
 */
#include "Compare.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

PlanePsnr ComparePlanes(const PlanarFrame& a, const PlanarFrame& b) {
    PlanePsnr result;
    const uint64_t luma = a.picture.lumaSamples();
    const uint64_t chroma = a.picture.chromaSamples();
    const uint64_t counts[3] = {luma, chroma, chroma};
    const bool wide = a.bits > 8 || b.bits > 8;
    // If every 8-bit sample is off by one, sum equals the sample count and the result is 10 *
    // log10(255 * 255) = 48.13 dB; for 10 bits the peak is 1023.
    const double peak = std::pow(2.0, wide ? std::max(a.bits, b.bits) : 8) - 1;
    uint64_t offset = 0;
    for (int plane = 0; plane < 3; ++plane) {
        double sum = 0;
        for (uint64_t i = 0; i < counts[plane]; ++i) {
            const uint64_t at = offset + i;
            int32_t x = wide ? (a.samples[2 * at] | (a.samples[2 * at + 1] << 8)) : a.samples[at];
            int32_t y = wide ? (b.samples[2 * at] | (b.samples[2 * at + 1] << 8)) : b.samples[at];
            const double d = x - y;
            sum += d * d;
        }
        offset += counts[plane];
        result.identical[plane] = sum == 0;
        result.db[plane] = sum == 0 ? std::numeric_limits<double>::infinity()
                                    : 10 * std::log10(peak * peak * counts[plane] / sum);
    }
    return result;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
