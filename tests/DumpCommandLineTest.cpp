// kalvor-dump's command line as a user meets it: per-command help, the
// version, both option forms, strict numbers, standard output, and what it
// says of files that hold no pictures or a directory that is not there.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// The picture size and bit depth stand in the name, so commands given this file without --size can
// still split it into frames. Its square brackets are a shell pattern. Most callers quote the
// name; where one does not, the shell passes it on as it is, because no file in the scratch
// directory matches the pattern.
const char kWhole[] = "mntn_usr_video_001_[4x2]_8bit_DECODER_OUTPUT_chan_0.yuv";

// Each test gets one small dump in its scratch directory and runs the real tool through a shell,
// so exit statuses, redirections and quoting are tested along with the text.
class DumpCommandLineTest : public Testing::ToolTest {
protected:
    DumpCommandLineTest() : ToolTest("dump-command-line-", false) {}
    void SetUp() override {
        ToolTest::SetUp();
        std::string frames;
        // Three 4x2 frames of 12 bytes each: 8 of luma and 4 of chroma. The values climb from 16
        // to 16 + 35 * 5 = 191, so no byte repeats and none wraps past 255.
        for (int i = 0; i < 3 * 12; ++i) {
            frames += static_cast<char>(16 + i * 5);
        }
        WriteFile(File(kWhole), frames);
    }
    // Runs the tool in the scratch directory, where files it names by
    // default land.
    CommandResult Tool(const std::string& args) {
        // The arguments go to the shell unescaped, so a caller must quote spaces and brackets
        // itself. The && keeps the tool from running, and writing files, in the wrong directory if
        // the cd fails.
        return RunCommand("cd '" + root_ + "' && " + KALVOR_DUMP_TOOL + " " + args);
    }
};

TEST_F(DumpCommandLineTest, HelpOfEachCommandAndTheVersion) {
    // Each text need only occur somewhere in the output, so the rest of a help page can change
    // freely. "png x --help" names a file that does not exist: help must win before any input is
    // opened. KALVOR_VERSION is joined to its neighbours by the preprocessor's literal
    // concatenation, so it must be a string literal.
    struct Case {
        const char* args;
        const char* text;
    } cases[] = {
        {"--help", "usage: kalvor-dump COMMAND [ARGS]"},
        {"--version", "kalvor-dump " KALVOR_VERSION "\n"},
        {"ls --help", "usage: kalvor-dump ls [DIR] [--json]"},
        {"y4m --help", "usage: kalvor-dump y4m FILE..."},
        {"png x --help", "--frame N            the frame, counted from 0 (default: 0)"},
        {"png --matrix srgb --help", "(default: bt601)"},
        {"crc --help", "usage: kalvor-dump crc FILE..."},
        {"check --help", "0 every captured frame matches, 1 a mismatch, frames that cannot"},
        {"compare --help", "usage: kalvor-dump compare A B"},
        {"report --help", "(default: found from REF's size, else packed)"},
        {"playable --help", "usage: kalvor-dump playable FILE [-o OUT] [--parameter-sets FROM]"},
    };
    for (const Case& c : cases) {
        CommandResult result = Tool(c.args);
        EXPECT_EQ(result.status, 0) << c.args;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << c.args << "\n" << result.output;
    }
    // The report's reference is REF: its help names no B.
    CommandResult report = Tool("report --help");
    EXPECT_EQ(report.output.find("B's"), std::string::npos) << report.output;
    CommandResult y4m = Tool("y4m --help");
    EXPECT_EQ(y4m.output.find("usage: kalvor-dump COMMAND"), std::string::npos)
        << "a command's help, not the tool's";
    // A command's own help must carry the exit statuses too, since the page it replaces is not
    // shown with it.
    EXPECT_NE(y4m.output.find("Exit status: 0 success, 1 failure, 2 bad usage."),
              std::string::npos);
}

