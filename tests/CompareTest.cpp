// PSNR of known differences, and exact sums of squared differences for
// every pairing of layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dump/checks/Compare.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// A planar frame of `picture`'s sizes, every sample `value` (16-bit words
// above 8 bits).
PlanarFrame Flat(uint32_t width, uint32_t height, uint32_t bits, uint32_t value) {
    PlanarFrame frame;
    EXPECT_TRUE(Tools::Picture420::Make(width, height,
                                        bits > 8 ? Tools::Layout::kP010 : Tools::Layout::kI420,
                                        frame.picture)
                    .ok());
    frame.bits = bits;
    const uint64_t samples = frame.picture.lumaSamples() + 2 * frame.picture.chromaSamples();
    for (uint64_t i = 0; i < samples; ++i) {
        if (bits > 8) {
            frame.samples.push_back(static_cast<uint8_t>(value & 0xff));
            frame.samples.push_back(static_cast<uint8_t>(value >> 8));
        } else {
            frame.samples.push_back(static_cast<uint8_t>(value));
        }
    }
    return frame;
}

// Adds `delta` to every `every`-th sample of plane `plane` (0 Y, 1 U, 2 V).
void Change(PlanarFrame& frame, int plane, int32_t delta, uint64_t every) {
    const uint64_t luma = frame.picture.lumaSamples();
    const uint64_t chroma = frame.picture.chromaSamples();
    const uint64_t first = plane == 0 ? 0 : luma + (plane - 1) * chroma;
    const uint64_t count = plane == 0 ? luma : chroma;
    const uint64_t width = frame.bits > 8 ? 2 : 1;
    for (uint64_t i = 0; i < count; i += every) {
        uint8_t* at = &frame.samples[(first + i) * width];
        int32_t value = width == 2 ? (at[0] | (at[1] << 8)) : at[0];
        value += delta;
        at[0] = static_cast<uint8_t>(value & 0xff);
        if (width == 2) {
            at[1] = static_cast<uint8_t>(value >> 8);
        }
    }
}

// PSNR = 10 log10(peak^2 / MSE), peak 255 or 1023; the expected values are
// worked out by hand from the mean squared error of each change.
TEST(ComparePlanesTest, PsnrOfKnownDifferencesAt8And10Bits) {
    constexpr double kTolerance = 0.005;  // dB
    struct Case {
        const char* what;
        uint32_t width;
        uint32_t height;
        uint32_t bits;
        uint32_t base;
        int plane;
        int32_t delta;
        uint64_t every;
        double db;  // of the changed plane; the others are identical
    } cases[] = {
        {"8 bits, every luma sample off by 1: MSE 1", 16, 8, 8, 100, 0, 1, 1, 48.1308},
        {"8 bits, every luma sample off by 2: MSE 4", 16, 8, 8, 100, 0, -2, 1, 42.1102},
        {"8 bits, half the luma off by 2: MSE 2", 16, 8, 8, 100, 0, 2, 2, 45.1205},
        {"8 bits, U off by 16: MSE 256", 16, 8, 8, 100, 1, 16, 1, 24.0484},
        {"8 bits, V from 0 to 255: MSE 255^2", 16, 8, 8, 0, 2, 255, 1, 0.0},
        {"8 bits, odd size 5x3, one luma sample in 15 off by 1", 5, 3, 8, 50, 0, 1, 15, 59.8917},
        {"10 bits, every luma sample off by 1: MSE 1", 16, 8, 10, 512, 0, 1, 1, 60.1975},
        {"10 bits, every luma sample off by 4: MSE 16", 16, 8, 10, 512, 0, 4, 1, 48.1563},
        {"10 bits, V off by 64: MSE 4096", 16, 8, 10, 512, 2, -64, 1, 24.0739},
        {"10 bits, U from 0 to 1023", 16, 8, 10, 0, 1, 1023, 1, 0.0},
        {"10 bits, odd size 7x1: 2 of its 4 U samples off by 2, MSE 2", 7, 1, 10, 300, 1, 2, 2,
         57.1872},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlanarFrame a = Flat(c.width, c.height, c.bits, c.base);
        PlanarFrame b = a;
        Change(b, c.plane, c.delta, c.every);
        const PlanePsnr psnr = ComparePlanes(a, b);
        for (int plane = 0; plane < 3; ++plane) {
            if (plane == c.plane) {
                EXPECT_FALSE(psnr.identical[plane]);
                EXPECT_TRUE(std::isfinite(psnr.db[plane]));
                EXPECT_NEAR(psnr.db[plane], c.db, kTolerance);
            } else {
                EXPECT_TRUE(psnr.identical[plane]) << "plane " << plane;
            }
        }
        EXPECT_FALSE(psnr.Identical());
        const PlanePsnr same = ComparePlanes(a, a);
        EXPECT_TRUE(same.Identical());
    }
}

// A frame's samples in planar order (Y, U, V), as plain values.
struct Values {
    std::vector<uint32_t> plane[3];
};

