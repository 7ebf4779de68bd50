// kalvor-codec-sim end to end: the files it leaves, checked against the
// input pictures and against CRCs computed here with zlib.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using Vendor::Kalvor::Testing::CommandResult;
using Vendor::Kalvor::Testing::ReadFile;
using Vendor::Kalvor::Testing::RunCommand;
using Vendor::Kalvor::Testing::WriteFile;

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

uint32_t Crc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

class CodecSimTest : public Testing::ToolTest {
protected:
    CodecSimTest() : ToolTest("sim-") {}
    void SetUp() override {
        ToolTest::SetUp();
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all);
    }
    // The library's log lines kept, in root/log: some tests read them.
    std::string Env() const override {
        return "KALVOR_DUMP_DIR='" + root_ + "/dump' KALVOR_PARAM_DIR='" + root_ +
               "/param' KALVOR_LOG_FILE='" + root_ + "/log' ";
    }
    // `frames` random pictures of the given geometry, one string each.
    std::vector<std::string> WriteInput(const std::string& name, size_t frameBytes, int frames) {
        std::mt19937 random(42);
        std::vector<std::string> pictures;
        std::ofstream out(root_ + "/" + name, std::ios::binary);
        for (int f = 0; f < frames; ++f) {
            std::string picture(frameBytes, '\0');
            for (char& byte : picture) {
                byte = static_cast<char>(random() & 0xff);
            }
            out << picture;
            pictures.push_back(picture);
        }
        return pictures;
    }
    std::string DumpBytes(const std::string& name) const { return ReadFile(Dump(name)); }
    // The dump directory emptied, for a run whose logs must be its own.
    void ClearDumps() const {
        std::filesystem::remove_all(root_ + "/dump");
        std::filesystem::create_directories(root_ + "/dump");
    }
};

// The summary's line for `file`, from its FRAMES column on.
std::string SummaryFrames(const std::string& output, const std::string& file) {
    const size_t at = output.find(file + " ");
    if (at == std::string::npos) {
        return "(no line)";
    }
    std::istringstream line(output.substr(at, output.find('\n', at) - at));
    std::string name;
    std::string bytes;
    std::string rest;
    line >> name >> bytes >> std::ws;
    std::getline(line, rest);
    return rest;
}

// Counts Annex B start codes, one per packet.
size_t StartCodes(const std::string& stream) {
    size_t count = 0;
    for (size_t i = 0; i + 4 <= stream.size(); ++i) {
        count += stream.compare(i, 4, std::string("\0\0\0\1", 4)) == 0 ? 1 : 0;
    }
    return count;
}

TEST_F(CodecSimTest, WholeFileModeDumpsTheDecodersInputAndOutput) {
    constexpr size_t kLuma = 64 * 32;
    constexpr size_t kFrame = kLuma * 3 / 2;
    auto pictures = WriteInput("in.nv12", kFrame, 6);
    CommandResult result = Sim("--input " + root_ + "/in.nv12 --size 64x32 --set setsave,0,1,4,1");
    ASSERT_EQ(result.status, 0) << result.output;

    const std::string output = "mntn_usr_video_001_[64x32]_8bit_DECODER_OUTPUT_chan_0.yuv";
    const std::string input = "mntn_usr_video_000_DECODER_INPUT_chan_0.bin";
    EXPECT_EQ(Names(root_ + "/dump"),
              (std::vector<std::string>{input, output, "video_decode_image.crc",
                                        "video_hdr_dyn_data.txt", "video_roi_data.txt"}));
    EXPECT_TRUE(DumpBytes(output) == pictures[0] + pictures[1] + pictures[2] + pictures[3])
        << "the first four pictures, byte for byte";
    EXPECT_EQ(StartCodes(DumpBytes(input)), 4u);

    std::ostringstream crcs;
    for (int f = 0; f < 6; ++f) {
        char lines[128];
        std::snprintf(lines, sizeof(lines), "frame[%d]-Luma: %08x\nframe[%d]-Chroma: %08x\n", f,
                      Crc(pictures[f].substr(0, kLuma)), f, Crc(pictures[f].substr(kLuma)));
        crcs << lines;
    }
    EXPECT_EQ(DumpBytes("video_decode_image.crc"), crcs.str());
    std::string hdr = DumpBytes("video_hdr_dyn_data.txt");
    EXPECT_EQ(std::count(hdr.begin(), hdr.end(), '\n'), 6);
    std::string roi = DumpBytes("video_roi_data.txt");
    EXPECT_EQ(std::count(roi.begin(), roi.end(), '\n'), 6);
    EXPECT_NE(result.output.find(output), std::string::npos) << "the summary names the file";
    EXPECT_EQ(SummaryFrames(result.output, input), "4") << "four packets, an access unit each";
    EXPECT_EQ(SummaryFrames(result.output, output), "4");
}

