// A real clip decoded twice by kalvor-codec-sim, once in packed buffers and
// once in a hardware decoder's padded ones: every picture command reads the
// two captures to the same pictures, CRCs, verdicts and PSNR.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace {

using Testing::CommandResult;
using Testing::FreshScratchPath;
using Testing::ReadFile;
using Testing::RunCommand;

class PaddedClipTest : public Testing::ToolTest {
protected:
    PaddedClipTest() : ToolTest("padded-clip-", false) {}
    void SetUp() override {
        if (!RequireFfmpeg()) {
            return;
        }
        ToolTest::SetUp();
    }
    // A session of its own below root_/NAME, its dumps in NAME/dump.
    CommandResult Run(const std::string& session, const std::string& program,
                      const std::string& args) {
        const std::string dir = root_ + "/" + session;
        std::filesystem::create_directories(dir + "/dump");
        return RunCommand(Testing::QuietSessionEnvironment(dir) + program + " " + args);
    }
};

TEST_F(PaddedClipTest, PaddedAndPackedCapturesReadAlike) {
    struct Case {
        const char* label;
        const char* encoding;
        const char* size;
        const char* name;  // of the decoder-output capture
    } cases[] = {
        {"8-bit H.264", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", "96x64",
         "mntn_usr_video_001_[96x64]_8bit_DECODER_OUTPUT_chan_0.yuv"},
        {"10-bit H.265",
         "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params log-level=error",
         "96x64", "mntn_usr_video_001_[96x64]_10bit_DECODER_OUTPUT_chan_0.yuv"},
        {"odd size, 4:4:4", "-c:v libx264 -preset ultrafast -pix_fmt yuv444p", "321x241",
         "mntn_usr_video_001_[321x241]_8bit_DECODER_OUTPUT_chan_0.yuv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string clip = root_ + "/clip.mp4";
        CommandResult made =
            RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::string(c.size) +
                       ":rate=25 -frames:v 8 " + c.encoding + " '" + clip + "'");
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string sim = std::string(KALVOR_CODEC_SIM) + " --fps 0 --quiet --input '" +
                                clip + "' --set setsave,1,2,8,1";
        ASSERT_EQ(Run("packed", sim, "").status, 0);
        CommandResult padded = Run("padded", sim, "--stride-align 256 --plane-height-align 128");
        ASSERT_EQ(padded.status, 0) << padded.output;
        const std::string packedDir = root_ + "/packed/dump";
        const std::string paddedDir = root_ + "/padded/dump";
        const std::string packedFile = "'" + packedDir + "/" + c.name + "'";
        const std::string paddedFile = "'" + paddedDir + "/" + c.name + "'";
        ASSERT_NE(std::filesystem::file_size(packedDir + "/" + c.name),
                  std::filesystem::file_size(paddedDir + "/" + c.name))
            << "the padded capture holds the padding";

        auto tool = [&](const std::string& session, const std::string& args) {
            return Run(session, KALVOR_DUMP_TOOL, args);
        };
        // Each capture says once how it reads it, where another buffer fits
        // its size too (8 packed 96x64 frames are 6 of stride 128): the rest
        // of what the commands print is the same for both.
        auto body = [](const std::string& output) {
            const size_t said = output.rfind("kalvor-dump: ", 0) == 0 ? output.find('\n') + 1 : 0;
            return output.substr(said);
        };
        CommandResult crcPacked = tool("packed", "crc " + packedFile);
        CommandResult crcPadded = tool("padded", "crc " + paddedFile);
        ASSERT_EQ(crcPacked.status, 0) << crcPacked.output;
        ASSERT_EQ(crcPadded.status, 0) << crcPadded.output;
        EXPECT_NE(crcPadded.output.find("read as a padded buffer"), std::string::npos)
            << crcPadded.output;
        EXPECT_EQ(crcPacked.output.find("padded buffer"), std::string::npos) << crcPacked.output;
        EXPECT_EQ(body(crcPadded.output), body(crcPacked.output));

        const struct {
            const char* command;
            const char* output;  // the file it writes, compared byte for byte
        } writers[] = {{"y4m", "out.y4m"}, {"png --frame 5", "out.png"}};
        for (const auto& w : writers) {
            ASSERT_EQ(tool("packed", std::string(w.command) + " " + packedFile + " -o '" + root_ +
                                         "/packed/" + w.output + "'")
                          .status,
                      0);
            ASSERT_EQ(tool("padded", std::string(w.command) + " " + paddedFile + " -o '" + root_ +
                                         "/padded/" + w.output + "'")
                          .status,
                      0);
            EXPECT_TRUE(ReadFile(root_ + "/packed/" + w.output) ==
                        ReadFile(root_ + "/padded/" + w.output))
                << w.command;
        }

        // check: the same verdicts, every frame a match against each run's log.
        CommandResult checkPacked = tool("packed", "check " + packedFile);
        CommandResult checkPadded = tool("padded", "check " + paddedFile);
        EXPECT_EQ(checkPacked.status, 0) << checkPacked.output;
        EXPECT_EQ(checkPadded.status, 0) << checkPadded.output;
        EXPECT_EQ(body(checkPadded.output), body(checkPacked.output));

        // compare: the padded capture against the packed one, and against
        // the packed one's YUV4MPEG2 file; the same PSNR as packed against it.
        const std::string y4m = "'" + root_ + "/packed/out.y4m'";
        CommandResult same = tool("padded", "compare " + paddedFile + " " + packedFile);
        EXPECT_EQ(same.status, 0) << same.output;
        EXPECT_NE(same.output.find("8 identical"), std::string::npos) << same.output;
        CommandResult againstPacked = tool("packed", "compare " + packedFile + " " + y4m);
        CommandResult againstPadded = tool("padded", "compare " + paddedFile + " " + y4m);
        EXPECT_EQ(againstPacked.status, 0) << againstPacked.output;
        EXPECT_EQ(body(againstPadded.output), body(againstPacked.output));

        // report: the verdicts of the two pages agree.
        ASSERT_EQ(
            tool("packed", "report '" + packedDir + "' -o '" + root_ + "/packed.html'").status, 0);
        ASSERT_EQ(
            tool("padded", "report '" + paddedDir + "' -o '" + root_ + "/padded.html'").status, 0);
        const std::string verdict = "8 captured frames: 8 match, 0 mismatch, 0 not in the log";
        EXPECT_NE(ReadFile(root_ + "/packed.html").find(verdict), std::string::npos);
        EXPECT_NE(ReadFile(root_ + "/padded.html").find(verdict), std::string::npos);
        EXPECT_NE(ReadFile(root_ + "/padded.html").find(", in buffers of stride "),
                  std::string::npos)
            << "the page says how it read the capture";
        std::filesystem::remove_all(root_ + "/packed");
        std::filesystem::remove_all(root_ + "/padded");
    }
}

}  // namespace
}  // namespace Kalvor
}  // namespace Vendor