// `values` laid out in `layout`, as a dump or a .y4m holds them: planar
// (I420, or 16-bit words for a .y4m above 8 bits), NV12, or P010 (the value
// in the top ten bits of its word, chroma interleaved).
std::vector<uint8_t> LaidOut(const Values& values, Tools::Layout layout, bool words) {
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t value) {
        if (layout == Tools::Layout::kP010) {
            value <<= 6;
        }
        bytes.push_back(static_cast<uint8_t>(value & 0xff));
        if (words) {
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
    };
    for (uint32_t value : values.plane[0]) {
        put(value);
    }
    if (layout == Tools::Layout::kI420) {
        for (int p = 1; p < 3; ++p) {
            for (uint32_t value : values.plane[p]) {
                put(value);
            }
        }
    } else {
        for (size_t i = 0; i < values.plane[1].size(); ++i) {
            put(values.plane[1][i]);
            put(values.plane[2][i]);
        }
    }
    return bytes;
}

// The sums of squared differences are exact whatever the two layouts (each
// dump layout against itself, against a planar reference, either way round),
// at sizes that end the planes off the compared runs and pass the 32-bit
// partial sums' block, and at the largest differences: 255 against 0, and
// 16-bit words of a .y4m read as they are, 65535 against 0.
TEST(ComparePlanesTest, ExactSumsForEveryPairingOfLayouts) {
    constexpr uint32_t kWidth = 331;
    constexpr uint32_t kHeight = 251;  // 83,081 luma samples, 166x126 chroma
    struct Case {
        const char* what;
        uint32_t bits;
        uint32_t maxA;  // random values up to these, or all of them at the top
        uint32_t maxB;
        bool extreme;  // A all maxA, B all 0
    } cases[] = {
        {"8 bits, random", 8, 255, 255, false},
        {"8 bits, 255 against 0", 8, 255, 0, true},
        {"10 bits, random", 10, 1023, 1023, false},
        {"10 bits, 1023 against 0", 10, 1023, 0, true},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tools::Picture420 planar;
        ASSERT_TRUE(
            Tools::Picture420::Make(
                kWidth, kHeight, c.bits > 8 ? Tools::Layout::kP010 : Tools::Layout::kI420, planar)
                .ok());
        const uint64_t counts[3] = {planar.lumaSamples(), planar.chromaSamples(),
                                    planar.chromaSamples()};
        Values a;
        Values b;
        uint64_t expected[3] = {0, 0, 0};
        for (int p = 0; p < 3; ++p) {
            for (uint64_t i = 0; i < counts[p]; ++i) {
                const uint32_t x = c.extreme ? c.maxA : random() % (c.maxA + 1);
                const uint32_t y = c.extreme ? 0 : random() % (c.maxB + 1);
                a.plane[p].push_back(x);
                b.plane[p].push_back(y);
                const int64_t d = int64_t{x} - int64_t{y};
                expected[p] += static_cast<uint64_t>(d * d);
            }
        }
        // The reference: planar samples as a .y4m holds them.
        PlanarFrame referenceA{planar, c.bits, LaidOut(a, Tools::Layout::kI420, c.bits > 8)};
        PlanarFrame referenceB{planar, c.bits, LaidOut(b, Tools::Layout::kI420, c.bits > 8)};
        // The dump layouts of that bit depth.
        std::vector<Tools::Layout> layouts = {Tools::Layout::kP010};
        if (c.bits == 8) {
            layouts = {Tools::Layout::kNv12, Tools::Layout::kI420};
        }
        std::vector<std::pair<std::string, FramePlanes>> sidesA = {
            {"planar", PlanesOf(referenceA)}};
        std::vector<std::pair<std::string, FramePlanes>> sidesB = {
            {"planar", PlanesOf(referenceB)}};
        std::vector<std::vector<uint8_t>> dumps;
        dumps.reserve(2 * layouts.size());
        for (Tools::Layout layout : layouts) {
            Tools::Picture420 picture;
            ASSERT_TRUE(Tools::Picture420::Make(kWidth, kHeight, layout, picture).ok());
            dumps.push_back(LaidOut(a, layout, c.bits > 8));
            sidesA.push_back({Tools::LayoutName(layout), PlanesOf(dumps.back().data(), picture)});
            dumps.push_back(LaidOut(b, layout, c.bits > 8));
            sidesB.push_back({Tools::LayoutName(layout), PlanesOf(dumps.back().data(), picture)});
        }
        for (const auto& x : sidesA) {
            for (const auto& y : sidesB) {
                uint64_t sums[3];
                SquaredErrors(x.second, y.second, sums);
                for (int p = 0; p < 3; ++p) {
                    EXPECT_EQ(sums[p], expected[p])
                        << x.first << " against " << y.first << ", plane " << p;
                }
            }
        }
    }
    // 16-bit words at their extremes, planar against planar.
    Tools::Picture420 words;
    ASSERT_TRUE(Tools::Picture420::Make(kWidth, kHeight, Tools::Layout::kP010, words).ok());
    PlanarFrame top{words, 10, std::vector<uint8_t>(words.frameBytes(), 0xff)};
    PlanarFrame zero{words, 10, std::vector<uint8_t>(words.frameBytes(), 0)};
    uint64_t sums[3];
    SquaredErrors(PlanesOf(top), PlanesOf(zero), sums);
    EXPECT_EQ(sums[0], words.lumaSamples() * 65535ull * 65535ull);
    EXPECT_EQ(sums[1], words.chromaSamples() * 65535ull * 65535ull);
    EXPECT_EQ(sums[2], sums[1]);
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
