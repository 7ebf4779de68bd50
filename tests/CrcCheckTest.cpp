// The placement of a capture in the CRC log: repeated CRC pairs, broken
// frames above the cell budget, a long capture of one of four channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dump/checks/CrcCheck.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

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

// The channels' records need not come in turn: a decoder runs faster, a
// channel starts late or stops early, and one channel then logs several
// records in a row. A changed picture (a capital X or Y) stands in the log
// frames its matched neighbours leave, even fewer than the stride, and is
// never taken for a frame not in the log. The capture is of channel a-z;
// the others log digits and K-R.
TEST(AlignWithLogTest, ChangedPicturesPlacedWhereRecordsDoNotComeInTurn) {
    struct Case {
        const char* what;
        const char* capture;
        const char* log;
        const char* steps;
    } cases[] = {
        {"two channels, the other starting late: the changed picture first", "Xbcdef", "abc1d2e3f4",
         "!0:0 =1:1 =2:2 -3 =3:4 -5 =4:6 -7 =5:8"},
        {"the other starting late: two changed pictures first", "XYcde", "abc1d2e3",
         "!0:0 !1:1 =2:2 -3 =3:4 -5 =4:6"},
        {"the other starting late: the changed picture in the middle", "aXcde", "abc1d2e3",
         "=0:0 !1:1 =2:2 -3 =3:4 -5 =4:6"},
        {"the other stopping early: the changed picture last", "abcdeX", "a1b2c3def",
         "=0:0 -1 =1:2 -3 =2:4 -5 =3:6 =4:7 !5:8"},
        {"the other stopping early: two changed pictures last", "abcXY", "a1b2cde",
         "=0:0 -1 =1:2 -3 =2:4 !3:5 !4:6"},
        {"the other stopping early right before the last match", "abcdX", "a1b2c3de",
         "=0:0 -1 =1:2 -3 =2:4 -5 =3:6 !4:7"},
        {"the other stopping early: the changed picture in the middle", "abcdXf", "a1b2c3def",
         "=0:0 -1 =1:2 -3 =2:4 -5 =3:6 !4:7 =5:8"},
        {"the captured channel logging three records in a row, the changed one between", "abXde",
         "a1bcd2e3", "=0:0 -1 =1:2 !2:3 =3:4 -5 =4:6"},
        {"the captured channel logging records in a row, two changed pictures among them", "abXYef",
         "a1bcde2f", "=0:0 -1 =1:2 !2:3 !3:4 =4:5 -6 =5:7"},
        {"a still, the captured channel logging two records in a row", "SSXbcd", "S1SSb2c3d4",
         "=0:0 -1 =1:2 !2:3 =3:4 -5 =4:6 -7 =5:8"},
        {"three channels, the third starting late: the changed picture first", "Xbcde",
         "a1b2c3Kd4Le5M", "!0:0 -1 =1:2 -3 =2:4 -5 -6 =3:7 -8 -9 =4:10"},
        {"three channels, the third starting late: two changed pictures first", "XYcde",
         "abc1Kd2Le3M", "!0:0 !1:1 =2:2 -3 -4 =3:5 -6 -7 =4:8"},
        {"three channels, one stopping early: the changed picture last", "abcdX", "a1Kb2Lc3MdNe",
         "=0:0 -1 -2 =1:3 -4 -5 =2:6 -7 -8 =3:9 -10 !4:11"},
        {"three channels, the captured one logging records in a row: two changed between", "abXYe",
         "a1Kbcde2L3", "=0:0 -1 -2 =1:3 !2:4 !3:5 =4:6"},
        {"three channels, the captured one logging records in a row: one changed between", "abXd",
         "a1Kbcd2L", "=0:0 -1 -2 =1:3 !2:4 =3:5"},
    };
    for (uint64_t budget : {kAlignCellBudget, uint64_t{16}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", budget " + std::to_string(budget));
            Alignment alignment;
            EXPECT_EQ(Steps(c.capture, c.log, alignment, budget), c.steps);
            EXPECT_TRUE(alignment.found);
            EXPECT_FALSE(alignment.ambiguous);
        }
    }
    // Where the log holds no frame for them, changed pictures after the
    // last match are still after the log (a log cut short), and where the
    // stride fits they keep it.
    Alignment alignment;
    EXPECT_EQ(Steps("abcXY", "a1b2c3", alignment), "=0:0 -1 =1:2 -3 =2:4 +3> +4>");
    EXPECT_EQ(Steps("abcXY", "a1b2c3d4e5", alignment), "=0:0 -1 =1:2 -3 =2:4 -5 !3:6 -7 !4:8");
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

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
