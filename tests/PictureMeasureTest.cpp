// The pictures' measure: a picture read in the buffer it lies in steps
// less between its rows and frames than the same bytes read in a wrong one.
#include "dump/pictures/PictureMeasure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dump/pictures/PaddedFrame.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Layout;
using Tools::Picture420;

// A smooth NV12 picture: luma and chroma ramps, as a decoded picture is
// smooth beside a torn one.
std::vector<uint8_t> Ramp(const Picture420& p, int shift) {
    std::vector<uint8_t> frame(static_cast<size_t>(p.frameBytes()));
    for (uint32_t y = 0; y < p.height(); ++y) {
        for (uint32_t x = 0; x < p.width(); ++x) {
            frame[y * p.width() + x] = static_cast<uint8_t>(16 + x + y + shift);
        }
    }
    for (uint32_t y = 0; y < p.chromaHeight(); ++y) {
        for (uint32_t k = 0; k < p.chromaWidth(); ++k) {
            uint8_t* pair = &frame[p.lumaBytes() + y * p.chromaRowBytes() + 2 * k];
            pair[0] = static_cast<uint8_t>(100 + k / 2 + y);
            pair[1] = static_cast<uint8_t>(160 - y);
        }
    }
    return frame;
}

TEST(PictureMeasureTest, TheRightBufferStepsLeastBetweenRowsAndFrames) {
    Picture420 picture;
    ASSERT_TRUE(Picture420::Make(96, 64, Layout::kNv12, picture).ok());
    const std::vector<uint8_t> frame = Ramp(picture, 0);
    // The picture in a buffer of 128-byte rows and 80-row planes, padding white.
    Picture420 buffer;
    ASSERT_TRUE(Picture420::Pad(picture, 128, 80, buffer).ok());
    std::vector<uint8_t> stored(static_cast<size_t>(buffer.bufferBytes()), 0xff);
    for (uint32_t y = 0; y < 64; ++y) {
        std::copy(frame.begin() + y * 96, frame.begin() + (y + 1) * 96, stored.begin() + y * 128);
    }
    for (uint32_t y = 0; y < 32; ++y) {
        std::copy(frame.begin() + 96 * 64 + y * 96, frame.begin() + 96 * 64 + (y + 1) * 96,
                  stored.begin() + 128 * 80 + y * 128);
    }
    const struct {
        const char* label;
        uint64_t stride;
        uint64_t rows;
    } wrong[] = {{"the packed row", 96, 80},
                 {"a stride 16 bytes short", 112, 80},
                 {"the packed plane height", 128, 64}};
    std::vector<uint8_t> right(static_cast<size_t>(picture.frameBytes()));
    UnpadFrame(stored.data(), buffer, right.data());
    EXPECT_EQ(right, frame);
    const double rightSteps = RowSteps(right.data(), picture);
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.label);
        Picture420 other;
        ASSERT_TRUE(Picture420::Pad(picture, w.stride, w.rows, other).ok());
        std::vector<uint8_t> read(static_cast<size_t>(picture.frameBytes()));
        UnpadFrame(stored.data(), other, read.data());
        EXPECT_LT(rightSteps * 2, RowSteps(read.data(), picture));
    }
    // Consecutive frames: the same picture steps not at all, a moved one a
    // little, another frame's bytes far more.
    const std::vector<uint8_t> moved = Ramp(picture, 2);
    EXPECT_EQ(FrameStep(frame.data(), frame.data(), picture), 0.0);
    EXPECT_NEAR(FrameStep(frame.data(), moved.data(), picture), 2.0, 0.01);
    const std::vector<uint8_t> white(frame.size(), 0xff);
    EXPECT_GT(FrameStep(frame.data(), white.data(), picture), 100.0);
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
