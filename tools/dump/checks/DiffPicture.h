// The difference picture of compare --diff: a frame of A, the same frame of
// B and a heat map of where their luma differs, side by side in one RGB
// picture three frames wide.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_DIFF_PICTURE_H
#define KALVOR_TOOLS_DUMP_CHECKS_DIFF_PICTURE_H

#include <cstdint>
#include <vector>

#include "Compare.h"
#include "PictureConvert.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct DiffPicture {
    uint32_t width = 0;  // three times the frames' width
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    uint32_t largest = 0;    // the largest luma difference, in the frames' own bits
    uint64_t differing = 0;  // luma samples that differ
};

// Makes the picture of `a` and `b`, which have the same geometry. The heat
// map is black where the luma is equal; any difference shows, from dark red
// for the smallest through yellow to white for the frame's largest one, so
// that a one-step difference is as visible as a gross one.
void MakeDiffPicture(const PlanarFrame& a, const PlanarFrame& b, Matrix matrix, DiffPicture& out);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_DIFF_PICTURE_H