TEST_F(DumpCommandLineTest, OptionFormsNumbersAndTheEndOfOptions) {
    const std::string file = std::string("'") + kWhole + "'";
    // The bad numbers are ones a lenient parser would accept: the C library's conversions skip a
    // leading space, stop quietly at the x of "2x", and turn "-1" into a huge unsigned value.
    // 18446744073709551616 is 2 to the power 64, one more than 64 bits hold, and would wrap to
    // frame 0. The good cases use frame 2, the last of the three, counted from 0.
    struct Case {
        std::string args;
        int status;
        std::string text;
    } cases[] = {
        {"png " + file + " --frame=2 -o f.png", 0, "f.png: frame 2, 4x2"},
        {"png " + file + " --frame 2 --output=f.png", 0, "f.png: frame 2, 4x2"},
        {"png " + file + " --frame ' 2'", 2, "bad value for --frame: ' 2' (a number from 0 to"},
        {"png " + file + " --frame '2 '", 2, "bad value for --frame: '2 '"},
        {"png " + file + " --frame 2x", 2, "bad value for --frame: '2x'"},
        {"png " + file + " --frame -1", 2, "bad value for --frame: '-1'"},
        {"png " + file + " --frame 18446744073709551616", 2, "bad value for --frame"},
        {"png " + file + " --frame=", 2, "bad value for --frame: ''"},
        {"y4m " + file + " --size 4x2x", 2, "bad value for --size: '4x2x' (WxH, each side"},
        {"y4m " + file + " --size ' 4x2'", 2, "bad value for --size: ' 4x2'"},
        {"y4m " + file + " --size 65537x1", 2, "bad value for --size: '65537x1'"},
        {"y4m " + file + " --format=yuyv", 2,
         "bad value for --format: 'yuyv' (nv12, nv21, i420, p010, yuv420p or p010le)"},
        {"ls --json=1", 2, "--json takes no value"},
        {"crc --size 4x2 -- -dashed.raw", 0, "frame[0]-Luma: "},
        {"crc --size 4x2 -dashed.raw", 2, "unknown option '-dashed.raw'"},
        {"compare " + file, 2, "compare takes two files: A B"},
    };
    // Twelve bytes make one 4x2 frame. The name gives no size, so the crc cases pass --size, and
    // its leading dash makes it an option unless "--" comes first.
    WriteFile(File("-dashed.raw"), std::string(12, 'x'));
    for (const Case& c : cases) {
        CommandResult result = Tool(c.args);
        EXPECT_EQ(result.status, c.status) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << c.args << "\n" << result.output;
        // Bad usage must also point to the help. The quote is left open in the expected text
        // because a command's name may follow.
        if (c.status == 2) {
            EXPECT_NE(result.output.find("try 'kalvor-dump "), std::string::npos) << c.args;
        }
    }
}

