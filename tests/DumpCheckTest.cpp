// kalvor-dump check and captures of several images: a capture placed in the
// decoder's CRC log by its CRCs, frame by frame, with the CRCs computed here
// by zlib.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CrcLogText.h"
#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using namespace Vendor::Kalvor::Testing;

constexpr size_t kLuma = 4 * 2;
constexpr size_t kFrame = kLuma * 3 / 2;  // 4x2 NV12
const char kWhole[] = "mntn_usr_video_001_[4x2]_8bit_DECODER_OUTPUT_chan_0.yuv";

std::string Picture(unsigned seed) {
    return RandomPicture(kFrame, seed);
}

std::string LogLines(uint64_t number, const std::string& frame) {
    return CrcLogLines(number, frame, kLuma);
}

class DumpCheckTest : public ToolTest {
protected:
    DumpCheckTest() : ToolTest("dump-check-", false) {}
    void SetUp() override {
        ToolTest::SetUp();
        // The decoder's log: 40 frames from the process's first.
        std::string log;
        for (unsigned n = 0; n < 40; ++n) {
            log += LogLines(n, Picture(n));
        }
        WriteFile(File("video_decode_image.crc"), log);
    }
    // A whole-video capture of the log's frames `numbers`, `spoiled` changed.
    void Capture(const std::vector<unsigned>& numbers, int spoiled = -1) {
        std::string bytes;
        for (unsigned n : numbers) {
            std::string picture = Picture(n);
            if (static_cast<int>(n) == spoiled) {
                picture[kLuma + 1] ^= 0x40;
            }
            bytes += picture;
        }
        WriteFile(File(kWhole), bytes);
    }
};

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) {
        out += text;
    }
    return out;
}

std::vector<unsigned> Range(unsigned first, unsigned last) {
    std::vector<unsigned> numbers;
    for (unsigned n = first; n <= last; ++n) {
        numbers.push_back(n);
    }
    return numbers;
}

TEST_F(DumpCheckTest, CaptureIsPlacedInTheLogAndCheckedFrameByFrame) {
    std::vector<unsigned> dropped = Range(10, 19);
    dropped.erase(dropped.begin() + 4);  // log frame 14 never reached the capture
    struct Case {
        const char* name;
        std::vector<unsigned> frames;
        int spoiled;
        int status;
        std::vector<std::string> lines;  // expected among the output
    } cases[] = {
        {"all match",
         Range(10, 19),
         -1,
         0,
         {"frame 0: log frame 10: match\n",
          "10 captured frames: 10 match, 0 mismatch, 0 not in the log; 0 log frames between "
          "them not in the capture (frames of other channels, or not dumped)\n"}},
        {"one frame differs",
         Range(10, 19),
         15,
         1,
         {"frame 5: log frame 15: mismatch: capture luma ",
          "10 captured frames: 9 match, 1 mismatch, 0 not in the log; 0 log frames between "
          "them not in the capture (frames of other channels, or not dumped); first mismatch at "
          "log frame "
          "15\n"}},
        {"a frame dropped",
         dropped,
         -1,
         0,
         {"log frame 14: not in the capture\n", "frame 4: log frame 15: match\n",
          "9 captured frames: 9 match, 0 mismatch, 0 not in the log; 1 log frames between them "
          "not in the capture"}},
        {"the first frame differs",
         Range(10, 19),
         10,
         1,
         {"frame 0: log frame 10: mismatch: ", "frame 1: log frame 11: match\n",
          "first mismatch at log frame 10\n"}},
        {"the capture runs past the log",
         Range(37, 41),
         -1,
         1,
         {"frame 2: log frame 39: match\n",
          "frame 3: not in the log: captured after the log's last frame (log frame 39): the log "
          "ends before the capture\n",
          "5 captured frames: 3 match, 0 mismatch, 2 not in the log; 0 log frames between them",
          "2 captured frames cannot be verified against this log\n"}},
        {"an earlier run's frames before this log's",
         {1000, 1001, 1002, 0, 1, 2},
         -1,
         1,
         {"frame 0: not in the log: captured before the log's first frame (log frame 0): a "
          "frame of an earlier run, the log starts anew with each process\n",
          "frame 3: log frame 0: match\n",
          "6 captured frames: 3 match, 0 mismatch, 3 not in the log;"}},
    };
    for (const Case& c : cases) {
        Capture(c.frames, c.spoiled);
        CommandResult result = DumpTool("check '" + File(kWhole) + "'");
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.output;
        for (const std::string& line : c.lines) {
            EXPECT_NE(result.output.find(line), std::string::npos) << c.name << ": " << line << "\n"
                                                                   << result.output;
        }
    }
    // The log's frame of the first mismatch carries both CRC pairs.
    Capture(Range(10, 19), 15);
    std::string spoiled = Picture(15);
    spoiled[kLuma + 1] ^= 0x40;
    std::string expected = LogLines(15, spoiled);
    std::string chroma = expected.substr(expected.rfind(": ") + 2, 8);
    EXPECT_NE(
        DumpTool("check '" + File(kWhole) + "'").output.find("chroma " + chroma + ", log luma"),
        std::string::npos);
}

