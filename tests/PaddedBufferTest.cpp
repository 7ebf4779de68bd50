// kalvor-dump on a hardware codec's buffers: rows and planes padded past the
// visible picture, found from a file's size or pinned on the command line;
// and per-image captures of several channels, each image placed by its own
// CRC pair. The CRCs are computed here by zlib.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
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

// A 100x50 NV12 picture: no usual alignment is its packed size.
constexpr size_t kWidth = 100;
constexpr size_t kHeight = 50;
constexpr size_t kLuma = kWidth * kHeight;
constexpr size_t kPacked = kLuma * 3 / 2;
const char kWhole[] = "mntn_usr_video_001_[100x50]_8bit_DECODER_OUTPUT_chan_0.yuv";

// `packed` (NV12, or NV21: the chroma bytes are moved as they are) in a
// buffer of `stride` bytes a row and `rows` rows a plane, padding 0xff.
std::string Padded(const std::string& packed, size_t stride, size_t rows) {
    std::string buffer(stride * rows * 3 / 2, '\xff');
    for (size_t row = 0; row < kHeight; ++row) {
        buffer.replace(row * stride, kWidth, packed, row * kWidth, kWidth);
    }
    for (size_t row = 0; row < kHeight / 2; ++row) {
        buffer.replace(stride * rows + row * stride, kWidth, packed, kLuma + row * kWidth, kWidth);
    }
    return buffer;
}

class PaddedBufferTest : public ToolTest {
protected:
    PaddedBufferTest() : ToolTest("padded-buffer-", false) {}
    void SetUp() override {
        ToolTest::SetUp();
        for (unsigned n = 0; n < 4; ++n) {
            pictures_.push_back(RandomPicture(kPacked, 100 + n));
        }
    }
    std::string Quoted(const std::string& name) const { return "'" + File(name) + "'"; }
    // A whole-video capture of the first `frames` pictures in buffers of
    // `stride` x `rows`, and the packed file of the same pictures.
    void Capture(size_t frames, size_t stride, size_t rows) {
        std::string padded;
        std::string packed;
        for (size_t f = 0; f < frames; ++f) {
            padded += Padded(pictures_[f], stride, rows);
            packed += pictures_[f];
        }
        WriteFile(File(kWhole), padded);
        WriteFile(File("packed.nv12"), packed);
    }
    void Log(size_t frames) {
        std::string log;
        for (size_t f = 0; f < frames; ++f) {
            log += CrcLogLines(f, pictures_[f], kLuma);
        }
        WriteFile(File("video_decode_image.crc"), log);
    }
    std::vector<std::string> pictures_;
};

