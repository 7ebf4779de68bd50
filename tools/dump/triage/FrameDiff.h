// Where two frames of the same geometry differ: each plane's PSNR and a map
// of 16x16 luma blocks (with the 8x8 chroma blocks on them), each marked
// with the planes that differ in it. The map is what tells a fault that
// starts in one region (an error in the stream or a reference picture) from
// one over the whole picture (a layout or format) or in chroma alone.
#ifndef KALVOR_TOOLS_DUMP_TRIAGE_FRAME_DIFF_H
#define KALVOR_TOOLS_DUMP_TRIAGE_FRAME_DIFF_H

#include <cstdint>
#include <string>
#include <vector>

#include "dump/checks/Compare.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

constexpr uint32_t kBlockSide = 16;
// A block's bits: the planes that differ in it.
constexpr uint8_t kLumaDiffers = 1;
constexpr uint8_t kUDiffers = 2;
constexpr uint8_t kVDiffers = 4;

struct FrameDiff {
    PlanePsnr psnr;
    uint32_t blocksWide = 0;
    uint32_t blocksHigh = 0;
    std::vector<uint8_t> blocks;  // row by row
    uint64_t badBlocks = 0;
    uint8_t planes = 0;  // every plane that differs somewhere
    uint32_t maxDifference = 0;
    bool Identical() const { return planes == 0; }
};

// `a` and `b` are frames of `picture`'s geometry, as PlanesOf() gives them
// (any sample size and chroma arrangement each).
FrameDiff DiffFrames(const FramePlanes& a, const FramePlanes& b, const Tools::Picture420& picture);

// The map as text, a character a block: '.' equal, 'Y' luma (with or
// without chroma), 'C' chroma alone; rows end in newlines.
std::string BlockMapText(const FrameDiff& diff);

// "Y", "U,V", ... of the planes in `planes`.
std::string PlanesText(uint8_t planes);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_TRIAGE_FRAME_DIFF_H
