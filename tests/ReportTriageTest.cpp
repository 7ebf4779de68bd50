// The report's picture of a block map: each block a square of its colour
// with a darker line at its edge, so that one block reads as one.
#include "dump/report/ReportTriage.h"

#include <gtest/gtest.h>

#include <vector>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

TEST(ReportTriageTest, BlockMapPixelsColourEachBlock) {
    FrameDiff diff;
    diff.blocksWide = 3;
    diff.blocksHigh = 2;
    diff.blocks = {0, kLumaDiffers | kUDiffers, 0, kVDiffers, 0, 0};
    std::vector<uint8_t> rgb;
    BlockMapPixels(diff, 4, rgb);
    ASSERT_EQ(rgb.size(), 12u * 8 * 3);
    auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &rgb[(y * 12 + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(6, 2), (std::vector<int>{224, 48, 48})) << "luma, with chroma: red";
    EXPECT_EQ(at(2, 6), (std::vector<int>{224, 160, 48})) << "chroma alone: amber";
    EXPECT_EQ(at(10, 6), (std::vector<int>{48, 48, 48})) << "equal: dark";
    EXPECT_EQ(at(4, 2), (std::vector<int>{168, 36, 36})) << "the block's edge, darker";
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