// "-o -" is standard output: the file's bytes go there, the report line to
// standard error, and no file named "-" is made.
TEST_F(DumpCommandLineTest, DashWritesToStandardOutput) {
    const std::string file = std::string("'") + kWhole + "'";
    // The two streams go to separate files inside the parentheses, so a report line that strayed
    // into the video would be caught by the size check below.
    CommandResult y4m = RunCommand("cd '" + root_ + "' && (" + KALVOR_DUMP_TOOL + " y4m " + file +
                                   " -o - 2>report.txt >out.y4m)");
    ASSERT_EQ(y4m.status, 0) << y4m.output;
    const std::string out = ReadFile(File("out.y4m"));
    // Searching backwards from position 0 can match only at the start, which makes this a "starts
    // with" test.
    EXPECT_EQ(out.rfind("YUV4MPEG2 W4 H2 ", 0), 0u);
    // The header line with its newline, then for each of the 3 frames the 6 bytes of "FRAME\n" and
    // 12 bytes of picture: 54 bytes after the header. One extra or missing byte fails.
    EXPECT_EQ(out.size(), out.find('\n') + 1 + 3 * (6 + 12));
    EXPECT_EQ(ReadFile(File("report.txt")), "standard output: 3 frames, 4x2 4:2:0 8-bit\n");
    CommandResult png = RunCommand("cd '" + root_ + "' && (" + KALVOR_DUMP_TOOL + " png " + file +
                                   " --frame 1 -o - 2>/dev/null >out.png)");
    ASSERT_EQ(png.status, 0);
    // The eight-byte PNG signature holds both a CR LF pair and a lone LF, so it also shows that
    // the bytes reached standard output without newline translation.
    EXPECT_EQ(ReadFile(File("out.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(std::filesystem::exists(File("-")));
    // Without -o, the file is named after the dump, in the working directory.
    ASSERT_EQ(Tool("png " + file).status, 0);
    EXPECT_TRUE(std::filesystem::exists(
        File("mntn_usr_video_001_[4x2]_8bit_DECODER_OUTPUT_chan_0_frame0.png")));
}

TEST_F(DumpCommandLineTest, FilesThatHoldNoPicturesAreNamedAsSuch) {
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end. With the padding the file is 48 bytes, exactly four 4x2 frames, so its size alone would
    // not give it away as something other than pictures.
    WriteFile(File("mntn_usr_video_000_DECODER_INPUT_chan_0.bin"),
              std::string("\0\0\0\1\x67\x42\0\x1e", 8) + std::string(40, 'p'));
    // Also 48 bytes, and its case passes --size 4x2, so it could be read as four frames. Nothing
    // in its content marks a stream; the refusal has to come from the name.
    WriteFile(File("mntn_usr_002_img_DECODER_INPUT.bin"), std::string(48, 'p'));
    WriteFile(File("video_roi_data.txt"), "roi\n");
    WriteFile(File("video_decode_image.crc"), "frame[0]-Luma: 00000000\n");
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"y4m mntn_usr_video_000_DECODER_INPUT_chan_0.bin",
         "mntn_usr_video_000_DECODER_INPUT_chan_0.bin is a decoder-input stream, not pictures"},
        {"png mntn_usr_002_img_DECODER_INPUT.bin --size 4x2",
         "mntn_usr_002_img_DECODER_INPUT.bin is a decoder-input stream, not pictures"},
        {"crc video_roi_data.txt", "video_roi_data.txt is a text log, not pictures"},
        {"check video_decode_image.crc", "video_decode_image.crc is a text log, not pictures"},
        {"compare video_roi_data.txt " + std::string(kWhole),
         "video_roi_data.txt is a text log, not pictures"},
    };
    for (const Case& c : cases) {
        CommandResult result = Tool(c.args);
        EXPECT_EQ(result.status, 2) << c.args;
        // The message must be the first line of the output and complete, as the newline is part of
        // the match. Text may follow it.
        EXPECT_EQ(result.output.rfind("kalvor-dump: " + c.message + "\n", 0), 0u) << c.args << "\n"
                                                                                  << result.output;
    }
}

// ls lists the directory the library writes to, and never makes it.
TEST_F(DumpCommandLineTest, LsNeverCreatesTheDumpDirectory) {
    const std::string home = File("home");
    std::filesystem::create_directories(home);
    // Both variables are unset so that the machine's own settings cannot decide the directory, and
    // HOME alone leads to .local/state/kalvor/dump under the scratch home. The trailing space lets
    // the tool's path be appended directly.
    const std::string clean = "env -u KALVOR_DUMP_DIR -u XDG_STATE_HOME HOME='" + home + "' ";
    CommandResult missing = RunCommand(clean + KALVOR_DUMP_TOOL + " ls");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "kalvor-dump: " + home +
                                  "/.local/state/kalvor/dump: no such directory (nothing dumped "
                                  "here yet; KALVOR_DUMP_DIR or an argument names another)\n");
    // Looks at the topmost directory of the default path, so a partly created path would be
    // noticed as well.
    EXPECT_FALSE(std::filesystem::exists(home + "/.local")) << "nothing created";

    CommandResult named =
        RunCommand("KALVOR_DUMP_DIR='" + File("absent") + "' " + KALVOR_DUMP_TOOL + " ls");
    EXPECT_EQ(named.status, 1);
    EXPECT_FALSE(std::filesystem::exists(File("absent")));
    // The root directory exists, yet it is refused as a dump directory instead of being listed.
    CommandResult root = RunCommand("KALVOR_DUMP_DIR=/ " + std::string(KALVOR_DUMP_TOOL) + " ls");
    EXPECT_EQ(root.status, 1);
    EXPECT_NE(root.output.find("no dump directory: set KALVOR_DUMP_DIR or HOME"), std::string::npos)
        << root.output;

    // Made only now, since the checks above need it absent. Listing a file from it shows that the
    // path named in the error is the one ls really reads.
    std::filesystem::create_directories(home + "/.local/state/kalvor/dump");
    WriteFile(home + "/.local/state/kalvor/dump/" + kWhole, std::string(24, 'y'));
    CommandResult listed = RunCommand(clean + KALVOR_DUMP_TOOL + " ls --json");
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find(std::string("{\"file\":\"") + kWhole + "\""), std::string::npos);
}