// Two channels whose records do not come in turn, through the command: the
// other channel starts late, or stops early, and the capture's changed
// picture, next to where it did, is a mismatch at its own log frame.
TEST_F(DumpCheckTest, ChangedPictureWhereTheChannelsRecordsDoNotComeInTurn) {
    struct Case {
        const char* name;
        std::string order;  // the channel of each log frame: 0 captured, 1 the other
        unsigned spoiled;
        const char* line;
    } cases[] = {
        {"the other channel starting late", "000" + Repeat("10", 7), 0,
         "frame 0: log frame 0: mismatch: "},
        {"the other channel stopping early", Repeat("01", 7) + "000", 9,
         "frame 9: log frame 16: mismatch: "},
    };
    for (const Case& c : cases) {
        std::string log;
        unsigned next[2] = {0, 0};
        for (size_t n = 0; n < c.order.size(); ++n) {
            const int channel = c.order[n] - '0';
            log += LogLines(n, Picture(channel * 500 + next[channel]++));
        }
        WriteFile(File("video_decode_image.crc"), log);
        Capture(Range(0, 9), static_cast<int>(c.spoiled));
        CommandResult result = DumpTool("check '" + File(kWhole) + "'");
        EXPECT_EQ(result.status, 1) << c.name << "\n" << result.output;
        for (const std::string& line :
             {std::string(c.line), std::string("10 captured frames: 9 match, 1 mismatch, 0 not in "
                                               "the log; 7 log frames between them")}) {
            EXPECT_NE(result.output.find(line), std::string::npos) << c.name << ": " << line << "\n"
                                                                   << result.output;
        }
    }
}

// --json: one object per frame, runs of log frames between as one, then
// the summary with the verdict.
TEST_F(DumpCheckTest, JsonLinesForScripts) {
    std::vector<unsigned> frames = {10, 11, 13, 14};
    Capture(frames, 13);
    CommandResult result = DumpTool("check --json '" + File(kWhole) + "'");
    EXPECT_EQ(result.status, 1) << result.output;
    const char* lines[] = {
        "{\"frame\":0,\"log_frame\":10,\"verdict\":\"match\"}\n",
        "{\"log_frame\":12,\"last_log_frame\":12,\"verdict\":\"between\"}\n",
        "{\"frame\":2,\"log_frame\":13,\"verdict\":\"mismatch\",\"capture_luma\":\"",
        "{\"captured\":4,\"log_frames\":40,\"aligned\":true,\"match\":3,\"mismatch\":1,"
        "\"not_in_log\":0,\"between\":1,\"first_mismatch\":13,\"ambiguous\":false,"
        "\"verdict\":\"mismatch\"}\n",
    };
    for (const char* line : lines) {
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    }
    Capture({1000, 1001});
    result = DumpTool("check --json '" + File(kWhole) + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("{\"captured\":2,\"log_frames\":40,\"aligned\":false,"
                                 "\"verdict\":\"unverified\"}\n"),
              std::string::npos)
        << result.output;
}

TEST_F(DumpCheckTest, NoAlignmentAndBadLogs) {
    WriteFile(File(kWhole), Picture(1000) + Picture(1001));
    CommandResult result = DumpTool("check '" + File(kWhole) + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("no alignment found"), std::string::npos) << result.output;
    // A log that is not there is named as missing, with the option that
    // gives one, beside the capture as when named.
    result = DumpTool("check '" + File(kWhole) + "' --log '" + File("missing.crc") + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("no CRC log: " + File("missing.crc") +
                                 " is not there; give the decoder's log with --log FILE"),
              std::string::npos)
        << result.output;
    std::filesystem::remove(File("video_decode_image.crc"));
    result = DumpTool("check '" + File(kWhole) + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("no CRC log: " + File("video_decode_image.crc") + " is not there"),
              std::string::npos)
        << result.output;
}

