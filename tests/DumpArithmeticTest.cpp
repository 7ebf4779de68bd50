// The arithmetic of kalvor-dump's verdicts, in the units where it lives:
// PSNR of known differences and the placement of a capture in the CRC log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dump/checks/Compare.h"
#include "dump/checks/CrcCheck.h"
#include "dump/pictures/Capture.h"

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

// The capture and the log as letters, one letter for each CRC pair; the
// log's own frame numbers start at 100, to tell them from log indexes.
// Steps: "=a:p" match, "!a:p" mismatch, "-p" log frame between captured
// ones, "+a" captured frame not in the log with its reason: "<" before the
// log, ">" after it, "|" no log frame left between its neighbours, "@p" the
// picture of log frame p out of order (a: capture frame, p: log index).
std::string Steps(const std::string& capture, const std::string& log, Alignment& alignment,
                  uint64_t budget = kAlignCellBudget) {
    std::vector<FrameCrc> crcs;
    for (char c : capture) {
        crcs.push_back({static_cast<uint32_t>(c), ~static_cast<uint32_t>(c)});
    }
    std::vector<LogFrame> frames;
    for (size_t i = 0; i < log.size(); ++i) {
        frames.push_back(
            {100 + i, {static_cast<uint32_t>(log[i]), ~static_cast<uint32_t>(log[i])}});
    }
    alignment = AlignWithLog(crcs, frames, budget);
    std::string text;
    for (const CheckStep& step : alignment.steps) {
        text += text.empty() ? "" : " ";
        const std::string a = std::to_string(step.capture);
        const std::string p = std::to_string(step.log);
        switch (step.kind) {
            case CheckStep::kMatch:
                text += "=" + a + ":" + p;
                break;
            case CheckStep::kMismatch:
                text += "!" + a + ":" + p;
                break;
            case CheckStep::kBetween:
                text += "-" + p;
                break;
            case CheckStep::kNotInLog:
                text += "+" + a;
                text += step.reason == CheckStep::kBeforeLog  ? "<"
                        : step.reason == CheckStep::kAfterLog ? ">"
                        : step.reason == CheckStep::kNoRoom   ? "|"
                                                              : "@" + p;
                break;
        }
    }
    return text;
}

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// Each row is placed in one table; a row with a picture that appears once
// in both is placed again cut at such pictures (a budget of a few cells),
// as long captures are, and must come out the same.
TEST(AlignWithLogTest, CapturesPlacedInTheLogWithRepeatedCrcPairs) {
    struct Case {
        const char* what;
        std::string capture;
        std::string log;
        std::string steps;
        bool ambiguous;
    } cases[] = {
        {"a plain run inside the log", "defg", "abcdefghij", "=0:3 =1:4 =2:5 =3:6", false},
        {"a frame dropped from the capture", "cdfg", "abcdefghij", "=0:2 =1:3 -4 =2:5 =3:6", false},
        {"a frame the log lacks", "cdXef", "abcdefghij", "=0:2 =1:3 +2| =3:4 =4:5", false},
        {"a changed frame", "cdXfg", "abcdefghij", "=0:2 =1:3 !2:4 =3:5 =4:6", false},
        {"a broken start", "XYdef", "abcdefghij", "!0:1 !1:2 =2:3 =3:4 =4:5", false},
        {"a broken start at the log's beginning", "XYab", "abcdef", "+0< +1< =2:0 =3:1", false},
        {"a capture longer than the log", "efgh", "abcdef", "=0:4 =1:5 +2> +3>", false},
        {"a broken end", "cdeXY", "abcdefghij", "=0:2 =1:3 =2:4 !3:5 !4:6", false},
        {"a repeated picture, then motion", "AABC", "AAAABCD", "=0:2 =1:3 =2:4 =3:5", false},
        {"a repeated picture at both ends", "AABBB", "AAAABBBBC", "=0:2 =1:3 =2:4 =3:5 =4:6",
         false},
        {"a changed frame inside repeated pictures", "AAXAB", "AAAAB", "=0:0 =1:1 !2:2 =3:3 =4:4",
         false},
        {"ten repeated pictures at the end of thirty", Repeat('A', 10) + "BCD",
         Repeat('A', 30) + "BCD",
         "=0:20 =1:21 =2:22 =3:23 =4:24 =5:25 =6:26 =7:27 =8:28 =9:29 =10:30 =11:31 =12:32", false},
        {"one changed frame among the repeated pictures",
         Repeat('A', 4) + "X" + Repeat('A', 5) + "BCD", Repeat('A', 30) + "BCD",
         "=0:20 =1:21 =2:22 =3:23 !4:24 =5:25 =6:26 =7:27 =8:28 =9:29 =10:30 =11:31 =12:32", false},
        {"a repeated pair that also comes later", "ABAC", "ABACABAD", "=0:0 =1:1 =2:2 =3:3", false},
        {"repeated pairs alternating: three places fit", "ABAB", "ABABABAB", "=0:4 =1:5 =2:6 =3:7",
         true},
        {"a capture inside a still: any place fits", "AAA", "AAAAAA", "=0:3 =1:4 =2:5", true},
        {"every other frame broken", "aXcXeXg", "abcdefg", "=0:0 !1:1 =2:2 !3:3 =4:4 !5:5 =6:6",
         false},
        {"the first half broken", "XXXXefgh", "abcdefgh", "!0:0 !1:1 !2:2 !3:3 =4:4 =5:5 =6:6 =7:7",
         false},
        {"one of two interleaved channels", "aceg", "abcdefgh", "=0:0 -1 =1:2 -3 =2:4 -5 =3:6",
         false},
        {"a changed frame of one of two channels", "aceXik", "abcdefghijkl",
         "=0:0 -1 =1:2 -3 =2:4 -5 !3:6 -7 =4:8 -9 =5:10", false},
        {"a broken start of one of two channels", "XYeg", "abcdefgh",
         "!0:0 -1 !1:2 -3 =2:4 -5 =3:6", false},
        {"two runs appended, the log of the second", "uvwxyabcde", "abcdef",
         "+0< +1< +2< +3< +4< =5:0 =6:1 =7:2 =8:3 =9:4", false},
        {"the same pictures run twice, the log of the second", "abcdeabcde", "abcdefgh",
         "+0< +1< +2< +3< +4< =5:0 =6:1 =7:2 =8:3 =9:4", false},
        {"two runs, the second captured from its third frame", "uvwxycdef", "abcdef",
         "+0< +1< +2< +3< +4< =5:2 =6:3 =7:4 =8:5", false},
        {"a picture of the log out of order", "abcbd", "abcdef", "=0:0 =1:1 =2:2 +3@1 =4:3", false},
    };
    for (uint64_t budget : {kAlignCellBudget, uint64_t{16}}) {
        for (const Case& c : cases) {
            bool anchored = false;
            for (char letter : c.capture) {
                anchored =
                    anchored || (std::count(c.capture.begin(), c.capture.end(), letter) == 1 &&
                                 std::count(c.log.begin(), c.log.end(), letter) == 1);
            }
            if (budget != kAlignCellBudget && !anchored) {
                continue;
            }
            SCOPED_TRACE(std::string(c.what) + ", budget " + std::to_string(budget));
            Alignment alignment;
            EXPECT_EQ(Steps(c.capture, c.log, alignment, budget), c.steps);
            EXPECT_TRUE(alignment.found);
            EXPECT_EQ(alignment.ambiguous, c.ambiguous);
        }
    }
    for (const char* capture : {"XYZ", ""}) {
        Alignment alignment;
        EXPECT_EQ(Steps(capture, "abcdef", alignment), "") << capture;
        EXPECT_FALSE(alignment.found) << "no captured frame is in the log: " << capture;
    }
}