// The three outcomes of looking for a padding: one explains the size (used
// and said, with the options that pin it), several do (the CRC log beside
// decides, else the command stops asking for the options), none does (the
// cut frame of a packed capture).
TEST_F(PaddedBufferTest, PaddingFoundFromTheSizeOrAskedFor) {
    struct Case {
        const char* label;
        size_t frames;
        size_t stride;
        size_t rows;
        bool log;
        int status;
        const char* says;
    } cases[] = {
        {"one padding explains 3 frames", 3, 128, 64, false, 0,
         ": 36864 bytes, no whole number of packed 100x50 nv12 frames of 7500 bytes: read as a "
         "padded buffer, stride 128, plane height 64 (3 frames of 12288 bytes); --stride 128 "
         "--plane-height 64 pins it\n"},
        {"several explain 4 frames, no log, noise for pictures", 4, 128, 64, false, 2,
         "6 buffers fit it and the pictures do not tell them apart (no CRC log beside it): 2 "
         "frames of stride 256, plane height 64 (--stride 256 --plane-height 64); "},
        {"several explain 4 frames, the log decides", 4, 128, 64, true, 0,
         "stride 128, plane height 64 (4 frames of 12288 bytes), the one the CRC log bears out (4 "
         "pictures of 4 sampled frames in it; the next best, 2 frames of stride 128, plane height "
         "128: 0 of 2); --stride 128 --plane-height 64 pins it\n"},
        {"none explains 2 frames of 60 rows", 2, 128, 60, false, 0,
         "left out (a cut frame; a 100x50 nv12 frame of 7500 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(File("video_decode_image.crc"));
        Capture(c.frames, c.stride, c.rows);
        if (c.log) {
            Log(c.frames);
        }
        CommandResult crc = DumpTool("crc " + Quoted(kWhole));
        EXPECT_EQ(crc.status, c.status) << crc.output;
        EXPECT_NE(crc.output.find(c.says), std::string::npos) << crc.output;
        if (c.status == 2) {
            EXPECT_NE(crc.output.find(": give --stride and --plane-height"), std::string::npos);
            // Pinned, it reads.
            CommandResult pinned =
                DumpTool("crc " + Quoted(kWhole) + " --stride 128 --plane-height 64");
            EXPECT_EQ(pinned.status, 0) << pinned.output;
            EXPECT_EQ(pinned.output.find("padded buffer"), std::string::npos) << "nothing to say";
        }
        if (c.status == 0 && c.rows == 64) {
            std::string expected;
            for (size_t f = 0; f < c.frames; ++f) {
                expected += CrcLogLines(f, pictures_[f], kLuma);
            }
            EXPECT_NE(crc.output.find(expected), std::string::npos) << crc.output;
        }
    }
    // ls shows the bytes a frame takes where one padding explains the size.
    Capture(3, 128, 64);
    CommandResult ls = DumpTool("ls '" + root_ + "'");
    EXPECT_NE(ls.output.find(" 3 (12288 B) "), std::string::npos) << ls.output;
    Capture(4, 128, 64);
    // Several that fit and nothing to decide: no frame count, each buffer
    // with its own, and the line that lists them.
    ls = DumpTool("ls '" + root_ + "' --json");
    EXPECT_NE(ls.output.find("\"frames\":null,\"whole_frames\":null,\"frame_bytes\":null,"
                             "\"buffers\":[{\"layout\":\"nv12\",\"stride\":256,"),
              std::string::npos)
        << ls.output;
    EXPECT_NE(ls.output.find("{\"layout\":\"nv12\",\"stride\":128,\"plane_height\":64,"
                             "\"frame_bytes\":12288,\"frames\":4,\"whole_frames\":true,"
                             "\"padded\":true}]"),
              std::string::npos)
        << ls.output;
    EXPECT_EQ(ls.output.find("\"frames\":4,\"whole_frames\":true,\"frame_bytes\":12288,"),
              std::string::npos)
        << "no count of one buffer given as the file's";
}

// 625 frames in 128x64 buffers are 1024 packed frames to the byte: read
// packed, none of them would be in the log. The log beside the file says
// which reading is right; without one, pictures of noise tell none apart,
// and crc stops listing every buffer that fits, packed among them.
TEST_F(PaddedBufferTest, PaddedFramesAddingUpToPackedOnesAreReadAsTheLogBearsOut) {
    constexpr size_t kFrames = 625;
    std::string padded;
    std::string log;
    for (size_t f = 0; f < kFrames; ++f) {
        padded += Padded(pictures_[f % 4], 128, 64);
        log += CrcLogLines(f, pictures_[f % 4], kLuma);
    }
    ASSERT_EQ(padded.size() % kPacked, 0u);
    WriteFile(File(kWhole), padded);
    CommandResult packed = DumpTool("crc " + Quoted(kWhole));
    EXPECT_EQ(packed.status, 2) << packed.output;
    EXPECT_NE(packed.output.find("1024 frames packed (--stride 100 --plane-height 50); "),
              std::string::npos)
        << packed.output;
    EXPECT_NE(packed.output.find("625 frames of stride 128, plane height 64 (--stride 128 "
                                 "--plane-height 64)"),
              std::string::npos);
    EXPECT_EQ(packed.output.find("frame[0]-Luma"), std::string::npos) << "no guess printed";
    WriteFile(File("video_decode_image.crc"), log);
    CommandResult crc = DumpTool("crc " + Quoted(kWhole));
    EXPECT_EQ(crc.status, 0) << crc.output;
    EXPECT_NE(crc.output.find(": 7680000 bytes, a whole number of packed 100x50 nv12 frames of "
                              "7500 bytes: read as a padded buffer, stride 128, plane height 64 "
                              "(625 frames of 12288 bytes), the one the CRC log bears out (4 "
                              "pictures of 8 sampled frames in it; the next best, 1024 frames "
                              "packed: 0 of 8); --stride 128 --plane-height 64 pins it\n"),
              std::string::npos)
        << crc.output.substr(0, 600);
    EXPECT_EQ(crc.output.find("frame[625]-Luma"), std::string::npos);
    CommandResult check = DumpTool("check " + Quoted(kWhole));
    EXPECT_EQ(check.status, 0) << check.output.substr(0, 400);
    EXPECT_NE(check.output.find("625 captured frames: 625 match, 0 mismatch"), std::string::npos)
        << check.output.substr(check.output.size() > 400 ? check.output.size() - 400 : 0);
}

// Every picture command takes the options, and a geometry the picture does
// not fit, or above the bound, is bad usage.
TEST_F(PaddedBufferTest, StrideAndPlaneHeightOptions) {
    Capture(4, 128, 64);
    const std::string pin = " --stride 128 --plane-height 64";
    CommandResult y4mPacked =
        DumpTool("y4m " + Quoted("packed.nv12") + " --size 100x50 -o " + Quoted("packed.y4m"));
    ASSERT_EQ(y4mPacked.status, 0) << y4mPacked.output;
    CommandResult y4m = DumpTool("y4m " + Quoted(kWhole) + pin + " -o " + Quoted("padded.y4m"));
    ASSERT_EQ(y4m.status, 0) << y4m.output;
    EXPECT_TRUE(ReadFile(File("packed.y4m")) == ReadFile(File("padded.y4m")));
    CommandResult png =
        DumpTool("png " + Quoted(kWhole) + pin + " --frame 3 -o " + Quoted("p.png"));
    EXPECT_EQ(png.status, 0) << png.output;
    // A raw B padded as well, pinned with the --ref- options.
    WriteFile(File("b.raw"), ReadFile(File(kWhole)));
    CommandResult compare = DumpTool("compare " + Quoted(kWhole) + " " + Quoted("b.raw") + pin +
                                     " --ref-size 100x50 --ref-stride 128 --ref-plane-height 64");
    EXPECT_EQ(compare.status, 0) << compare.output;
    EXPECT_NE(compare.output.find("4 identical"), std::string::npos) << compare.output;
    Log(4);
    CommandResult check = DumpTool("check " + Quoted(kWhole) + pin);
    EXPECT_EQ(check.status, 0) << check.output;

    const struct {
        const char* args;
        const char* says;
    } bad[] = {
        {"crc FILE --stride 99", "a stride of 99 bytes for a 100x50 nv12 picture: a row takes 100"},
        {"y4m FILE --plane-height 49 -o -", "a plane height of 49 rows for a 100x50 nv12 picture"},
        {"check FILE --plane-height 65537", "bad value for --plane-height"},
        {"png FILE --stride 131073", "bad value for --stride"},
        {"compare FILE B --ref-size 100x50 --ref-stride 64", "a stride of 64 bytes"},
        {"crc FILE --stride 0", "bad value for --stride"},
    };
    for (const auto& b : bad) {
        std::string args = b.args;
        args.replace(args.find("FILE"), 4, Quoted(kWhole));
        if (args.find(" B ") != std::string::npos) {
            args.replace(args.find(" B "), 3, " " + Quoted("b.raw") + " ");
        }
        CommandResult result = DumpTool(args);
        EXPECT_EQ(result.status, 2) << args << "\n" << result.output;
        EXPECT_NE(result.output.find(b.says), std::string::npos) << args << "\n" << result.output;
    }
}

// The other geometries a buffer takes: I420's planes (half the stride,
// half the plane height each), an odd width whose interleaved chroma row is
// a byte longer than its luma row, and a dump followed while it grows.
TEST_F(PaddedBufferTest, PlanarOddAndFollowedBuffers) {
    struct Case {
        const char* label;
        size_t width, height, stride, rows;
        bool planar;
    } cases[] = {
        {"I420 100x50 in 128 x 64", 100, 50, 128, 64, true},
        {"NV12 33x17 in 64 x 32", 33, 17, 64, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t cw = (c.width + 1) / 2;
        const size_t ch = (c.height + 1) / 2;
        const size_t luma = c.width * c.height;
        const std::string packed = RandomPicture(luma + 2 * cw * ch, 7);
        // Chroma planes: I420's two of cw bytes a row, half the stride
        // apart; NV12's one of 2 cw bytes a row, the stride apart.
        const size_t planes = c.planar ? 2 : 1;
        const size_t chromaRow = c.planar ? cw : 2 * cw;
        const size_t chromaStride = c.planar ? c.stride / 2 : c.stride;
        std::string buffer(c.stride * c.rows + planes * chromaStride * ((c.rows + 1) / 2), '\xff');
        for (size_t row = 0; row < c.height; ++row) {
            buffer.replace(row * c.stride, c.width, packed, row * c.width, c.width);
        }
        for (size_t plane = 0; plane < planes; ++plane) {
            const size_t to = c.stride * c.rows + plane * chromaStride * ((c.rows + 1) / 2);
            const size_t from = luma + plane * chromaRow * ch;
            for (size_t row = 0; row < ch; ++row) {
                buffer.replace(to + row * chromaStride, chromaRow, packed, from + row * chromaRow,
                               chromaRow);
            }
        }
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string name = "mntn_usr_video_001_[" + size + "]_8bit_DECODER_OUTPUT_chan_0.yuv";
        WriteFile(File(name), buffer + buffer);
        WriteFile(File("packed.raw"), packed + packed);
        const std::string format = c.planar ? " --format i420" : "";
        const std::string pin = format + " --stride " + std::to_string(c.stride) +
                                " --plane-height " + std::to_string(c.rows);
        ASSERT_EQ(DumpTool("y4m " + Quoted("packed.raw") + " --size " + size + format + " -o " +
                           Quoted("packed.y4m"))
                      .status,
                  0);
        CommandResult y4m = DumpTool("y4m " + Quoted(name) + pin + " -o " + Quoted("padded.y4m"));
        ASSERT_EQ(y4m.status, 0) << y4m.output;
        EXPECT_TRUE(ReadFile(File("packed.y4m")) == ReadFile(File("padded.y4m")));
        CommandResult crc = DumpTool("crc " + Quoted(name) + pin);
        EXPECT_EQ(crc.output, CrcLogLines(0, packed, luma) + CrcLogLines(1, packed, luma));
        CommandResult followed = DumpTool("y4m " + Quoted(name) + pin + " --follow --idle 0.2 -o " +
                                          Quoted("followed.y4m"));
        EXPECT_EQ(followed.status, 0) << followed.output;
        EXPECT_TRUE(ReadFile(File("packed.y4m")) == ReadFile(File("followed.y4m")));
    }
}

// NV21 reads as the same picture with its chroma the other way round; its
// CRC covers the chroma as stored. --crc-area buffer checks CRCs over the
// whole allocated planes, padding included.
TEST_F(PaddedBufferTest, Nv21AndCrcsOverTheWholeBuffer) {
    std::string nv21 = pictures_[0];
    for (size_t i = kLuma; i < kPacked; i += 2) {
        std::swap(nv21[i], nv21[i + 1]);
    }
    WriteFile(File(kWhole), Padded(nv21, 128, 64) + Padded(nv21, 128, 64) + Padded(nv21, 128, 64));
    WriteFile(File("packed.nv12"), pictures_[0] + pictures_[0] + pictures_[0]);
    ASSERT_EQ(
        DumpTool("y4m " + Quoted("packed.nv12") + " --size 100x50 -o " + Quoted("a.y4m")).status,
        0);
    CommandResult y4m = DumpTool("y4m " + Quoted(kWhole) + " --format nv21 -o " + Quoted("b.y4m"));
    ASSERT_EQ(y4m.status, 0) << y4m.output;
    EXPECT_TRUE(ReadFile(File("a.y4m")) == ReadFile(File("b.y4m")));
    CommandResult crc = DumpTool("crc " + Quoted(kWhole) + " --format nv21");
    EXPECT_NE(crc.output.find(CrcLogLines(0, nv21, kLuma)), std::string::npos) << crc.output;

    const std::string buffer = Padded(pictures_[0], 128, 64);
    WriteFile(File(kWhole), buffer);
    WriteFile(File("video_decode_image.crc"), CrcLogLines(7, buffer, 128 * 64));
    const std::string pin = " --stride 128 --plane-height 64";
    CommandResult whole = DumpTool("check " + Quoted(kWhole) + pin + " --crc-area buffer");
    EXPECT_EQ(whole.status, 0) << whole.output;
    EXPECT_NE(whole.output.find("log frame 7: match"), std::string::npos) << whole.output;
    CommandResult visible = DumpTool("check " + Quoted(kWhole) + pin);
    EXPECT_EQ(visible.status, 1) << visible.output;
}

// Three channels in per-image mode: one counter numbers the images of all
// of them, and the log holds the pictures in the order the threads reached
// the CRC writer, not the images' order. Each image is placed by its pair.
TEST_F(PaddedBufferTest, ImagesOfThreeChannelsPlacedEachByItsPair) {
    constexpr unsigned kRounds = 8;
    constexpr unsigned kChannels = 3;
    auto picture = [](unsigned channel, unsigned round) {
        return RandomPicture(kPacked, 1000 * channel + round);
    };
    // The log: each round's channels in a rotating order.
    std::string log;
    unsigned number = 50;  // the process decoded before the switch was flipped
    for (unsigned round = 0; round < kRounds; ++round) {
        for (unsigned k = 0; k < kChannels; ++k) {
            log += CrcLogLines(number++, picture((round + k) % kChannels, round), kLuma);
        }
    }
    // The same picture twice in the log: a still of channel 2 at round 7.
    log += CrcLogLines(number++, picture(2, 7), kLuma);
    WriteFile(File("video_decode_image.crc"), log);
    auto write = [&](unsigned channel, unsigned round, const std::string& bytes) {
        const unsigned image = round * kChannels + channel + 1;
        char name[80];
        std::snprintf(name, sizeof(name), "mntn_usr_001_img_[100x50]_%04u_DECODER_OUTPUT.yuv",
                      image);
        WriteFile(File(name), bytes);
        struct timespec times[2] = {{1700000000 + image, 0}, {1700000000 + image, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, File(name).c_str(), times, 0), 0);
    };
    for (unsigned round = 0; round < kRounds; ++round) {
        for (unsigned channel = 0; channel < kChannels; ++channel) {
            write(channel, round, picture(channel, round));
        }
    }
    const std::string check = "check '" + root_ + "' --port DECODER_OUTPUT";
    CommandResult clean = DumpTool(check);
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_NE(clean.output.find("24 captured frames: 24 match, 0 mismatch, 0 not in the log"),
              std::string::npos)
        << clean.output;
    EXPECT_NE(clean.output.find("1 captured images fit as well at other log frames"),
              std::string::npos)
        << clean.output;
    CommandResult json = DumpTool(check + " --json");
    EXPECT_NE(json.output.find("\"ambiguous\":true,\"ambiguous_frames\":1,"), std::string::npos)
        << json.output;

    // Image 14 (channel 1 of round 4) changed after the decoder logged it.
    std::string changed = picture(1, 4);
    changed[kLuma + 3] ^= 0x10;
    write(1, 4, changed);
    CommandResult spoiled = DumpTool(check);
    EXPECT_EQ(spoiled.status, 1) << spoiled.output;
    EXPECT_NE(spoiled.output.find("23 match, 1 mismatch, 0 not in the log"), std::string::npos)
        << spoiled.output;
    EXPECT_NE(spoiled.output.find("frame 13 (mntn_usr_001_img_[100x50]_0014_DECODER_OUTPUT.yuv): "
                                  "log frame 62: mismatch"),
              std::string::npos)
        << spoiled.output;
}

// The counter starts again when a module runs out: a later capture's
// images overwrite the first ones of the capture before, which ls and the
// report say.
TEST_F(PaddedBufferTest, ImageNumbersThatAreNotARunAreSaid) {
    const char* names[] = {"mntn_usr_001_img_[100x50]_0003_DECODER_OUTPUT.yuv",
                           "mntn_usr_001_img_[100x50]_0004_DECODER_OUTPUT.yuv",
                           "mntn_usr_001_img_[100x50]_0001_DECODER_OUTPUT.yuv",
                           "mntn_usr_001_img_[100x50]_0002_DECODER_OUTPUT.yuv"};
    for (int i = 0; i < 4; ++i) {
        WriteFile(File(names[i]), pictures_[static_cast<size_t>(i)]);
        struct timespec times[2] = {{1700000000 + i, 0}, {1700000000 + i, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, File(names[i]).c_str(), times, 0), 0);
    }
    const std::string said =
        "capture 1 (DECODER_OUTPUT): images 3 to 4, 2 missing (1, 2): the image counter started "
        "again and later images overwrote them";
    CommandResult ls = DumpTool("ls '" + root_ + "'");
    EXPECT_NE(ls.output.find(said), std::string::npos) << ls.output;
    EXPECT_EQ(ls.output.find("capture 2"), std::string::npos) << "capture 2 is a run";
    ASSERT_EQ(DumpTool("report '" + root_ + "' -o " + Quoted("r.html")).status, 0);
    EXPECT_NE(ReadFile(File("r.html")).find(said), std::string::npos);
}

// What the commands say of a buffer given or found that the evidence
// speaks against: each case one command line on 4 frames in 128x64
// buffers, its exit status and the words it must say, or must not.
TEST_F(PaddedBufferTest, BuffersGivenOrFoundAgainstTheEvidenceAreSaid) {
    Capture(4, 128, 64);
    Log(4);
    const struct {
        const char* label;
        const char* args;  // FILE: the capture
        int status;
        const char* says;
        const char* never;  // or null
    } cases[] = {
        {"a wrong stride, answered with the buffer the log bears out",
         "check FILE --stride 100 --plane-height 64", 1,
         "read as 4 frames of stride 128, plane height 64, 4 of 4 sampled frames are: --stride "
         "128 --plane-height 64",
         "different runs or streams"},
        {"a wrong format, answered with the other depth's buffer the log bears out",
         "check FILE --format p010", 1, "4 of 4 sampled frames are: --stride 128 --plane-height 64",
         "different runs or streams"},
        {"the same said by y4m, which reads as given",
         "y4m FILE --stride 100 --plane-height 64 -o -", 0,
         "the buffer given (--stride 100 --plane-height 64) puts none of its", "a cut frame"},
        {"--stride alone names the plane height missing", "crc FILE --stride 128", 0,
         "--stride alone reads a plane height of 50 rows, the picture's: give --plane-height too; "
         "read as a padded buffer, stride 128, plane height 64 (4 frames of 12288 bytes)",
         "(a cut frame;"},
        {"a stride below an odd width's chroma row refused",
         "crc ODD --stride 101 --plane-height 64", 2,
         "a stride of 101 bytes for a 101x50 nv12 picture: a chroma row takes 102 bytes", nullptr},
        {"the packed odd width still read as packed", "crc ODD --stride 101 --plane-height 50", 0,
         "frame[0]-Luma: ", nullptr},
        {"a raw reference in doubt asks for its own options", "compare FILE REF", 2,
         "(--ref-stride 128 --ref-plane-height 64)", "give --stride"},
        {"and names them in its advice", "compare FILE REF", 2,
         "give --ref-stride and --ref-plane-height of the right one", nullptr},
    };
    const std::string odd = "mntn_usr_video_001_[101x50]_8bit_DECODER_OUTPUT_chan_0.yuv";
    WriteFile(File(odd), RandomPicture(101 * 50 + 102 * 25, 9));
    WriteFile(File("reference.raw"), RandomPicture(4 * 12288, 11));  // noise the log lacks
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string args = c.args;
        if (args.find("FILE") != std::string::npos) {
            args.replace(args.find("FILE"), 4, Quoted(kWhole));
        }
        if (args.find("ODD") != std::string::npos) {
            args.replace(args.find("ODD"), 3, Quoted(odd));
        }
        if (args.find("REF") != std::string::npos) {
            args.replace(args.find("REF"), 3, Quoted("reference.raw"));
        }
        CommandResult result = DumpTool(args);
        EXPECT_EQ(result.status, c.status) << result.output.substr(0, 600);
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output.substr(0, 600);
        if (c.never != nullptr) {
            EXPECT_EQ(result.output.find(c.never), std::string::npos)
                << result.output.substr(0, 600);
        }
    }
}

// A log beside the capture that is a symbolic link is refused by every
// reading of it, once: the buffer is not decided through it, and check
// names it.
TEST_F(PaddedBufferTest, ALinkedLogIsRefusedOnceEverywhere) {
    Capture(4, 128, 64);
    Log(4);
    std::filesystem::rename(File("video_decode_image.crc"), File("real.crc"));
    std::filesystem::create_symlink(File("real.crc"), File("video_decode_image.crc"));
    CommandResult check = DumpTool("check " + Quoted(kWhole));
    EXPECT_EQ(check.status, 1) << check.output;
    const std::string refused = "video_decode_image.crc: a symbolic link";
    ASSERT_NE(check.output.find(refused), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find(refused), check.output.rfind(refused)) << "said once";
    EXPECT_EQ(check.output.find("the one the CRC log bears out"), std::string::npos)
        << "no buffer decided through the link";
    // Named on the command line, it is read as named.
    CommandResult named =
        DumpTool("check " + Quoted(kWhole) + " --log " + Quoted("video_decode_image.crc"));
    EXPECT_EQ(named.status, 0) << named.output;
}

// An image whose name gives no depth fits an 8-bit padded buffer and a
// packed 10-bit picture alike: the buffers listed name --format, and the
// advice asks for it.
TEST_F(PaddedBufferTest, DoubtAcrossLayoutsNamesTheFormat) {
    const std::string image = "mntn_usr_002_img_[64x48]_0001_DECODER_OUTPUT.yuv";
    WriteFile(File(image), RandomPicture(64 * 48 * 3, 5));  // 9216 bytes
    CommandResult crc = DumpTool("crc " + Quoted(image));
    EXPECT_EQ(crc.status, 2) << crc.output;
    EXPECT_NE(crc.output.find("(--stride 128 --plane-height 48 --format nv12)"), std::string::npos)
        << crc.output;
    EXPECT_NE(crc.output.find("(--stride 128 --plane-height 48 --format p010)"), std::string::npos)
        << crc.output;
    EXPECT_NE(crc.output.find("give --stride and --plane-height and --format"), std::string::npos);
}

// ls's columns stay aligned whatever a row's FRAMES says, and the report
// shows a capture in doubt as the first frame in each buffer that fits,
// with the missing CRC log among the logs.
TEST_F(PaddedBufferTest, ListingAlignedAndDoubtShownOnThePage) {
    Capture(4, 128, 64);  // noise, no log: in doubt
    WriteFile(File("mntn_usr_video_002_[100x50]_8bit_DECODER_OUTPUT_chan_0.yuv"),
              Padded(pictures_[0], 128, 64) + Padded(pictures_[1], 128, 64) +
                  Padded(pictures_[2], 128, 64));  // one buffer fits: 3 (12288 B)
    CommandResult ls = DumpTool("ls '" + root_ + "'");
    ASSERT_EQ(ls.status, 0) << ls.output;
    std::istringstream lines(ls.output);
    std::string line;
    std::getline(lines, line);
    const size_t file = line.find("FILE");
    size_t rows = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("whole video", 0) == 0) {
            EXPECT_EQ(line.find("mntn_usr_video"), file) << ls.output;
            ++rows;
        }
    }
    EXPECT_EQ(rows, 2u) << ls.output;
    EXPECT_NE(ls.output.find("? (6 buffers)"), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find(" 3 (12288 B) "), std::string::npos) << ls.output;

    ASSERT_EQ(DumpTool("report '" + root_ + "' -o " + Quoted("r.html")).status, 0);
    const std::string page = ReadFile(File("r.html"));
    EXPECT_NE(page.find("buffers fit the capture&#39;s size and the pictures do not tell them "
                        "apart"),
              std::string::npos);
    EXPECT_NE(page.find("<figcaption>4 frames of stride 128, plane height 64: --stride 128 "
                        "--plane-height 64</figcaption>"),
              std::string::npos);
    EXPECT_NE(page.find("<li>no video_decode_image.crc</li>"), std::string::npos);
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
