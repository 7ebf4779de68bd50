// The difference picture of compare --diff: a frame of A, the same frame of
// B and a heat map of where they differ, side by side in one RGB picture
// three frames wide, each panel captioned above, the heat map's colour
// scale with its values below.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_DIFF_PICTURE_H
#define KALVOR_TOOLS_DUMP_CHECKS_DIFF_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "dump/checks/Compare.h"
#include "dump/pictures/PictureConvert.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// The planes the heat map weighs: one of them, or all (a sample position
// differs when any plane does there, a chroma sample covering the 2x2 luma
// samples it sits on).
enum class DiffPlane { kY, kU, kV, kAll };

struct DiffCaptions {
    std::string a;  // "A: clip.yuv, frame 3"
    std::string b;
    std::string difference;  // "difference (Y, U and V)"
};

struct DiffPicture {
    uint32_t width = 0;     // three times the frames' width
    uint32_t height = 0;    // the frames' height and the two bands
    uint32_t panelTop = 0;  // the row the frames begin at, below the captions
    std::vector<uint8_t> rgb;
    uint32_t largest = 0;        // the largest difference of the planes weighed, in their own bits
    uint64_t differingLuma = 0;  // luma samples that differ, when Y is weighed
    uint64_t differingChroma = 0;  // U and V samples that differ, of the planes weighed
};

// Makes the picture of `a` and `b`, which have the same geometry. The heat
// map is black where the planes weighed are equal; any difference shows,
// from dark red for the smallest through yellow to white for the frame's
// largest one, so that a one-step difference is as visible as a gross one.
void MakeDiffPicture(const PlanarFrame& a, const PlanarFrame& b, Matrix matrix, DiffPlane plane,
                     const DiffCaptions& captions, DiffPicture& out);

// What differs, in words, of the planes weighed alone: with all of them
// both counts ("0 luma samples and 312 chroma samples differ, by up to 9"),
// so that a change in chroma alone is said as one; with one plane only its
// own, as a plane not weighed has no count to give.
std::string DiffCountText(const DiffPicture& diff, DiffPlane plane);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_DIFF_PICTURE_H