TEST_F(CodecSimTest, TenBitPicturesGoToOneImageFileEach) {
    constexpr size_t kFrame = 32 * 16 * 2 * 3 / 2;
    auto pictures = WriteInput("in.p010", kFrame, 5);
    CommandResult result = Sim("--input " + root_ + "/in.p010 --size 32x16 --bit-depth 10 " +
                               "--modules 5,6,7 --channel 3 --set setsave,7,3,0");
    ASSERT_EQ(result.status, 0) << result.output;
    for (int i = 0; i < 3; ++i) {
        char name[96];
        std::snprintf(name, sizeof(name), "mntn_usr_007_img_[32x16]_%04d_ENCODER_INPUT.yuv", i + 1);
        EXPECT_TRUE(DumpBytes(name) == pictures[i]) << name;
    }
    EXPECT_EQ(Names(root_ + "/dump").size(), 6u) << "three images and the side-data logs";
}

TEST_F(CodecSimTest, PatternDumpsWholePicturesAtEightAndTenBits) {
    for (const char* depth : {"8", "10"}) {
        std::filesystem::remove_all(root_ + "/dump");
        std::filesystem::create_directories(root_ + "/dump");
        CommandResult result =
            Sim(std::string("--size 48x24 --frames 3 --set setsave,1,2,1 --bit-depth ") + depth);
        ASSERT_EQ(result.status, 0) << result.output;
        std::string name =
            std::string("mntn_usr_video_001_[48x24]_") + depth + "bit_DECODER_OUTPUT_chan_0.yuv";
        EXPECT_EQ(DumpBytes(name).size(), 2u * 48 * 24 * 3 / 2 * (depth[0] == '1' ? 2 : 1)) << name;
    }
}

TEST_F(CodecSimTest, SwitchFlippedMidRunDumpsTheFramesAfterTheFlip) {
    constexpr size_t kFrame = 16 * 16 * 3 / 2;
    auto pictures = WriteInput("in.nv12", kFrame, 40);
    // Flipped once the run has played its first frames (its CRC log shows
    // them), however long a loaded machine takes to start it.
    std::string flip = "(i=0; while [ ! -s '" + root_ +
                       "/dump/video_decode_image.crc' ] && [ $i -lt 500 ]; do sleep 0.02; "
                       "i=$((i+1)); done; sleep 0.2; " +
                       Env() + KALVOR_PARAM_TOOL +
                       " set vendor.video.mntn setsave,1,5,1 >/dev/null) &";
    ASSERT_EQ(std::system(flip.c_str()), 0);
    CommandResult result = Sim("--input " + root_ + "/in.nv12 --size 16x16 --fps 40 --quiet");
    ASSERT_EQ(result.status, 0) << result.output;
    std::string dumped = DumpBytes("mntn_usr_video_001_[16x16]_8bit_DECODER_OUTPUT_chan_0.yuv");
    ASSERT_EQ(dumped.size(), 5 * kFrame) << "five frames after the flip";
    size_t first = 0;
    while (first < pictures.size() && dumped.compare(0, kFrame, pictures[first]) != 0) {
        ++first;
    }
    ASSERT_LT(first + 5, pictures.size()) << "the dump starts at a frame of the input";
    EXPECT_GT(first, 0u) << "nothing was dumped before the switch was set";
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(dumped.compare(i * kFrame, kFrame, pictures[first + i]), 0) << i;
    }
}