// The reported case, through the command: a log of 5000 frames opening on
// ten black pictures, a capture of that picture and 7999 broken ones (40
// million cells, above the table's budget). The black picture is found;
// "no alignment found" would be false.
TEST_F(DumpCheckTest, BlackIntroAboveTheCellBudgetIsPlaced) {
    const std::string black = std::string(kLuma, '\x10') + std::string(kFrame - kLuma, '\x80');
    std::string log;
    for (unsigned n = 0; n < 5000; ++n) {
        log += LogLines(n, n < 10 ? black : Picture(n));
    }
    WriteFile(File("video_decode_image.crc"), log);
    std::string capture = black;
    for (unsigned n = 1; n < 8000; ++n) {
        capture += Picture(100000 + n);
    }
    WriteFile(File(kWhole), capture);
    CommandResult result = DumpTool("check '" + File(kWhole) + "'");
    EXPECT_EQ(result.status, 1) << "frames after the log cannot be verified";
    EXPECT_EQ(result.output.find("no alignment found"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("frame 0: log frame 9: match\n"), std::string::npos);
    EXPECT_NE(
        result.output.find("8000 captured frames: 1 match, 4990 mismatch, 3009 not in the log"),
        std::string::npos);
}

// Per-image captures: the images of a directory or the files given, in the
// order they were written; their numbers restart when a module runs out, so
// they do not give the order.
TEST_F(DumpCheckTest, ImagesInTheOrderTheyWereWritten) {
    const unsigned numbers[] = {20, 21, 22, 23};
    const char* names[] = {"mntn_usr_001_img_[4x2]_0003_DECODER_OUTPUT.yuv",
                           "mntn_usr_001_img_[4x2]_0004_DECODER_OUTPUT.yuv",
                           "mntn_usr_001_img_[4x2]_0001_DECODER_OUTPUT.yuv",
                           "mntn_usr_001_img_[4x2]_0002_DECODER_OUTPUT.yuv"};
    std::string files;
    for (int i = 0; i < 4; ++i) {
        WriteFile(File(names[i]), Picture(numbers[i]));
        struct timespec times[2] = {{1700000000 + i, 0}, {1700000000 + i, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, File(names[i]).c_str(), times, 0), 0);
        files += " '" + File(names[3 - i]) + "'";  // given in another order
    }
    for (const std::string& capture : {" '" + root_ + "'", files}) {
        CommandResult result = DumpTool("check" + capture);
        EXPECT_EQ(result.status, 0) << capture << "\n" << result.output;
        EXPECT_NE(
            result.output.find("frame 0 (" + std::string(names[0]) + "): log frame 20: match"),
            std::string::npos)
            << result.output;
        CommandResult crc = DumpTool("crc" + capture);
        EXPECT_EQ(crc.status, 0);
        std::string expected;
        for (unsigned i = 0; i < 4; ++i) {
            expected += LogLines(i, Picture(numbers[i]));
        }
        EXPECT_EQ(crc.output, expected) << capture;
    }
    // Images of another port in the directory: one port must be chosen.
    WriteFile(File("mntn_usr_002_img_[4x2]_0005_ENCODER_INPUT.yuv"), Picture(99));
    CommandResult mixed = DumpTool("y4m '" + root_ + "' -o '" + File("out.y4m") + "'");
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.output.find("images of several ports (DECODER_OUTPUT, ENCODER_INPUT): choose "
                                "one with --port"),
              std::string::npos)
        << mixed.output;
    CommandResult chosen =
        DumpTool("y4m '" + root_ + "' --port DECODER_OUTPUT -o '" + File("out.y4m") + "'");
    EXPECT_EQ(chosen.status, 0) << chosen.output;
    EXPECT_NE(chosen.output.find(": 4 frames, 4x2 4:2:0 8-bit"), std::string::npos);
}