// Above the cell budget with no picture that appears once in both, the
// capture is matched from its end: a broken run longer than the log takes
// no log frame, so the repeated picture before it is still found. The
// second is the reported case: a black intro of ten pictures in a log of
// 5000, a capture of that picture and 7999 broken ones.
TEST(AlignWithLogTest, BrokenFramesAboveTheBudgetTakeNoLogFrame) {
    Alignment small;
    std::string expected = "=0:2";
    for (int i = 1; i <= 7; ++i) {
        expected += " !" + std::to_string(i) + ":" + std::to_string(i + 2);
    }
    for (int i = 8; i <= 20; ++i) {
        expected += " +" + std::to_string(i) + ">";
    }
    EXPECT_EQ(Steps("A" + Repeat('X', 20), "AAAbcdefgh", small, 16), expected);
    EXPECT_TRUE(small.found);
    EXPECT_TRUE(small.ambiguous);  // any of the three A's fits

    constexpr uint32_t kBlack = 0x0b1ac000;
    std::vector<LogFrame> log;
    for (uint32_t n = 0; n < 5000; ++n) {
        const uint32_t luma = n < 10 ? kBlack : 0x10000 + n;
        log.push_back({n, {luma, ~luma}});
    }
    std::vector<FrameCrc> capture = {{kBlack, ~kBlack}};
    for (uint32_t n = 1; n < 8000; ++n) {
        capture.push_back({0xbad00000 + n, n});
    }
    ASSERT_GT(capture.size() * log.size(), kAlignCellBudget);
    const Alignment alignment = AlignWithLog(capture, log);
    ASSERT_TRUE(alignment.found);
    ASSERT_FALSE(alignment.steps.empty());
    EXPECT_EQ(alignment.steps[0].kind, CheckStep::kMatch);
    EXPECT_EQ(alignment.steps[0].capture, 0u);
    EXPECT_LT(alignment.steps[0].log, 10u);
    uint64_t next = 0;
    for (const CheckStep& step : alignment.steps) {
        if (step.kind != CheckStep::kBetween) {
            EXPECT_EQ(step.capture, next++);
        }
    }
    EXPECT_EQ(next, capture.size());
}

