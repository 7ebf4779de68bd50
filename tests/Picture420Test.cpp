// 4:2:0 picture geometry: sizes of odd and largest pictures, strict WxH.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// Odd sides round their chroma up: 5x3 has chroma planes of 3x2, so 6 samples each, and 7x1 has
// 4x1.
TEST(Picture420Test, SizesOfOddAndLargestPictures) {
    struct Case {
        uint32_t width;
        uint32_t height;
        uint64_t lumaSamples;
        uint64_t chromaSamples;  // of one plane
    } cases[] = {
        {1, 1, 1, 1}, {5, 3, 15, 6},
        {7, 1, 7, 4}, {65535, 1, 65535, 32768},
        {2, 2, 4, 1}, {1920, 1080, 2073600, 518400},
    };
    for (const Case& c : cases) {
        for (Layout layout : {Layout::kNv12, Layout::kI420, Layout::kP010}) {
            Picture420 picture;
            ASSERT_TRUE(Picture420::Make(c.width, c.height, layout, picture).ok());
            // P010 keeps each sample in two bytes, so the byte counts double while
            // chromaSamples(), a count of samples, stays the same.
            const uint64_t sample = layout == Layout::kP010 ? 2 : 1;
            EXPECT_EQ(picture.lumaBytes(), c.lumaSamples * sample) << c.width << "x" << c.height;
            EXPECT_EQ(picture.chromaSamples(), c.chromaSamples) << c.width << "x" << c.height;
            // Two chroma planes' worth, interleaved or apart: 5x3 takes 15 + 2 * 6 = 27 bytes, or
            // 54 in P010.
            EXPECT_EQ(picture.frameBytes(), (c.lumaSamples + 2 * c.chromaSamples) * sample)
                << c.width << "x" << c.height << " " << LayoutName(layout);
        }
    }
    Picture420 largest;
    // 65536 x 65536 is 2^32 luma and 2^31 chroma samples at two bytes each, more than a 32-bit
    // size can count, so there Make must refuse it.
    const bool wide = sizeof(void*) >= 8;
    EXPECT_EQ(Picture420::Make(65536, 65536, Layout::kP010, largest).ok(), wide)
        << "12 GiB a frame: only where the address space holds it";
    // Zero on either side, one past the largest side, and the largest uint32_t.
    for (auto size : {std::make_pair(0u, 5u), std::make_pair(5u, 0u), std::make_pair(65537u, 1u),
                      std::make_pair(1u, 4294967295u)}) {
        Picture420 picture;
        Status status = Picture420::Make(size.first, size.second, Layout::kNv12, picture);
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message(), std::to_string(size.first) + "x" + std::to_string(size.second) +
                                        ": no picture size (each side is 1 to 65536)");
    }
}

TEST(Picture420Test, ParseSizeIsStrict) {
    // 4294967301 is 2^32 + 5: a parser that wrapped at 32 bits would take it for 5x1.
    struct Case {
        const char* text;
        bool ok;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        {"5x3", true, 5, 3},           {"65536x1", true, 65536, 1}, {"0x3", false, 0, 0},
        {"5x0", false, 0, 0},          {"65537x1", false, 0, 0},    {" 5x3", false, 0, 0},
        {"5x3 ", false, 0, 0},         {"5X3", false, 0, 0},        {"5x", false, 0, 0},
        {"x3", false, 0, 0},           {"5x3x2", false, 0, 0},      {"+5x3", false, 0, 0},
        {"4294967301x1", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Zeros going in and zeros expected after a refusal: a width stored before "5x" or "5x0"
        // was turned down would show here as 5.
        uint32_t width = 0;
        uint32_t height = 0;
        Status status = ParseSize("--size", c.text, width, height);
        EXPECT_EQ(status.ok(), c.ok) << c.text;
        EXPECT_EQ(width, c.width) << c.text;
        EXPECT_EQ(height, c.height) << c.text;
        // A refusal must be a usage error that quotes the text unchanged, stray spaces included.
        if (!c.ok) {
            EXPECT_TRUE(status.IsUsage());
            EXPECT_EQ(status.message(), "bad value for --size: '" + std::string(c.text) +
                                            "' (WxH, each side 1 to 65536)");
        }
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
