// Per-image captures placed in the CRC log by each image's own pair: the
// images of several channels in any order, repeats, changed pictures at the
// nearest free frame, and a black intro of thousands of images against a
// long log of one pair.
#include "dump/checks/ImagePlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// A letter is a CRC pair; X (in a capture) one the log does not hold.
std::vector<FrameCrc> Capture(const std::string& letters) {
    std::vector<FrameCrc> crcs;
    for (const char c : letters) {
        crcs.push_back({static_cast<uint32_t>(c), static_cast<uint32_t>(c) * 7});
    }
    return crcs;
}

std::vector<LogFrame> Log(const std::string& letters) {
    std::vector<LogFrame> frames;
    for (const FrameCrc& crc : Capture(letters)) {
        frames.push_back({frames.size(), crc});
    }
    return frames;
}

// "c=l" a match of capture frame c at log frame l, "c~l" a changed picture
// there, "c!" one with no place (before, after, room, elsewhere), "+l" a
// log frame between that no image took.
std::string Steps(const Alignment& alignment) {
    static const char* const kReasons[] = {"", "before", "after", "room", "elsewhere"};
    std::string out;
    for (const CheckStep& step : alignment.steps) {
        out += out.empty() ? "" : " ";
        switch (step.kind) {
            case CheckStep::kMatch:
                out += std::to_string(step.capture) + "=" + std::to_string(step.log);
                break;
            case CheckStep::kMismatch:
                out += std::to_string(step.capture) + "~" + std::to_string(step.log);
                break;
            case CheckStep::kNotInLog:
                out += std::to_string(step.capture) + "!" + kReasons[step.reason];
                break;
            case CheckStep::kBetween:
                out += "+" + std::to_string(step.log);
                break;
        }
    }
    return out;
}

TEST(ImagePlacementTest, EachImageWhereItsPairIs) {
    const struct {
        const char* what;
        const char* log;
        const char* capture;
        const char* steps;
        uint64_t ambiguousFrames;
    } cases[] = {
        {"in order", "ABC", "ABC", "0=0 1=1 2=2", 0},
        {"two channels interleaved otherwise", "ABCD", "BADC", "0=1 1=0 2=3 3=2", 0},
        {"one pair three times", "AAA", "AAA", "0=0 1=1 2=2", 3},
        {"a repeat beyond the log's", "AAB", "AAAB", "0=0 1=1 2!elsewhere 3=2", 2},
        {"a choice after the one before", "ABA", "BA", "0=1 1=2", 1},
        {"a choice back when none is after", "ABA", "AB", "0=0 1=1", 1},
        {"the single pair first", "ABA", "AAB", "0=0 1=2 2=1", 2},
        {"a changed picture in its gap", "ABC", "AXC", "0=0 1~1 2=2", 0},
        {"a tie goes to the later frame", "ABMCD", "MX", "0=2 1~3", 0},
        {"before the log", "AB", "XAB", "0!before 1=0 2=1", 0},
        {"after the log", "AB", "ABX", "0=0 1=1 2!after", 0},
        {"no room between neighbours", "AB", "AXB", "0=0 1!room 2=1", 0},
        {"log frames no image took", "ABCDE", "AE", "0=0 1=4 +1 +2 +3", 0},
        {"nothing in the log", "AB", "XY", "", 0},
    };
    for (const auto& c : cases) {
        const Alignment alignment = PlaceImages(Capture(c.capture), Log(c.log));
        EXPECT_EQ(Steps(alignment), c.steps) << c.what;
        EXPECT_EQ(alignment.ambiguousFrames, c.ambiguousFrames) << c.what;
        EXPECT_EQ(alignment.ambiguous, c.ambiguousFrames != 0) << c.what;
    }
}

// 6000 black images against a million black log frames: each takes the next
// free one, and the placement costs about the images and the log frames
// (each image looking through the million took seconds).
TEST(ImagePlacementTest, ABlackIntroAgainstALongLogOfOnePair) {
    const std::vector<LogFrame> log = Log(std::string(1000000, 'K') + "AB");
    const std::vector<FrameCrc> capture = Capture(std::string(6000, 'K') + "XB");
    const Alignment alignment = PlaceImages(capture, log);
    ASSERT_TRUE(alignment.found);
    EXPECT_EQ(alignment.ambiguousFrames, 6000u);
    // The images, and the log frames between the first match and the last
    // that none took.
    ASSERT_EQ(alignment.steps.size(), 6002u + (1000002u - 6002u));
    for (uint64_t i = 0; i < 6000; ++i) {
        ASSERT_EQ(alignment.steps[i].kind, CheckStep::kMatch) << i;
        ASSERT_EQ(alignment.steps[i].log, i);
    }
    EXPECT_EQ(alignment.steps[6000].kind, CheckStep::kMismatch);
    EXPECT_EQ(alignment.steps[6000].log, 6000u) << "the changed image next to the one before";
    EXPECT_EQ(alignment.steps[6001].log, 1000001u);
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
