// The arithmetic of compare: PSNR of each plane of two frames of the same
// geometry, from exact integer sums of squared differences.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_COMPARE_H
#define KALVOR_TOOLS_DUMP_CHECKS_COMPARE_H

#include <cstdint>
#include <vector>

#include "formats/Picture420.h"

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

// The planes of one frame where they lie in memory, compared in place: 8-bit
// samples, or 16-bit little-endian words whose value is the word shifted
// right by `shift` (P010 keeps its ten bits at the top). Chroma is planar
// (U, then V) or interleaved (U and V samples alternate from `u`).
struct FramePlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;  // unused when interleaved
    bool interleaved = false;
    uint64_t lumaSamples = 0;
    uint64_t chromaSamples = 0;  // of each of U and V
    uint32_t bytes = 1;          // per sample
    uint32_t shift = 0;
    uint32_t bits = 8;
};

// The planes of `frame`, which must outlive the result.
FramePlanes PlanesOf(const PlanarFrame& frame);
// The planes of a frame as dumped in `picture`'s layout (NV12, I420, P010).
FramePlanes PlanesOf(const uint8_t* frame, const Tools::Picture420& picture);

// Sums of the squared differences of Y, U and V of two frames of the same
// geometry and sample size: exact integers.
void SquaredErrors(const FramePlanes& a, const FramePlanes& b, uint64_t (&sums)[3]);

struct PlanePsnr {
    double db[3] = {0, 0, 0};  // Y, U, V; infinite where identical
    bool identical[3] = {true, true, true};
    bool Identical() const { return identical[0] && identical[1] && identical[2]; }
};

// PSNR of each plane from its sum of squared differences over `counts`
// samples of `bits` bits.
PlanePsnr PsnrOf(const uint64_t (&sums)[3], const uint64_t (&counts)[3], uint32_t bits);

// PSNR of each plane of `b` against `a`, which have the same geometry and
// sample size.
PlanePsnr ComparePlanes(const FramePlanes& a, const FramePlanes& b);
PlanePsnr ComparePlanes(const PlanarFrame& a, const PlanarFrame& b);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_COMPARE_H
