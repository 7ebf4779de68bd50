// kalvor-dump check on real sessions of kalvor-codec-sim: a clip that opens
// on a still (a black intro), captures cut at several depths of it, broken
// starts, every other frame broken, two channels in one CRC log, and two
// runs appended to one dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Vendor::Kalvor::Testing::CommandResult;
using Vendor::Kalvor::Testing::ReadFile;
using Vendor::Kalvor::Testing::RunCommand;
using Vendor::Kalvor::Testing::WriteFile;

constexpr size_t kFrame = 96 * 64 * 3 / 2;
const char kDecoded[] = "mntn_usr_video_001_[96x64]_8bit_DECODER_OUTPUT_chan_0.yuv";

class CheckSessionTest : public Testing::ToolTest {
protected:
    CheckSessionTest() : ToolTest("check-session-") {}
    void SetUp() override {
        if (!RequireFfmpeg()) {
            return;
        }
        ToolTest::SetUp();
    }
    CommandResult Sim(const std::string& args) const {
        return ToolTest::Sim("--fps 0 --quiet " + args);
    }
    CommandResult Check(const std::string& file) const {
        return DumpTool("check '" + file + "' --log '" + Dump("video_decode_image.crc") + "'");
    }
    // `filter`'s pictures as an H.264 clip.
    std::string MakeClip(const std::string& filter) {
        const std::string path = root_ + "/clip.mp4";
        CommandResult made =
            RunCommand("ffmpeg -v error -y -filter_complex '" + filter +
                       "' -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + path + "'");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }
};

void Expect(const CommandResult& result, int status, const std::vector<std::string>& lines,
            const std::string& what) {
    EXPECT_EQ(result.status, status) << what << "\n" << result.output;
    for (const std::string& line : lines) {
        EXPECT_NE(result.output.find(line), std::string::npos) << what << ": " << line << "\n"
                                                               << result.output;
    }
}

// 100 black pictures, then 40 of motion: the switch flipped at several
// depths of the intro is a capture cut there, every frame at its own place.
TEST_F(CheckSessionTest, CapturesThatStartInABlackIntro) {
    const std::string clip = MakeClip(
        "color=c=black:s=96x64:r=25:d=4[a];testsrc2=s=96x64:r=25:d=1.6[b];"
        "[a][b]concat=n=2:v=1");
    ASSERT_EQ(Sim("--input '" + clip + "' --set setsave,0,1,1000,1").status, 0);
    const std::string whole = ReadFile(Dump(kDecoded));
    ASSERT_EQ(whole.size(), 140 * kFrame);
    const std::string capture = root_ + "/" + kDecoded;
    struct Case {
        size_t start;        // the first captured log frame
        size_t frames;       // how many
        std::string change;  // "" whole, "start" the first 64 broken, "odd" every other broken,
                             // "one" the fifth changed
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {0, 140, "", 0, {"frame 0: log frame 0: match\n", "140 captured frames: 140 match"}},
        {20, 120, "", 0, {"frame 0: log frame 20: match\n", "120 captured frames: 120 match"}},
        {64, 76, "", 0, {"frame 0: log frame 64: match\n", "76 captured frames: 76 match"}},
        {99, 41, "", 0, {"frame 0: log frame 99: match\n", "frame 1: log frame 100: match\n"}},
        {30,
         100,
         "start",
         1,
         {"frame 0: log frame 30: mismatch", "frame 63: log frame 93: mismatch",
          "frame 64: log frame 94: match\n",
          "100 captured frames: 36 match, 64 mismatch, 0 not in the log; 0 log frames between",
          "first mismatch at log frame 30\n"}},
        {60,
         80,
         "odd",
         1,
         {"frame 0: log frame 60: match\n", "frame 1: log frame 61: mismatch",
          "frame 79: log frame 139: mismatch",
          "80 captured frames: 40 match, 40 mismatch, 0 not in the log; 0 log frames between"}},
        {10,
         130,
         "one",
         1,
         {"frame 4: log frame 14: mismatch", "frame 5: log frame 15: match\n",
          "130 captured frames: 129 match, 1 mismatch, 0 not in the log; 0 log frames between"}},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.start) + " " + c.change;
        std::string bytes = whole.substr(c.start * kFrame, c.frames * kFrame);
        for (size_t f = 0; f < c.frames; ++f) {
            if ((c.change == "start" && f < 64) || (c.change == "odd" && f % 2 == 1) ||
                (c.change == "one" && f == 4)) {
                bytes[f * kFrame + 100] ^= 0x20;
            }
        }
        WriteFile(capture, bytes);
        Expect(Check(capture), c.status, c.lines, what);
    }
}

// Two channels decode at once: the process's one CRC log interleaves them,
// and each channel's capture is an ordered part of it.
TEST_F(CheckSessionTest, EachOfTwoChannelsInTheSharedLog) {
    const std::string clip = MakeClip("testsrc2=s=96x64:r=25:d=1.2");
    ASSERT_EQ(Sim("--input '" + clip + "' --channels 2 --set setsave,0,1,1000,1").status, 0);
    for (const char* channel : {"0", "1"}) {
        const std::string file = Dump(
            std::string("mntn_usr_video_001_[96x64]_8bit_DECODER_OUTPUT_chan_") + channel + ".yuv");
        Expect(Check(file), 0, {"30 captured frames: 30 match, 0 mismatch, 0 not in the log"},
               channel);
    }
}

// The same session twice: the whole-video dump appends, the CRC log starts
// anew, so the first run's frames cannot be checked against it.
TEST_F(CheckSessionTest, TwoRunsAppendedToOneDump) {
    const std::string clip = MakeClip("testsrc2=s=96x64:r=25:d=0.8");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(Sim("--input '" + clip + "' --set setsave,0,1,1000,1").status, 0);
    }
    Expect(Check(Dump(kDecoded)), 1,
           {"frame 0: not in the log: captured before the log's first frame (log frame 0): a "
            "frame of an earlier run, the log starts anew with each process\n",
            "frame 20: log frame 0: match\n",
            "40 captured frames: 20 match, 0 mismatch, 20 not in the log;",
            "20 captured frames cannot be verified against this log\n"},
           "two runs");
}

// y4m of a decoded capture is the file ffmpeg writes of the same decode,
// header and all, given the clip's rate.
TEST_F(CheckSessionTest, Y4mOfADecodeIsFfmpegsOwn) {
    const std::string clip = MakeClip("testsrc2=s=96x64:r=25:d=0.4");
    ASSERT_EQ(Sim("--input '" + clip + "' --set setsave,0,1,1000,1").status, 0);
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -i '" + clip + "' -f yuv4mpegpipe '" + root_ +
                         "/ffmpeg.y4m'")
                  .status,
              0);
    CommandResult ours = RunCommand(std::string(KALVOR_DUMP_TOOL) + " y4m '" + Dump(kDecoded) +
                                    "' --fps 25 -o '" + root_ + "/ours.y4m'");
    ASSERT_EQ(ours.status, 0) << ours.output;
    const std::string expected = ReadFile(root_ + "/ffmpeg.y4m");
    const std::string got = ReadFile(root_ + "/ours.y4m");
    EXPECT_EQ(got.substr(0, got.find('\n')), expected.substr(0, expected.find('\n')));
    EXPECT_TRUE(got == expected) << "the same pictures";
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