TEST_F(CodecSimTest, BadOptionsExitWithTwo) {
    WriteInput("odd.nv12", 1000, 1);
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"--size 63x32", "--size 63x32: width and height must be even and above 0"},
        {"--size 0x32", "bad value for --size: '0x32' (WxH, each side 1 to 65536)"},
        {"--size big", "bad value for --size: 'big' (WxH, each side 1 to 65536)"},
        {"--frobnicate", "unknown option '--frobnicate'"},
        {"--frames", "--frames needs a value"},
        {"--frames 0", "bad value for --frames: '0' (a number from 1 to 9223372036854775807)"},
        {"--bit-depth 12", "bad value for --bit-depth: '12' (8 or 10)"},
        {"--modules 1,2",
         "bad value for --modules: '1,2' (three module numbers I,O,E, each at most 11)"},
        {"--input " + root_ + "/odd.nv12 --size 16x16",
         root_ + "/odd.nv12: 1000 bytes is not a whole number of 16x16 NV12 frames of 384 bytes"},
    };
    for (const Case& c : cases) {
        CommandResult result = Sim(c.args);
        EXPECT_EQ(result.status, 2) << c.args;
        EXPECT_EQ(result.output.substr(0, result.output.find('\n')),
                  "kalvor-codec-sim: " + c.message)
            << c.args;
    }
    // Without --size a file is taken for a video file: raw frames are not
    // one, and the message says what they need.
    CommandResult raw = Sim("--input " + root_ + "/odd.nv12");
    EXPECT_EQ(raw.status, 1);
    EXPECT_NE(raw.output.find("--size"), std::string::npos) << raw.output;
    CommandResult missing = Sim("--input " + root_ + "/missing --size 16x16");
    EXPECT_EQ(missing.status, 1);
    // Raw frames under a name with control bytes: named escaped, in the
    // header line as in an error.
    const std::string odd = root_ + "/odd\x1b[2J.nv12";
    WriteInput("odd\x1b[2J.nv12", 16 * 16 * 3 / 2, 1);
    for (const char* size : {"16x16", "16x10"}) {
        CommandResult named = Sim("--input '" + odd + "' --size " + size);
        EXPECT_NE(named.output.find(root_ + "/odd\\x1b[2J.nv12"), std::string::npos)
            << named.output;
        EXPECT_EQ(named.output.find('\x1b'), std::string::npos) << named.output;
    }
    EXPECT_EQ(Sim("--help").status, 0);
}

// A picture dump whose name has no picture size ([16x0], as the library
// names the frames of a codec that passes height 0) written during a run is
// listed without a frame count.
TEST_F(CodecSimTest, SummaryListsAPictureDumpWithoutSize) {
    const std::string odd = "mntn_usr_003_img_[16x0]_0001_DECODER_OUTPUT.yuv";
    // Written once the run has played its first frame (its CRC log shows
    // it), so that the file is new to the run on a machine of any speed.
    std::string write = "(i=0; while [ ! -s '" + root_ +
                        "/dump/video_decode_image.crc' ] && [ $i -lt 500 ]; do sleep 0.02; "
                        "i=$((i+1)); done; printf 'abc' > '" +
                        root_ + "/dump/" + odd + "') &";
    ASSERT_EQ(std::system(write.c_str()), 0);
    CommandResult result = Sim("--size 16x16 --frames 10 --fps 5");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(odd + "            3        -"), std::string::npos)
        << result.output;
}

// The command line takes what users of command-line tools expect, and
// refuses, as bad usage, what it would otherwise have to guess at.
TEST_F(CodecSimTest, CommandLineFormsAndStrictNumbers) {
    const std::string run = "--size 16x16 --quiet ";
    struct Case {
        std::string args;
        int status;
        std::string message;  // the first line, after the program's name
    } cases[] = {
        {run + "--frames=2", 0, ""},
        {run + "--frames 2 --channel=-3", 0, ""},
        {run + "--frames ' 2'", 2,
         "bad value for --frames: ' 2' (a number from 1 to "
         "9223372036854775807)"},
        {run + "--frames 2x", 2,
         "bad value for --frames: '2x' (a number from 1 to "
         "9223372036854775807)"},
        {run + "--frames +2", 2,
         "bad value for --frames: '+2' (a number from 1 to "
         "9223372036854775807)"},
        {run + "--channel 2147483648", 2,
         "bad value for --channel: '2147483648' (a number from "
         "-2147483648 to 2147483647)"},
        {run + "--fps inf", 2, "bad value for --fps: 'inf' (a number from 0 to 1000)"},
        {run + "--fps 1e-300", 2,
         "bad value for --fps: '1e-300' (0, or a number from 0.001 to 1000)"},
        {run + "--fps 0.0009", 2,
         "bad value for --fps: '0.0009' (0, or a number from 0.001 to 1000)"},
        {run + "--modules ' 0,1,2'", 2,
         "bad value for --modules: ' 0,1,2' (three module numbers I,O,E, each at most 11)"},
        {run + "--frobnicate=1", 2, "unknown option '--frobnicate'"},
        {run + "--quiet=yes", 2, "--quiet takes no value"},
        {run + "extra", 2, "unexpected argument 'extra'"},
        {run + "--frames 2 -- --quiet", 2, "unexpected argument '--quiet'"},
        {run + "--frames 1 --set " + std::string(96, 'x'), 2, "--set: value longer than 95 bytes"},
        {"--size 16x16 --frames 1 --channels 2", 2,
         "--channels, --output and --roi need a video file as --input"},
        {"--size 16x16 --frames 1 --channel 2147483647 --channels 2", 2,
         "--channel 2147483647 --channels 2: the channels would pass the largest channel "
         "number, 2147483647"},
    };
    for (const Case& c : cases) {
        CommandResult result = Sim(c.args);
        EXPECT_EQ(result.status, c.status) << c.args << "\n" << result.output;
        if (!c.message.empty()) {
            EXPECT_EQ(result.output.substr(0, result.output.find('\n')),
                      "kalvor-codec-sim: " + c.message)
                << c.args;
        }
    }
}

