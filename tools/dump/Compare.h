// The arithmetic of compare: PSNR of each plane of two frames of planar
// samples of the same geometry.
#ifndef KALVOR_TOOLS_DUMP_COMPARE_H
#define KALVOR_TOOLS_DUMP_COMPARE_H

#include <cstdint>
#include <vector>

#include "Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Y, U, V planes of one frame: 8-bit samples, or 16-bit little-endian ones
// holding up to `bits` bits.
struct PlanarFrame {
    Tools::Picture420 picture;  // the planes' sizes
    uint32_t bits = 8;
    std::vector<uint8_t> samples;
};

struct PlanePsnr {
    double db[3] = {0, 0, 0};  // Y, U, V; infinite where identical
    bool identical[3] = {true, true, true};
    bool Identical() const { return identical[0] && identical[1] && identical[2]; }
};

// PSNR of each plane of `b` against `a`, which have the same geometry.
PlanePsnr ComparePlanes(const PlanarFrame& a, const PlanarFrame& b);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMPARE_H
