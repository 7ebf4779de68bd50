// The block map of two frames: each 16x16 block marked by the planes that
// differ in it, so a fault in chroma alone and one in luma tell apart.
#include "dump/triage/FrameDiff.h"

#include <gtest/gtest.h>

#include <vector>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

TEST(FrameDiffTest, BlocksCarryThePlanesThatDiffer) {
    Tools::Picture420 picture;
    ASSERT_TRUE(Tools::Picture420::Make(40, 32, Tools::Layout::kNv12, picture).ok());
    std::vector<uint8_t> a(picture.frameBytes(), 128);
    struct Case {
        const char* name;
        uint64_t byte;  // changed in b
        const char* map;
        uint8_t planes;
    };
    const uint64_t luma = picture.lumaBytes();
    const Case cases[] = {
        {"equal", UINT64_MAX, "...\n...\n", 0},
        {"luma at 17,3", 3 * 40 + 17, ".Y.\n...\n", kLumaDiffers},
        // Chroma row 9, pair 12: V of the 2x2 luma samples at 24,18.
        {"V at 12,9", luma + 9 * 40 + 2 * 12 + 1, "...\n.C.\n", kVDiffers},
        // The last column, in the block a picture 40 wide ends in part.
        {"luma at 39,31", 31 * 40 + 39, "...\n..Y\n", kLumaDiffers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = a;
        if (c.byte != UINT64_MAX) {
            b[c.byte] = 131;
        }
        const FrameDiff diff =
            DiffFrames(PlanesOf(a.data(), picture), PlanesOf(b.data(), picture), picture);
        EXPECT_EQ(BlockMapText(diff), c.map);
        EXPECT_EQ(diff.planes, c.planes);
        EXPECT_EQ(diff.badBlocks, c.planes == 0 ? 0u : 1u);
        EXPECT_EQ(diff.maxDifference, c.planes == 0 ? 0u : 3u);
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