// The codec and access units of decoder-input streams that real encoders
// wrote, as the simulator dumps them (Annex B): the codec always, the
// access units when asked for.
TEST_F(DumpCommandLineTest, LsShowsTheCodecAndAccessUnitsOfAnInputStream) {
    // The streams are encoded by ffmpeg, so nothing can be tested without it. The return is needed
    // here because a GoogleTest skip or failure inside a helper leaves only that helper.
    if (!RequireFfmpeg()) {
        return;
    }
    // Asking for several slices per picture separates access units from NAL units: 12 pictures of
    // 3 slices hold 36 slice units, but must count as 12.
    struct Case {
        const char* encoder;
        const char* format;
        const char* codec;
    } cases[] = {
        {"libx264 -x264-params slices=3", "h264", "H.264"},
        {"libx265 -x265-params log-level=error:slices=2", "hevc", "H.265"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string name = "mntn_usr_video_000_DECODER_INPUT_chan_0.bin";
        // The -f option names the raw stream format, which the .bin suffix cannot tell ffmpeg.
        // With -y the second encoder overwrites the first one's file, so the directory holds a
        // single stream each time.
        CommandResult made = RunCommand(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=128x64:rate=25 -frames:v 12 -c:v " +
            std::string(c.encoder) + " -f " + c.format + " '" + File(name) + "'");
        if (made.status != 0) {
            // A skip ends the whole test, not just this round: without the first encoder, the
            // second is not tried either.
            GTEST_SKIP() << c.encoder << " is not available: " << made.output;
        }
        CommandResult json = Tool("ls --json --access-units .");
        EXPECT_EQ(json.status, 0);
        // The neighbouring fields are matched as one run of text, so this fixes their order in the
        // JSON as well as their values.
        EXPECT_NE(json.output.find("\"port\":\"DECODER_INPUT\",\"channel\":0,\"codec\":\"" +
                                   std::string(c.codec) + "\",\"access_units\":12,\"bytes\":"),
                  std::string::npos)
            << json.output;
        CommandResult table = Tool("ls . --access-units");
        EXPECT_NE(table.output.find(" 12       - "), std::string::npos) << table.output;
        EXPECT_NE(table.output.find(std::string(c.codec) + "  " + name), std::string::npos)
            << table.output;
        // Without --access-units the JSON leaves the field out, so "bytes" follows "codec"
        // directly, while the table keeps its column and prints a dash there.
        json = Tool("ls --json .");
        EXPECT_NE(json.output.find("\"codec\":\"" + std::string(c.codec) + "\",\"bytes\":"),
                  std::string::npos)
            << json.output;
        table = Tool("ls .");
        EXPECT_NE(table.output.find("  -       - "), std::string::npos) << table.output;
        EXPECT_NE(table.output.find(std::string(c.codec) + "  " + name), std::string::npos)
            << table.output;
    }
}

// A 20 GB stream (sparse: its parameter sets, then a hole) lists by its
// first bytes: under a CPU limit of seconds, which reading it whole (about
// a minute) would exceed. Counting its access units is asked for apart.
TEST_F(DumpCommandLineTest, LsReadsAStreamsStartNotItsWhole) {
    const std::string name = "mntn_usr_video_000_DECODER_INPUT_chan_0.bin";
    // The explicit 19 is the literal's full length; its zero bytes would otherwise cut it short.
    WriteFile(File(name),
              std::string("\0\0\0\1\x67\x42\x00\x1e\0\0\1\x68\xce\x38\0\0\1\x65\x88", 19));
    // Growing the file leaves a hole that reads as zeros and takes no disk space on file systems
    // with sparse files. The 64-bit type matters: 20 << 30 is 21474836480, the size expected
    // below, and would overflow an int.
    std::filesystem::resize_file(File(name), uint64_t{20} << 30);
    CommandResult listed =
        RunCommand("cd '" + root_ + "' && ulimit -t 5 && " + KALVOR_DUMP_TOOL + " ls --json .");
    ASSERT_EQ(listed.status, 0) << listed.output << " (signal " << listed.signal << ")";
    EXPECT_NE(listed.output.find("\"codec\":\"H.264\",\"bytes\":21474836480,"), std::string::npos)
        << listed.output;
}

// setsave,1,2,5,0 through the simulator: module 1's last image resets the
// shared counter while module 2 has one image to go, numbered 0001 again;
// ls keeps it in the one capture.
TEST_F(DumpCommandLineTest, LsKeepsATwoModuleImageCaptureTogether) {
    std::filesystem::create_directories(root_ + "/dump");
    CommandResult run =
        RunCommand(Env() + KALVOR_CODEC_SIM +
                   " --fps 0 --quiet --frames 8 --size 64x32 --set setsave,1,2,5,0");
    ASSERT_EQ(run.status, 0) << run.output;
    CommandResult json = Tool("ls --json dump");
    EXPECT_EQ(json.status, 0);
    size_t images = 0;
    // Counts the image entries by searching again from one past each match; the loop ends when
    // find returns npos.
    for (size_t at = json.output.find("\"kind\":\"image\""); at != std::string::npos;
         at = json.output.find("\"kind\":\"image\"", at + 1)) {
        ++images;
    }
    // All ten images must be listed, so a number used twice may neither hide an entry nor merge
    // two.
    EXPECT_EQ(images, 10u) << json.output;
    // A second capture would carry the number 2, so its absence shows that the repeated 0001 did
    // not start a new one.
    EXPECT_EQ(json.output.find("\"capture\":2"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("0001_ENCODER_INPUT.yuv\",\"kind\":\"image\""), std::string::npos)
        << json.output;
}

// Every buffer the stand-in plays is one kalvor-dump finds, up to the
// largest alignment both take; an alignment no hardware uses is refused.
TEST_F(DumpCommandLineTest, TheLargestAlignmentTheStandInPlaysIsFound) {
    std::filesystem::create_directories(root_ + "/dump");
    // Extreme padding for a tiny picture: a luma plane of 4096 * 1024 = 4194304 bytes carries 64 *
    // 48 = 3072 visible pixels. The file name gives only 64x48, so check has to find the stride
    // and plane height itself.
    CommandResult run = RunCommand(Env() + KALVOR_CODEC_SIM +
                                   " --fps 0 --quiet --frames 6 --size 64x48 --set setsave,0,1,6,1 "
                                   "--stride-align 4096 --plane-height-align 1024");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string capture = "'dump/mntn_usr_video_001_[64x48]_8bit_DECODER_OUTPUT_chan_0.yuv'";
    CommandResult check = Tool("check " + capture);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("read as a padded buffer, stride 4096, plane height 1024"),
              std::string::npos)
        << check.output;
    // Matching all 6 frames shows that the layout found is the right one, not merely one that fits
    // the file's size.
    EXPECT_NE(check.output.find("6 captured frames: 6 match"), std::string::npos) << check.output;
    // 48 is a multiple of 16 but not a power of two, so a test for multiples alone would let it
    // through.
    CommandResult odd =
        RunCommand(Env() + KALVOR_CODEC_SIM + " --fps 0 --quiet --frames 1 --stride-align 48");
    EXPECT_EQ(odd.status, 2);
    EXPECT_NE(odd.output.find("bad value for --stride-align: '48' (a power of two from 1 to 4096)"),
              std::string::npos)
        << odd.output;
}

// y4m --fps: the rate in the header, as a whole number, a decimal or a
// fraction; anything else is bad usage.
TEST_F(DumpCommandLineTest, Y4mFrameRate) {
    // Rates are kept as exact fractions in lowest terms: 50/2 becomes 25:1, 0.3 becomes 3:10, and
    // 29.97 stays 2997:100 instead of being taken for 30000:1001. Without the option the rate is
    // 30:1. The refused values cover zero, a negative, both ends of the range, a zero or missing
    // denominator, and text.
    struct Case {
        const char* fps;  // nullptr: not given
        int status;
        const char* header;  // the rate field, or the message
    } cases[] = {
        {nullptr, 0, " F30:1 Ip A1:1 C420mpeg2 XYSCSS=420MPEG2\n"},
        {"25", 0, " F25:1 Ip "},
        {"29.97", 0, " F2997:100 Ip "},
        {"30000/1001", 0, " F30000:1001 Ip "},
        {"50/2", 0, " F25:1 Ip "},
        {"0.3", 0, " F3:10 Ip "},
        {"0", 2, "bad value for --fps: '0'"},
        {"-25", 2, "bad value for --fps: '-25'"},
        {"1001", 2, "bad value for --fps: '1001'"},
        {"25/0", 2, "bad value for --fps: '25/0'"},
        {"25/", 2, "bad value for --fps: '25/'"},
        {"x", 2, "bad value for --fps: 'x'"},
        {"0.0001", 2, "bad value for --fps: '0.0001'"},
    };
    for (const Case& c : cases) {
        const std::string fps = c.fps == nullptr ? "" : std::string(" --fps=") + c.fps;
        CommandResult result = Tool("y4m " + std::string(kWhole) + fps + " -o out.y4m");
        EXPECT_EQ(result.status, c.status) << fps << "\n" << result.output;
        // A refused rate is judged by the message alone, because out.y4m may still be there from
        // an earlier case that succeeded.
        const std::string text = c.status == 0 ? ReadFile(File("out.y4m")) : result.output;
        // The cut to 200 bytes keeps a failure message short, as the text may be a whole video
        // file with raw picture bytes.
        EXPECT_NE(text.find(c.header), std::string::npos) << fps << "\n" << text.substr(0, 200);
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