// kalvor-dump compare: a dump against a copy, its own YUV4MPEG2 conversion,
// a raw reference, and a changed copy.
TEST_F(DumpCheckTest, CompareTellsIdenticalFromDifferent) {
    std::string bytes;
    for (unsigned n = 0; n < 3; ++n) {
        bytes += Picture(n);
    }
    WriteFile(File(kWhole), bytes);
    WriteFile(File("reference.raw"), bytes);
    std::string changed = bytes;
    changed[kFrame + 2] ^= 0x10;  // a luma sample of frame 1
    WriteFile(File("changed.raw"), changed);
    WriteFile(File("short.raw"), bytes.substr(0, 2 * kFrame));
    ASSERT_EQ(DumpTool("y4m '" + File(kWhole) + "' -o '" + File("own.y4m") + "'").status, 0);
    const std::string a = "'" + File(kWhole) + "' ";
    struct Case {
        std::string b;
        int status;
        std::string text;
        bool present;  // whether `text` is in the output
    } cases[] = {
        {"'" + File("reference.raw") + "'", 0,
         "3 frames compared (A has 3, B 3): 3 identical; mean PSNR Y 100.00", true},
        {"'" + File("own.y4m") + "'", 0, "frame 2: Y inf U inf V inf dB (identical)\n", true},
        {"'" + File("changed.raw") + "'", 1, "3 identical", false},
        {"'" + File("changed.raw") + "'", 1, "frame 1: Y ", true},
        {"'" + File("changed.raw") + "'", 1, "; first difference at frame 1;", true},
        {"'" + File("short.raw") + "'", 1, "2 frames compared (A has 3, B 2): 2 identical", true},
        {"'" + File("changed.raw") + "' --json", 1,
         "{\"frames_a\":3,\"frames_b\":3,\"compared\":3,\"identical\":2,\"first_difference\":1,",
         true},
        {"'" + File("reference.raw") + "' --json", 0,
         "{\"frame\":0,\"psnr_y\":null,\"psnr_u\":null,\"psnr_v\":null,\"identical\":true}\n",
         true},
    };
    for (const Case& c : cases) {
        CommandResult result = DumpTool("compare " + a + c.b);
        EXPECT_EQ(result.status, c.status) << c.b << "\n" << result.output;
        EXPECT_EQ(result.output.find(c.text) != std::string::npos, c.present)
            << c.b << ": " << c.text << "\n"
            << result.output;
    }
    EXPECT_EQ(DumpTool("compare " + a).status, 2) << "one file alone";
}

// Planes larger than the pieces compare reads (600x480: five pieces of luma,
// two of chroma), a sample changed in the last luma piece and one in the
// second chroma piece: the same PSNR against the changed dump and against
// its YUV4MPEG2 conversion, either way round, at 8 and 10 bits.
TEST_F(DumpCheckTest, CompareSumsEveryPieceOfLargePlanes) {
    constexpr size_t kLumaSamples = 600 * 480;
    constexpr size_t kChromaSamples = 300 * 240;
    struct Case {
        const char* name;
        size_t bytesPerSample;
        uint32_t lumaChange;  // in sample values
        uint32_t chromaChange;
        const char* line;  // worked out by hand: 10 log10(peak^2 * samples / change^2)
    } cases[] = {
        {"mntn_usr_video_001_[600x480]_8bit_DECODER_OUTPUT_chan_0.yuv", 1, 16, 3,
         "frame 0: Y 78.64 U inf V 87.16 dB\n"},
        {"mntn_usr_video_001_[600x480]_10bit_DECODER_OUTPUT_chan_0.yuv", 2, 64, 5,
         "frame 0: Y 78.67 U inf V 94.79 dB\n"},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wide = c.bytesPerSample == 2;
        // Samples kept below the top by the changes, so that none wraps.
        std::vector<uint32_t> values(kLumaSamples + 2 * kChromaSamples);
        for (uint32_t& value : values) {
            value = random() % (wide ? 900 : 200);
        }
        std::vector<uint32_t> changed = values;
        changed[kLumaSamples - 1] += c.lumaChange;
        // NV12 and P010 interleave chroma: V sample 70,000 follows U sample 70,000.
        changed[kLumaSamples + 2 * 70000 + 1] += c.chromaChange;
        auto dump = [&](const std::vector<uint32_t>& samples) {
            std::string bytes;
            for (uint32_t value : samples) {
                const uint32_t word = wide ? value << 6 : value;
                bytes += static_cast<char>(word & 0xff);
                if (wide) {
                    bytes += static_cast<char>(word >> 8);
                }
            }
            return bytes;
        };
        WriteFile(File(c.name), dump(values));
        WriteFile(File("changed.raw"), dump(changed));
        ASSERT_EQ(DumpTool("y4m '" + File("changed.raw") + "' --size 600x480 --format " +
                           (wide ? "p010" : "nv12") + " -o '" + File("changed.y4m") + "'")
                      .status,
                  0);
        for (const std::string& pair : {"'" + File(c.name) + "' '" + File("changed.raw") + "'",
                                        "'" + File(c.name) + "' '" + File("changed.y4m") + "'",
                                        "'" + File("changed.y4m") + "' '" + File(c.name) + "'"}) {
            CommandResult result = DumpTool("compare " + pair);
            EXPECT_EQ(result.status, 1) << pair;
            EXPECT_EQ(result.output.substr(0, result.output.find('\n') + 1), c.line)
                << pair << "\n"
                << result.output;
        }
    }
}