// When the switch armed a dump point and every write failed (a read-only
// dump directory: a read-only tmpfs in a mount namespace of its own for
// root, whom permissions do not stop), the summary says so, not that the
// switch armed nothing.
TEST_F(CodecSimTest, SummarySaysWhenEveryWriteFailed) {
    const std::string dir = root_ + "/dump";
    std::string prefix;
    if (geteuid() == 0) {
        if (RunCommand("unshare -m true").status != 0) {
            GTEST_SKIP() << "root, without a mount namespace to make a read-only directory in";
        }
        prefix = "unshare -m sh -c \"mount -t tmpfs -o ro tmpfs '" + dir + "' && exec env ";
    } else {
        std::filesystem::permissions(
            dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    struct Case {
        std::string set;
        std::string summary;
    } cases[] = {
        {"setsave,0,1,5,1",
         "nothing dumped: vendor.video.mntn armed a dump point of this run, and every write to " +
             dir + " failed"},
        {"setsave,7,5,1", "nothing dumped (vendor.video.mntn arms no module of this channel)"},
    };
    for (const Case& c : cases) {
        const std::string command =
            Env() + KALVOR_CODEC_SIM + " --size 16x16 --frames 3 --set " + c.set;
        CommandResult result = RunCommand(prefix.empty() ? command : prefix + command + "\"");
        EXPECT_EQ(result.status, 0) << c.set << "\n" << result.output;
        EXPECT_NE(result.output.find(c.summary), std::string::npos) << c.set << "\n"
                                                                    << result.output;
    }
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
}

// A second run into the same directory: the summary counts what this run
// wrote, and says what a file that held the first run's frames holds in all.
TEST_F(CodecSimTest, SummaryCountsThisRunAndSaysWhatEarlierRunsLeft) {
    ASSERT_EQ(Sim("--size 16x16 --frames 5 --set setsave,0,1,30,1").status, 0);
    CommandResult second = Sim("--size 16x16 --frames 3");
    ASSERT_EQ(second.status, 0) << second.output;
    struct Case {
        std::string file;
        std::string row;  // from the FRAMES column on
    } cases[] = {
        {"mntn_usr_video_001_[16x16]_8bit_DECODER_OUTPUT_chan_0.yuv",
         "3   (8 in the file, " + std::to_string(8 * 384) + " bytes, with earlier runs')"},
        {"mntn_usr_video_000_DECODER_INPUT_chan_0.bin", "3   (8 in the file, "},
        {"video_roi_data.txt", "3   (8 in the file, "},
        // The library starts the CRC log anew in each process.
        {"video_decode_image.crc", "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SummaryFrames(second.output, c.file).substr(0, c.row.size()), c.row)
            << c.file << "\n"
            << second.output;
    }
    EXPECT_NE(second.output.find("DECODER_OUTPUT_chan_0.yuv " + std::string(12 - 4, ' ') +
                                 std::to_string(3 * 384) + " "),
              std::string::npos)
        << "this run's bytes\n"
        << second.output;
    // What the switch holds stays, and the summary says so.
    EXPECT_NE(second.output.find("vendor.video.mntn holds \"setsave,0,1,30,1\" and keeps it after "
                                 "this run, so the next run dumps again; to switch dumping off: "
                                 "KALVOR_PARAM_DIR='" +
                                 root_ + "/param' kalvor-param set vendor.video.mntn setsave,off"),
              std::string::npos)
        << second.output;
}

// --set gives kalvor-param's advice; --set-for-run puts the earlier value
// back (or unsets the switch again) however the run ends: at its end, on an
// error (its raw input emptied under it), on SIGINT or SIGTERM. A value
// someone else set during the run is left as it is.
TEST_F(CodecSimTest, SetForRunPutsTheEarlierValueBackHoweverTheRunEnds) {
    const std::string param = "KALVOR_PARAM_DIR='" + root_ + "/param' " + KALVOR_PARAM_TOOL;
    const std::string input = root_ + "/in.nv12";
    // Once the run has set the switch (at most 60 s).
    const std::string armed = "i=0; until [ \"$(" + param +
                              " get vendor.video.mntn 2>/dev/null)\" = setsave,0,1,30,1 ] || "
                              "[ $i -ge 6000 ]; do sleep 0.01; i=$((i+1)); done; ";
    struct Case {
        const char* earlier;  // nullptr: unset
        std::string during;   // shell commands while it runs, $pid the simulator
        int status;           // the shell's $? for the simulator
        const char* after;    // what the switch holds after, "<unset>" for unset
        const char* says;     // a part of what it says about the switch
    } cases[] = {
        {"earlier", "", 0, "earlier",
         "vendor.video.mntn put back to \"earlier\", as before the run (--set-for-run)"},
        {nullptr, "", 0, "<unset>",
         "vendor.video.mntn unset again, as before the run (--set-for-run)"},
        {"earlier", armed + ": >'" + input + "'", 1, "earlier",
         "kalvor-codec-sim: vendor.video.mntn put back to \"earlier\""},
        {"earlier", armed + "kill -INT $pid", 130, "earlier",
         "kalvor-codec-sim: Interrupt: vendor.video.mntn put back to \"earlier\""},
        {nullptr, armed + "kill -TERM $pid", 143, "<unset>",
         "kalvor-codec-sim: Terminated: vendor.video.mntn unset again"},
        {"earlier", armed + "kill -QUIT $pid", 131, "earlier",
         "kalvor-codec-sim: Quit: vendor.video.mntn put back to \"earlier\""},
        {"earlier", armed + "kill -HUP $pid", 129, "earlier",
         "kalvor-codec-sim: Hangup: vendor.video.mntn put back to \"earlier\""},
        {"earlier", armed + param + " set vendor.video.mntn theirs >/dev/null 2>&1", 0, "theirs",
         "vendor.video.mntn changed during the run (it now holds \"theirs\"): left as it is"},
    };
    for (const Case& c : cases) {
#ifdef KALVOR_EMULATED
        if (c.during.find("kill -") != std::string::npos) {
            // A user-mode emulator delivers a signal sent to the process to
            // one of its threads on its own terms, which the run's signal
            // thread may then never see.
            std::cout << "[ SKIPPED  ] " << c.during.substr(c.during.find("kill -"))
                      << ": under an emulator\n";
            continue;
        }
#endif
        SCOPED_TRACE(c.during);
        // Two pictures larger than any stdio buffer, so that emptying the
        // file fails the read after the first pass.
        WriteInput("in.nv12", 256 * 256 * 3 / 2, 2);
        RunCommand(param + (c.earlier != nullptr
                                ? std::string(" set vendor.video.mntn ") + c.earlier
                                : std::string(" unset vendor.video.mntn")));
        // A background job of a shell without job control ignores SIGINT
        // and SIGQUIT; env puts them back to their defaults, as a terminal's
        // foreground has them (SIGQUIT's core left out).
        const bool timed = !c.during.empty();
        CommandResult run =
            RunCommand("{ ulimit -c 0; " + Env() + "env --default-signal=INT,QUIT " +
                       KALVOR_CODEC_SIM + " --input '" + input + "' --size 256x256 " +
                       (timed ? "--frames 200 --fps 100" : "--frames 3") +
                       " --set-for-run setsave,0,1,30,1 & pid=$!; " + (timed ? c.during : ":") +
                       "; wait $pid; }");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        CommandResult after = RunCommand(param + " get vendor.video.mntn");
        EXPECT_EQ(after.status == 0 ? after.output : "<unset>",
                  std::string(c.after) + (after.status == 0 ? "\n" : ""));
    }
    // --set: the same advice as kalvor-param, and the value stays.
    CommandResult set = Sim("--size 16x16 --frames 2 --set setsave,0,1,3O,1");
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_NE(set.output.find("kalvor-codec-sim: warning: vendor.video.mntn: the frame count "
                              "\"3O\" is read as 3: codecs ignore \"O\" after the digits"),
              std::string::npos)
        << set.output;
    EXPECT_EQ(RunCommand(param + " get vendor.video.mntn").output, "setsave,0,1,3O,1\n");
    EXPECT_EQ(Sim("--set a --set-for-run b").status, 2);
}

// Two --set-for-run runs on one store: the second is refused before it
// touches the switch and names the process that holds it, so the first
// still puts back the value from before both.
TEST_F(CodecSimTest, ASecondSetForRunIsRefusedWhileTheFirstHoldsTheSwitch) {
    const std::string param = "KALVOR_PARAM_DIR='" + root_ + "/param' " + KALVOR_PARAM_TOOL;
    RunCommand(param + " set vendor.video.mntn earlier");
    const std::string armed = "i=0; until [ \"$(" + param +
                              " get vendor.video.mntn 2>/dev/null)\" = setsave,0,1,30,1 ] || "
                              "[ $i -ge 6000 ]; do sleep 0.01; i=$((i+1)); done; ";
    CommandResult run = RunCommand(
        "{ " + Env() + KALVOR_CODEC_SIM +
        " --size 16x16 --frames 300 --fps 100 --set-for-run setsave,0,1,30,1 >/dev/null 2>&1 & "
        "pid=$!; " +
        armed + Env() + KALVOR_CODEC_SIM +
        " --size 16x16 --frames 2 --set-for-run setsave,1,5,1; echo \"second: $?\"; " + param +
        " get vendor.video.mntn; echo \"holder: $pid\"; wait $pid; echo \"first: $?\"; }");
    EXPECT_NE(run.output.find("second: 1\n"), std::string::npos) << run.output;
    const size_t holder = run.output.find("holder: ");
    ASSERT_NE(holder, std::string::npos) << run.output;
    const std::string pid =
        run.output.substr(holder + 8, run.output.find('\n', holder) - holder - 8);
    const std::string refusal = "kalvor-codec-sim: --set-for-run: " + root_ +
                                "/param/set-for-run.lock: another --set-for-run holds "
                                "vendor.video.mntn until its run ends and puts its earlier value "
                                "back: process " +
                                pid + " (";
    const size_t said = run.output.find(refusal);
    ASSERT_NE(said, std::string::npos) << run.output;
    // The holder's name as the system gives it: under a user-mode emulator
    // (the cross builds' tests), the emulator's.
    const std::string name = run.output.substr(said + refusal.size(), 15);
    EXPECT_TRUE(name == "kalvor-codec-si" || name.rfind("qemu-", 0) == 0) << run.output;
    EXPECT_NE(run.output.find("setsave,0,1,30,1\nholder: "), std::string::npos)
        << "the second run left the switch alone\n"
        << run.output;
    EXPECT_NE(run.output.find("first: 0"), std::string::npos) << run.output;
    EXPECT_EQ(RunCommand(param + " get vendor.video.mntn").output, "earlier\n");
    // Once the first has ended, the next one takes the switch.
    CommandResult next = Sim("--size 16x16 --frames 2 --set-for-run setsave,1,5,1");
    EXPECT_EQ(next.status, 0) << next.output;
}

// Ctrl-C (SIGINT) stops a run at its next picture: it says what it dumped
// until then, then ends by the signal.
TEST_F(CodecSimTest, AnInterruptedRunSaysWhatItDumped) {
#ifdef KALVOR_EMULATED
    GTEST_SKIP() << "a user-mode emulator delivers a signal sent to the process to one of its "
                    "threads on its own terms, which the run's signal thread may never see";
#endif
    const std::string param = "KALVOR_PARAM_DIR='" + root_ + "/param' " + KALVOR_PARAM_TOOL;
    const std::string armed = "i=0; until [ \"$(" + param +
                              " get vendor.video.mntn 2>/dev/null)\" = setsave,0,1,1000,1 ] || "
                              "[ $i -ge 6000 ]; do sleep 0.01; i=$((i+1)); done; sleep 0.2; ";
    CommandResult run = RunCommand("{ " + Env() + "env --default-signal=INT " + KALVOR_CODEC_SIM +
                                   " --size 16x16 --frames 3000 --fps 100 --set setsave,0,1,1000,1 "
                                   "& pid=$!; " +
                                   armed + "kill -INT $pid; wait $pid; }");
    EXPECT_EQ(run.status, 130) << run.output;
    EXPECT_NE(run.output.find("stopped by Interrupt; dumped until then:\nFILE"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("mntn_usr_video_001_[16x16]_8bit_DECODER_OUTPUT_chan_0.yuv"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("kalvor-codec-sim: Interrupt: vendor.video.mntn holds "
                              "\"setsave,0,1,1000,1\" and keeps it after this run"),
              std::string::npos)
        << run.output;
}

// A switch the run sets that arms only modules none of its dump points has
// is said at once, not only by an empty summary at the end.
TEST_F(CodecSimTest, ASwitchThatArmsNoneOfTheRunsModulesIsSaid) {
    struct Case {
        std::string args;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"--set-for-run setsave,5,3,1",
         "kalvor-codec-sim: warning: --set-for-run setsave,5,3,1: module 5 armed (3 frames), no "
         "dump point of this run: this run's dump points are modules 0 (decoder input), 1 "
         "(decoder output) and 2 (encoder input); --modules I,O,E sets them"},
        {"--set setsave,5,6,3,1",
         "--set setsave,5,6,3,1: modules 5,6 armed (3 frames each), no "
         "dump point of this run"},
        {"--set-for-run setsave,5,3,1 --modules 5,6,7", nullptr},
        {"--set-for-run setsave,1,3,1", nullptr},
        {"--set-for-run setsave,off", nullptr},
        {"--set-for-run setsave,5,3,1 --no-dump", nullptr},
    };
    for (const Case& c : cases) {
        CommandResult run = Sim("--size 16x16 --frames 2 " + c.args);
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.output;
        if (c.warning == nullptr) {
            EXPECT_EQ(run.output.find("no dump point of this run:"), std::string::npos)
                << c.args << "\n"
                << run.output;
        } else {
            EXPECT_NE(run.output.find(c.warning), std::string::npos) << c.args << "\n"
                                                                     << run.output;
        }
    }
}

// --no-dump: the same run without a single library call; nothing in the
// dump directory, not even the CRC log.
TEST_F(CodecSimTest, NoDumpMakesNoLibraryCall) {
    CommandResult result = Sim("--size 16x16 --frames 3 --no-dump --set setsave,0,1,5,1");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("nothing dumped (--no-dump: no library call made)"),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/dump"));
}

// The progress line shows on a terminal only (a pseudo-terminal made by
// script(1) here), and never with --quiet.
TEST_F(CodecSimTest, ProgressLineOnATerminalOnly) {
    if (RunCommand("script -qc true /dev/null").status != 0) {
        GTEST_SKIP() << "script (util-linux) is needed for a pseudo-terminal";
    }
    const std::string run =
        std::string(KALVOR_CODEC_SIM) + " --size 16x16 --frames 3 --set setsave,0,1,5,1";
    struct Case {
        std::string command;
        bool line;
    } cases[] = {
        {"script -qc \"" + Env() + run + "\" /dev/null", true},
        {"script -qc \"" + Env() + run + " --quiet\" /dev/null", false},
        {Env() + run, false},
    };
    for (const Case& c : cases) {
        CommandResult result = RunCommand(c.command);
        EXPECT_EQ(result.status, 0) << c.command << "\n" << result.output;
        const bool line = result.output.find("\r\033[Kframe 3/3  ") != std::string::npos;
        EXPECT_EQ(line, c.line) << c.command << "\n" << result.output;
        if (c.line) {
            EXPECT_NE(result.output.find("switch: modules 0,1 armed (5 frames each)"),
                      std::string::npos)
                << result.output;
        } else {
            EXPECT_EQ(result.output.find("\033[K"), std::string::npos) << result.output;
        }
    }
}

// The pattern's HDR log is HDR10+ through and through: hdr reads every
// line as a profile-B record, in scenes whose values move. Its JSON, given
// back with --hdr10plus, comes out of the next run's log the same; a JSON
// that is not the layout, or holds a value its field cannot, is refused
// with the entry and field named.
TEST_F(CodecSimTest, PatternHdr10PlusRecordsReadWholeAndGoRoundTheJson) {
    ASSERT_EQ(Sim("--size 16x16 --frames 60 --set setsave,0,1,60,1").status, 0);
    CommandResult table = DumpTool("hdr " + Dump("video_hdr_dyn_data.txt"));
    ASSERT_EQ(table.status, 0) << table.output;
    EXPECT_EQ(table.output.find("kalvor-dump:"), std::string::npos) << "no line left out";
    std::istringstream lines(table.output);
    std::string line;
    std::getline(lines, line);  // the heading
    std::set<std::string> maxscls;
    int records = 0;
    for (; std::getline(lines, line); ++records) {
        std::istringstream fields(line);
        std::string number, window, profile, version, target, maxscl;
        fields >> number >> window >> profile >> version >> target >> maxscl;
        EXPECT_EQ(profile, "B") << line;
        EXPECT_EQ(version, "1") << line;
        maxscls.insert(maxscl);
    }
    EXPECT_EQ(records, 60);
    EXPECT_GT(maxscls.size(), 10u) << "values that move within and across scenes";

    CommandResult json = DumpTool("hdr --json " + Dump("video_hdr_dyn_data.txt"));
    ASSERT_EQ(json.status, 0) << json.output;
    WriteFile(File("grade.json"), json.output);
    ClearDumps();
    CommandResult given =
        Sim("--size 16x16 --frames 60 --set setsave,0,1,60,1 --hdr10plus " + File("grade.json"));
    ASSERT_EQ(given.status, 0) << given.output;
    CommandResult again = DumpTool("hdr --json " + Dump("video_hdr_dyn_data.txt"));
    EXPECT_TRUE(again.output == json.output)
        << "the same values back: " << again.output.substr(0, 300);

    // Pictures the JSON gives no record get none.
    ClearDumps();
    const size_t first = json.output.find("\n    {\n") + 1;
    const std::string entry =
        json.output.substr(first, json.output.find("\n    },\n", first) + 7 - first);
    auto numbered = [&](int index) {
        std::string text = entry;
        const size_t at = text.find("\"SequenceFrameIndex\": 0");
        return text.replace(at, 23, "\"SequenceFrameIndex\": " + std::to_string(index));
    };
    WriteFile(File("two.json"), "{\"SceneInfo\": [" + numbered(1) +
                                    numbered(3).substr(0, numbered(3).size() - 1) + "]}");
    ASSERT_EQ(Sim("--size 16x16 --frames 5 --set setsave,0,1,60,1 --hdr10plus " + File("two.json"))
                  .status,
              0);
    const std::string two = DumpBytes("video_hdr_dyn_data.txt");
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2);

    struct Case {
        std::string json;
        const char* says;
    } cases[] = {
        {"{\"SceneInfo\": [", "not JSON at byte 15"},
        {"[]", "no SceneInfo array"},
        {"{\"SceneInfo\": [{}]}", "SceneInfo[0]: SequenceFrameIndex is missing"},
        {"{\"SceneInfo\": [" + numbered(1) + numbered(1).substr(0, numbered(1).size() - 1) + "]}",
         "SceneInfo[1]: SequenceFrameIndex 1 is given to an earlier entry too"},
        {"{\"SceneInfo\": [" +
             std::regex_replace(entry.substr(0, entry.size() - 1),
                                std::regex("\"NumberOfWindows\": 1"), "\"NumberOfWindows\": 2") +
             "]}",
         "NumberOfWindows is 2: the layout carries one window"},
        {"{\"SceneInfo\": [" +
             std::regex_replace(entry.substr(0, entry.size() - 1),
                                std::regex("\"MaxScl\": \\[8000"), "\"MaxScl\": [131072") +
             "]}",
         "LuminanceParameters.MaxScl[0] is 131072, above 131071"},
        {"{\"SceneInfo\": [" +
             std::regex_replace(entry.substr(0, entry.size() - 1),
                                std::regex("\"KneePointX\": 600"), "\"KneePointX\": 1.5") +
             "]}",
         "BezierCurveData.KneePointX is 1.5, not a whole number"},
    };
    for (const Case& c : cases) {
        WriteFile(File("bad.json"), c.json);
        CommandResult bad =
            Sim("--size 16x16 --frames 1 --no-dump --hdr10plus " + File("bad.json"));
        EXPECT_EQ(bad.status, 1) << c.json;
        EXPECT_NE(bad.output.find(c.says), std::string::npos) << c.json << ": " << bad.output;
    }
}

TEST_F(CodecSimTest, HelpAndVersion) {
    CommandResult help = Sim("--size 16x16 --help");
    EXPECT_EQ(help.status, 0);
    for (const char* part :
         {"usage: kalvor-codec-sim [OPTIONS]", "--size WxH", "(default: 1280x720)", "--bit-depth N",
          "(8 or 10)", "Exit status: 0 success, 1 failure, 2 bad usage."}) {
        EXPECT_NE(help.output.find(part), std::string::npos) << part << "\n" << help.output;
    }
    CommandResult version = Sim("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("kalvor-codec-sim ", 0), 0u) << version.output;
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/dump")) << "neither of them plays anything";
}

}  // namespace
}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