// A capture of thousands of frames against a log of tens of thousands,
// four channels interleaved, a still intro of 500 pictures, frames dropped
// and changed: every frame at its place, in bounded time.
TEST(AlignWithLogTest, LongCaptureOfOneOfFourChannels) {
    constexpr uint32_t kChannels = 4;
    constexpr uint32_t kLogFrames = 48000;
    std::vector<LogFrame> log;
    for (uint32_t n = 0; n < kLogFrames; ++n) {
        const uint32_t channel = n % kChannels;
        const uint32_t picture = n / kChannels;
        // Each channel opens on a still of its own.
        const uint32_t luma = picture < 500 ? 0xb1ac0000 + channel : (channel << 24) + picture;
        log.push_back({n, {luma, ~luma}});
    }
    // Channel 1 from its 200th picture, 6000 pictures: every 97th changed,
    // every 89th after the still dropped (a picture dropped from a still,
    // or next to a changed one, has no place the CRCs could tell).
    std::vector<FrameCrc> capture;
    std::vector<uint64_t> expected;  // the log index of each captured frame
    std::vector<bool> changed;
    for (uint32_t picture = 200; picture < 6200; ++picture) {
        if (picture % 89 == 0 && picture >= 500 && picture % 97 > 1 && picture % 97 < 96) {
            continue;
        }
        const uint64_t at = uint64_t{picture} * kChannels + 1;
        FrameCrc crc = log[at].crc;
        const bool change = picture % 97 == 0;
        if (change) {
            crc.chroma ^= 1;
        }
        capture.push_back(crc);
        expected.push_back(at);
        changed.push_back(change);
    }
    const Alignment alignment = AlignWithLog(capture, log);
    ASSERT_TRUE(alignment.found);
    uint64_t placed = 0;
    for (const CheckStep& step : alignment.steps) {
        if (step.kind == CheckStep::kBetween) {
            continue;
        }
        ASSERT_NE(step.kind, CheckStep::kNotInLog) << "frame " << step.capture;
        EXPECT_EQ(step.log, expected[step.capture]) << "frame " << step.capture;
        EXPECT_EQ(step.kind == CheckStep::kMismatch, changed[step.capture])
            << "frame " << step.capture;
        ++placed;
    }
    EXPECT_EQ(placed, capture.size());
}

// Images as "MN": module M, number N, in the order they were written; the
// captures they fall in.
TEST(ImageCapturesTest, SplitWhereTheCounterRestartsForEveryModuleOfACapture) {
    struct Case {
        const char* what;
        std::vector<WrittenImage> images;
        std::vector<uint32_t> captures;
    } cases[] = {
        {"one module", {{1, 1}, {1, 2}, {1, 3}}, {1, 1, 1}},
        {"setsave,1,2,5,0: module 1 runs out first, module 2's last image is numbered 1",
         {{1, 1}, {2, 2}, {1, 3}, {2, 4}, {1, 5}, {2, 6}, {1, 7}, {2, 8}, {1, 9}, {2, 1}},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"the same capture twice",
         {{1, 1}, {2, 2}, {1, 3}, {2, 1}, {1, 1}, {2, 2}, {1, 3}, {2, 1}},
         {1, 1, 1, 1, 2, 2, 2, 2}},
        {"one module's capture, then another's", {{1, 1}, {1, 2}, {2, 1}, {2, 2}}, {1, 1, 2, 2}},
        {"a module that runs out and comes back: a new capture",
         {{1, 1}, {1, 2}, {1, 1}},
         {1, 1, 2}},
        {"module 2 dumps longer (its frames came later): numbered from 1 after module 1 ran out",
         {{1, 1}, {2, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {1, 1}},
         {1, 1, 1, 1, 1, 1, 2}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageCaptures(c.images), c.captures) << c.what;
    }
}

// Images written within one tick of the file system's coarse clock: the
// order that continues the counter, never a restart before the image it
// follows (which would split one capture in two).
TEST(ImageCapturesTest, ImagesOfOneTickInTheOrderTheCounterGivesThem) {
    struct Case {
        const char* what;
        std::vector<ImageStamp> stamps;  // as a directory lists them
        std::vector<uint32_t> numbers;   // in the order written
    } cases[] = {
        {"a restart in the tick of the image it follows",
         {{2, 1}, {0, 1}, {2, 9}, {1, 2}},
         {1, 2, 9, 1}},
        {"two images going on in one tick", {{1, 3}, {0, 1}, {1, 2}}, {1, 2, 3}},
        {"the last of a run and two after the restart",
         {{0, 8}, {1, 2}, {1, 1}, {1, 9}},
         {8, 9, 1, 2}},
        {"a restart in a later tick stays after", {{1, 1}, {0, 5}}, {5, 1}},
        {"the first tick in rising order", {{0, 2}, {0, 1}, {1, 3}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<ImageStamp> stamps = c.stamps;
        SortAsWritten(stamps, [](const ImageStamp& s) { return s; });
        std::vector<uint32_t> numbers;
        for (const ImageStamp& s : stamps) {
            numbers.push_back(s.number);
        }
        EXPECT_EQ(numbers, c.numbers) << c.what;
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