// ffmpeg's own 10-bit YUV4MPEG2 of a P010 dump holds the same samples.
TEST_F(DumpCheckTest, CompareReadsFfmpegsYuv4mpeg) {
    if (!RequireFfmpeg()) {
        return;
    }
    const std::string p010 = "mntn_usr_video_001_[4x2]_10bit_DECODER_OUTPUT_chan_0.yuv";
    std::string bytes;
    std::mt19937 random(5);
    // Three frames: two would be one frame of a padded buffer as well.
    for (size_t i = 0; i < 3 * kFrame * 2; i += 2) {
        uint16_t sample = static_cast<uint16_t>((random() & 0x3ff) << 6);
        bytes += static_cast<char>(sample & 0xff);
        bytes += static_cast<char>(sample >> 8);
    }
    WriteFile(File(p010), bytes);
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt p010le -video_size 4x2 -i '" +
                         File(p010) + "' -pix_fmt yuv420p10le -strict -1 -f yuv4mpegpipe '" +
                         File("ffmpeg.y4m") + "'")
                  .status,
              0);
    CommandResult result = DumpTool("compare '" + File(p010) + "' '" + File("ffmpeg.y4m") + "'");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("3 frames compared (A has 3, B 3): 3 identical"),
              std::string::npos)
        << result.output;
}

// ffmpeg's raw output of a decoded H.264 or H.265 clip is I420 (yuv420p,
// the decoder's own): a reference of another layout than the dump,
// described on its own with --ref-format; read as the dump's NV12 it
// brings the hint that a chroma layout may be wrong.
TEST_F(DumpCheckTest, CompareAgainstFfmpegsI420Reference) {
    if (!RequireFfmpeg()) {
        return;
    }
    const std::string dump = "mntn_usr_video_001_[16x8]_8bit_DECODER_OUTPUT_chan_0.yuv";
    // Smooth pictures, as decoded ones are: luma a ramp, chroma two others.
    std::string bytes;
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 16 * 8; ++i) {
            bytes += static_cast<char>(40 + (i % 16) * 8 + frame);
        }
        for (int i = 0; i < 8 * 4; ++i) {
            bytes += static_cast<char>(60 + i * 4);   // U
            bytes += static_cast<char>(200 - i * 3);  // V
        }
    }
    WriteFile(File(dump), bytes);
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt nv12 -video_size 16x8 -i '" +
                         File(dump) + "' -pix_fmt yuv420p -f rawvideo '" + File("ffmpeg.yuv") + "'")
                  .status,
              0);
    ASSERT_EQ(ReadFile(File("ffmpeg.yuv")).size(), bytes.size());
    const std::string a = "compare '" + File(dump) + "' '" + File("ffmpeg.yuv") + "'";
    const char kHint[] = "hint: the chroma PSNR is far below the luma's";
    struct Case {
        std::string args;
        int status;
        std::string text;
        bool hint;
    } cases[] = {
        {a, 1, "mean PSNR Y 100.00 U ", true},
        {a + " --ref-format i420", 0, "3 frames compared (A has 3, B 3): 3 identical", false},
        {a + " --ref-format=i420 --ref-size 16x8", 0, "3 identical", false},
        {a + " --ref-format i420 --ref-size 8x8", 1, "different pictures: 16x8 8-bit against 8x8",
         false},
        {a + " --format nv12 --ref-format i420", 0, "3 identical", false},
        {a + " --json", 1, "\"mean_psnr_y\":100.00,", true},
        {"compare '" + File(dump) + "' '" + File("own.y4m") + "' --ref-format i420", 2,
         "own.y4m is a YUV4MPEG2 file: its header gives its size and layout", false},
    };
    ASSERT_EQ(DumpTool("y4m '" + File(dump) + "' -o '" + File("own.y4m") + "'").status, 0);
    for (const Case& c : cases) {
        CommandResult result = DumpTool(c.args);
        EXPECT_EQ(result.status, c.status) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << c.args << "\n" << result.output;
        EXPECT_EQ(result.output.find(kHint) != std::string::npos, c.hint) << c.args << "\n"
                                                                          << result.output;
        // The layouts it names include NV21, whose chroma is NV12's swapped.
        EXPECT_EQ(result.output.find("(nv12, nv21, i420 or p010)") != std::string::npos, c.hint)
            << c.args << "\n"
            << result.output;
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
