// The report's thumbnails: proportions within the bounds, and the colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/pictures/PictureConvert.h"
#include "dump/report/Thumbnail.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Layout;
using Tools::Picture420;

// A picture whose left half is white and right half black, in `layout`.
std::vector<uint8_t> HalfWhite(const Picture420& picture) {
    const bool p010 = picture.layout() == Layout::kP010;
    std::vector<uint8_t> frame(static_cast<size_t>(picture.frameBytes()));
    auto put = [&](uint64_t index, uint32_t value8) {
        if (p010) {
            // P010 keeps ten bits at the top of a little-endian 16-bit word. White 235 becomes
            // 940, then 0xEB00, stored as the bytes 00 EB.
            const uint32_t word = (value8 << 2) << 6;
            frame[2 * index] = static_cast<uint8_t>(word & 0xff);
            frame[2 * index + 1] = static_cast<uint8_t>(word >> 8);
        } else {
            frame[index] = static_cast<uint8_t>(value8);
        }
    };
    for (uint32_t y = 0; y < picture.height(); ++y) {
        for (uint32_t x = 0; x < picture.width(); ++x) {
            // The division rounds down: a picture 5 wide has two white columns and three black
            // ones, and one 1 wide is all black.
            put(uint64_t{y} * picture.width() + x, x < picture.width() / 2 ? 235 : 16);
        }
    }
    // 128 is neutral chroma. Both planes hold the same value, so one loop serves interleaved and
    // planar layouts alike.
    for (uint64_t i = 0; i < 2 * picture.chromaSamples(); ++i) {
        put(picture.lumaSamples() + i, 128);
    }
    return frame;
}

TEST(ThumbnailTest, KeepsProportionsWithinTheBoundsAndTheColours) {
    // The bounds are 160x120. 360x640 is held by its height: 360 * 120 / 640 is 67.5, cut to 67.
    // 65536x2 would come to a height of 0 and is raised to 1. 32x16 already fits and is not
    // enlarged.
    struct Case {
        uint32_t width;
        uint32_t height;
        Layout layout;
        uint32_t thumbWidth;
        uint32_t thumbHeight;
    } cases[] = {
        {640, 360, Layout::kNv12, 160, 90}, {1920, 1080, Layout::kP010, 160, 90},
        {360, 640, Layout::kI420, 67, 120}, {32, 16, Layout::kNv12, 32, 16},
        {5, 3, Layout::kP010, 5, 3},        {65536, 2, Layout::kNv12, 160, 1},
        {2, 4000, Layout::kNv12, 1, 120},   {1, 1, Layout::kNv12, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                     LayoutName(c.layout));
        Picture420 picture;
        ASSERT_TRUE(Picture420::Make(c.width, c.height, c.layout, picture).ok());
        const std::vector<uint8_t> frame = HalfWhite(picture);
        Thumbnail thumbnail;
        MakeThumbnail(frame.data(), picture, 160, 120, Matrix::kBt601, thumbnail);
        ASSERT_EQ(thumbnail.width, c.thumbWidth);
        ASSERT_EQ(thumbnail.height, c.thumbHeight);
        ASSERT_EQ(thumbnail.rgb.size(), size_t{c.thumbWidth} * c.thumbHeight * 3);
        // One column cannot show both halves, so the 1-wide thumbnails are checked for size alone.
        if (thumbnail.width >= 2) {
            const uint8_t* row = thumbnail.rgb.data();
            // Luma 235 and 16 stand for full white and black, 255 and 0; the margin of two allows
            // for rounding.
            EXPECT_GE(row[0], 253) << "left is white";
            EXPECT_LE(row[(thumbnail.width - 1) * 3], 2) << "right is black";
        }
        if (thumbnail.width == c.width && thumbnail.height == c.height &&
            c.layout != Layout::kP010) {
            // Not scaled: the very pixels of the picture conversion.
            std::vector<uint8_t> rgb;
            ToRgb(frame.data(), picture, Matrix::kBt601, rgb);
            EXPECT_EQ(thumbnail.rgb, rgb);
        }
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
