// kalvor-dump: the files it makes, as viewers read them back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "PngRead.h"
#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using namespace Vendor::Kalvor::Testing;

// Fixture for the tests of the command line tool. The tests share one pattern: write input files
// with WriteFile, run the tool with DumpTool, then check the exit status, the text it printed and
// the files it made.
class DumpToolTest : public ToolTest {
protected:
    DumpToolTest() : ToolTest("dump-tool-", false) {}
    // The dump names hold square brackets, which an unquoted shell word would treat as a glob
    // pattern. Single quotes keep the path literal, so a path put in here must not hold a single
    // quote itself.
    std::string Quoted(const std::string& name) const { return "'" + File(name) + "'"; }
};

// Makes noise that is the same on each run: mt19937's sequence is fixed by the C++ standard, so
// one seed and size give one string. Tests rely on this to build the same frame twice from its
// seed. With p010 set, size must be even, because the loop writes two bytes a step.
std::string RandomBytes(size_t size, unsigned seed, bool p010) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += p010 ? 2 : 1) {
        if (p010) {
            // P010 keeps its ten bits at the top of a 16-bit little-endian word, with the low six
            // bits zero. A sample of 0x3ff becomes 0xffc0, stored as the bytes c0 ff.
            uint16_t sample = static_cast<uint16_t>((random() & 0x3ff) << 6);
            bytes[i] = static_cast<char>(sample & 0xff);
            bytes[i + 1] = static_cast<char>(sample >> 8);
        } else {
            bytes[i] = static_cast<char>(random() & 0xff);
        }
    }
    return bytes;
}

// compare sets A's frame 0 against the reference frame it shows: a capture
// armed in the middle of a clip against the whole clip, a black intro the
// capture begins in, a first frame that differs, a lossy reference, a
// still picture; --ref-start pins it.
TEST_F(DumpToolTest, CompareFindsTheReferenceFrameTheCaptureStartsAt) {
    // The size in the name gives A its geometry. The reference, ref.raw, has no size in its name
    // and is read with the same one.
    const char name[] = "mntn_usr_video_001_[16x8]_8bit_DECODER_OUTPUT_chan_0.yuv";
    // 128 luma bytes and 64 chroma bytes, so 192 a frame.
    constexpr size_t kFrame = 16 * 8 * 3 / 2;
    // Small pictures fit several paddings: both are packed.
    const std::string kPacked =
        " --stride 16 --plane-height 8 --ref-stride 16 --ref-plane-height 8";
    // Seeds each frame with its own number, so a frame has the same bytes wherever it is used:
    // pictures(5, 15) is exactly the last 15 frames of pictures(0, 20). That is what makes the
    // expected start of 5 true by construction.
    auto pictures = [&](unsigned first, unsigned count) {
        std::string bytes;
        for (unsigned n = first; n < first + count; ++n) {
            bytes += RandomBytes(kFrame, n, false);
        }
        return bytes;
    };
    // Limited-range black: luma 16 and neutral chroma 128, in 128 + 64 = 192 bytes, the size of
    // one frame.
    const std::string black = std::string(16 * 8, '\x10') + std::string(16 * 8 / 2, '\x80');
    auto repeated = [](const std::string& frame, int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i) {
            bytes += frame;
        }
        return bytes;
    };
    // Flips one bit in a luma byte of the capture's first frame. The other 14 frames still equal
    // the reference, so the start has to be found without frame 0 matching.
    std::string altered = pictures(5, 15);
    altered[3] = static_cast<char>(altered[3] ^ 0x40);
    // Changes the lowest bit of one byte in seven across the clip. A frame of 192 bytes holds at
    // least 27 of these, so no frame is identical to its source, but the PSNR against the right
    // frame is far above that against unrelated noise.
    std::string lossy = pictures(5, 15);
    for (size_t i = 0; i < lossy.size(); i += 7) {
        lossy[i] = static_cast<char>(lossy[i] ^ 1);
    }
    // In these rows status 0 means all frames are the same and the counts agree, 1 means a
    // difference in pixels or in the number of frames, and 2 a bad option value. The black intros
    // have several places where single frames match, and the length settles it: 10 - 6 = 4 and 30
    // - 26 = 4. In the longer one the first 16 capture frames are all black, so the look has to
    // reach 32, which takes in six frames of noise.
    struct Case {
        const char* what;
        std::string reference;
        std::string capture;
        std::string options;
        int status;
        std::vector<std::string> says;
        // False also for the still picture. Its 4 frames fit the reference's 10 equal ones at any
        // start from 0 to 6, so nothing singles out a start, and the comparison stays at frame 0
        // without this line.
        bool startSaid;  // "capture frame 0 is reference frame" on standard error
    } cases[] = {
        {"armed at frame 5 of 20",
         pictures(0, 20),
         pictures(5, 15),
         "",
         0,
         {"kalvor-dump: capture frame 0 is reference frame 5 (the same pictures: 15 of the 15 "
          "frames looked at); --ref-start N pins it\n",
          "15 frames compared (A has 15, B 15 from its frame 5): 15 identical"},
         true},
        {"armed at frame 4 of a black intro of 10",
         repeated(black, 10) + pictures(10, 20),
         repeated(black, 6) + pictures(10, 20),
         "",
         0,
         {"capture frame 0 is reference frame 4 (the same pictures: 16 of the 16 frames looked "
          "at)",
          "26 frames compared (A has 26, B 26 from its frame 4): 26 identical"},
         true},
        {"armed at frame 4 of a black intro of 30, longer than the first look",
         repeated(black, 30) + pictures(30, 20),
         repeated(black, 26) + pictures(30, 20),
         "",
         0,
         {"capture frame 0 is reference frame 4 (the same pictures: 32 of the 32 frames looked "
          "at)",
          "46 frames compared (A has 46, B 46 from its frame 4): 46 identical"},
         true},
        {"the capture's first frame differs",
         pictures(0, 20),
         altered,
         "",
         1,
         {"capture frame 0 is reference frame 5 (the same pictures: 14 of the 15 frames looked "
          "at)",
          "14 identical; first difference at frame 0"},
         true},
        {"a lossy reference: no picture the same",
         pictures(0, 20),
         lossy,
         "",
         1,
         {"capture frame 0 is reference frame 5 (the best match, mean PSNR Y "},
         true},
        {"a still picture: frame 0, as before",
         repeated(black, 10),
         repeated(black, 4),
         "",
         1,
         {"kalvor-dump: the capture has 4 frames, the reference 10: the first 4 of each are "
          "compared\n",
          "4 frames compared (A has 4, B 10): 4 identical"},
         false},
        {"--ref-start pins it",
         pictures(0, 20),
         pictures(5, 15),
         " --ref-start 0",
         1,
         {"15 frames compared (A has 15, B 20): 0 identical"},
         false},
        {"--ref-start past the reference's end",
         pictures(0, 20),
         pictures(5, 15),
         " --ref-start 20",
         2,
         {"--ref-start 20: the reference has 20 frames"},
         false},
    };
    // Both files are written anew for each case under the same names, so no case sees the pictures
    // of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(File(name), c.capture);
        WriteFile(File("ref.raw"), c.reference);
        CommandResult result =
            DumpTool("compare " + Quoted(name) + " " + Quoted("ref.raw") + kPacked + c.options);
        EXPECT_EQ(result.status, c.status) << result.output;
        for (const std::string& says : c.says) {
            EXPECT_NE(result.output.find(says), std::string::npos) << says << "\n" << result.output;
        }
        // Checks the message both ways: it must be there when a start was found, and absent when
        // the start was pinned, refused or left at 0.
        EXPECT_EQ(result.output.find("capture frame 0 is reference frame") != std::string::npos,
                  c.startSaid)
            << result.output;
    }
    // The JSON says where B began.
    WriteFile(File(name), pictures(5, 15));
    WriteFile(File("ref.raw"), pictures(0, 20));
    // The same clip as the first case, armed at frame 5. The closing brace in the expected text
    // also fixes reference_start as the last member of its object.
    CommandResult json =
        DumpTool("compare " + Quoted(name) + " " + Quoted("ref.raw") + kPacked + " --json");
    EXPECT_NE(json.output.find("\"same\":true,\"reference_start\":5}"), std::string::npos)
        << json.output;
}

// The sizes are chosen so that the frame counts can be checked by hand. A 4x2 picture has 8 luma
// and 4 chroma samples: 12 bytes at 8 bits and 24 bytes at 10 bits.
TEST_F(DumpToolTest, LsListsDumpsAndCountsTheRest) {
    WriteFile(File("mntn_usr_002_img_[4x2]_0001_DECODER_OUTPUT.yuv"), std::string(12, 'y'));
    // 50 bytes are two frames of 24 and 2 bytes more, so the listing has to give 2 frames and say
    // that they are not whole.
    WriteFile(File("mntn_usr_video_001_[4x2]_10bit_DECODER_OUTPUT_chan_3.yuv"),
              std::string(50, 'y'));
    WriteFile(File("mntn_usr_video_000_DECODER_INPUT_chan_3.bin"), "packets");
    WriteFile(File("video_roi_data.txt"), "roi\n");
    // This file and the empty one after it match no dump name. They make up the 2 files counted as
    // skipped.
    WriteFile(File("notes.txt"), "not a dump");
    WriteFile(File("core"), "");
    CommandResult json = DumpTool("ls --json '" + root_ + "'");
    ASSERT_EQ(json.status, 0) << json.output;
    // The modification time is whatever the clock says during the run, so the expected text stops
    // after the first two digits of the year.
    EXPECT_NE(json.output.find(
                  "{\"file\":\"mntn_usr_002_img_[4x2]_0001_DECODER_OUTPUT.yuv\",\"kind\":\"image\","
                  "\"module\":2,\"port\":\"DECODER_OUTPUT\",\"width\":4,\"height\":2,"
                  "\"bit_depth\":8,\"layout\":\"nv12\",\"frames\":1,\"whole_frames\":true,"
                  "\"capture\":1,\"bytes\":12,\"modified\":\"20"),
              std::string::npos)
        << json.output;
    EXPECT_NE(json.output.find("\"kind\":\"whole video\",\"module\":1,\"port\":\"DECODER_OUTPUT\","
                               "\"channel\":3,\"width\":4,\"height\":2,\"bit_depth\":10,"
                               "\"layout\":\"p010\",\"frames\":2,\"whole_frames\":false,"
                               "\"bytes\":50,\"modified\":"),
              std::string::npos)
        << "24 bytes a frame: two and a part";
    EXPECT_NE(json.output.find("\"kind\":\"input stream\",\"module\":0,\"port\":\"DECODER_INPUT\","
                               "\"channel\":3,\"bytes\":7,"),
              std::string::npos);
    EXPECT_NE(
        json.output.find("{\"file\":\"video_roi_data.txt\",\"kind\":\"side data\",\"bytes\":4,"),
        std::string::npos);
    EXPECT_NE(json.output.find("2 files that are not dumps skipped"), std::string::npos);

    CommandResult table = DumpTool("ls '" + root_ + "'");
    ASSERT_EQ(table.status, 0);
    // The table's form of the count that JSON gives as frames 2 with whole_frames false.
    EXPECT_NE(table.output.find("2+part"), std::string::npos) << table.output;

    // A port name is the codec's own text: control bytes in it are shown
    // escaped in the table, never sent to the terminal.
    WriteFile(File("mntn_usr_003_img_P\x1b[2J\tX.bin"), "frame");
    // The directory is listed again because the file with control bytes was added after the first
    // table. Both places where its text shows are checked: the port column and the file name at
    // the end of the row.
    table = DumpTool("ls '" + root_ + "'");
    ASSERT_EQ(table.status, 0);
    // One raw escape byte anywhere in the output fails this, whichever column it came from.
    EXPECT_EQ(table.output.find('\x1b'), std::string::npos) << table.output;
    EXPECT_NE(table.output.find("P\\x1b[2J\\tX  "), std::string::npos) << table.output;
    EXPECT_NE(table.output.find("mntn_usr_003_img_P\\x1b[2J\\tX.bin\n"), std::string::npos);
    // A directory that can't be read is status 1, a failure at run time, not the 2 of a wrong
    // command line.
    EXPECT_EQ(DumpTool("ls '" + root_ + "/missing'").status, 1);
}

// A temporary the library left beside the dumps (a crash between its write
// and its rename, or a write under way) is named with its process, whether
// that still runs, and its bytes; not counted among the other files.
TEST_F(DumpToolTest, LsNamesTemporariesLeftBehind) {
    // A process that has ended: a child's pid after it is reaped.
    pid_t gone = fork();
    // The child leaves through _exit, which skips the exit handlers and stdio buffers it copied
    // from the test process. With exit, buffered test output could be printed twice.
    if (gone == 0) {
        _exit(0);
    }
    // fork returns -1 on failure, and a wait on -1 would mean any child. The check has to come
    // before the wait. Reaping matters too: until then the ended child is a zombie whose pid still
    // exists.
    ASSERT_GT(gone, 0);
    (void)WaitForChild(gone);
    const std::string crashed =
        ".kalvordfx-" + std::to_string(gone) + "-0123456789abcdef0123456789abcdef.tmp";
    // The test's own pid is sure to belong to a live process while the tool runs, as the test is
    // waiting for it.
    const std::string running = ".kalvordfx-" + std::to_string(getpid()) + "-00ff.tmp";
    WriteFile(File(crashed), std::string(300, 'y'));
    WriteFile(File(running), std::string(7, 'y'));
    // The part after the prefix is no process number, so this one is treated as an ordinary
    // foreign file. It is the 1 file in the skipped count below, which shows that the two real
    // temporaries are not in it.
    WriteFile(File(".kalvordfx-x.tmp"), "not one of ours");
    CommandResult table = DumpTool("ls '" + root_ + "'");
    ASSERT_EQ(table.status, 0) << table.output;
    EXPECT_NE(table.output.find(crashed + ": a temporary of process " + std::to_string(gone) +
                                ", 300 bytes; the process no longer runs"),
              std::string::npos)
        << table.output;
    EXPECT_NE(table.output.find(running + ": a temporary of process " + std::to_string(getpid()) +
                                ", 7 bytes; the process still runs"),
              std::string::npos)
        << table.output;
    EXPECT_NE(table.output.find("1 file that is not a dump skipped"), std::string::npos);
    CommandResult json = DumpTool("ls --json '" + root_ + "'");
    ASSERT_EQ(json.status, 0) << json.output;
    // The JSON carries the same facts as the table's words: pid, whether it runs, and the 300
    // bytes written above.
    EXPECT_NE(json.output.find("{\"file\":\"" + crashed + "\",\"kind\":\"temporary\",\"pid\":" +
                               std::to_string(gone) + ",\"running\":false,\"bytes\":300}"),
              std::string::npos)
        << json.output;
    // The report is written into the directory it describes. The check is for the crashed
    // temporary's line in the finished page.
    CommandResult report = DumpTool("report '" + root_ + "' -o '" + root_ + "/page.html'");
    ASSERT_EQ(report.status, 0) << report.output;
    EXPECT_NE(ReadFile(root_ + "/page.html").find(crashed + ": a temporary of process"),
              std::string::npos);
}

// ls gives each image the capture it belongs to: in the order the images
// were written, the shared counter starting again begins the next capture.
TEST_F(DumpToolTest, LsNumbersTheCapturesOfAnImageSeries) {
    // Listed out of time order, so neither the order of the array nor that of the names gives the
    // answer. By time the counters run 1, 2, 3, then 3, then 1, 2. A counter that doesn't rise
    // begins a new capture, so the groups are 1, 2 and 3. The counter is shared by modules and
    // ports: 0001 of ENCODER_INPUT and 0002 of DECODER_OUTPUT are one capture.
    struct Image {
        const char* name;
        int second;  // modification time, after 2023-11-14 22:13:20
        const char* capture;
    } images[] = {
        {"mntn_usr_001_img_[4x2]_0001_DECODER_OUTPUT.yuv", 10, "3"},
        {"mntn_usr_001_img_[4x2]_0002_ENCODER_INPUT.yuv", 11, "3"},
        {"mntn_usr_001_img_[4x2]_0001_ENCODER_INPUT.yuv", 1, "1"},
        {"mntn_usr_001_img_[4x2]_0002_DECODER_OUTPUT.yuv", 2, "1"},
        {"mntn_usr_001_img_[4x2]_0003_DECODER_OUTPUT.yuv", 3, "1"},
        {"mntn_usr_002_img_[4x2]_0003_DECODER_OUTPUT.yuv", 5, "2"},
    };
    for (const Image& image : images) {
        WriteFile(File(image.name), std::string(12, 'y'));
        // Sets access and modification time alike. Files written in quick succession could
        // otherwise carry times too close to order them, and the expected numbers depend on this
        // order.
        struct timespec times[2] = {{1700000000 + image.second, 0}, {1700000000 + image.second, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, File(image.name).c_str(), times, 0), 0);
    }
    CommandResult json = DumpTool("ls --json '" + root_ + "'");
    ASSERT_EQ(json.status, 0) << json.output;
    for (const Image& image : images) {
        size_t at = json.output.find(std::string("{\"file\":\"") + image.name);
        ASSERT_NE(at, std::string::npos) << image.name;
        // Cuts out the one line of this image, so that a capture number on another image's line
        // can't satisfy the check. If no newline follows, substr stops at the end of the output.
        std::string line = json.output.substr(at, json.output.find('\n', at) - at);
        // The comma after the number makes the match exact: without it, 1 would also match 10.
        EXPECT_NE(line.find(std::string("\"capture\":") + image.capture + ","), std::string::npos)
            << line;
    }
}

// A round trip through an independent reader: the tool writes YUV4MPEG2, ffmpeg turns it back into
// the dump's own layout, and the result must equal the input byte for byte.
TEST_F(DumpToolTest, Y4mReadsBackToTheSamePixels) {
    if (!RequireFfmpeg()) {
        return;
    }
    struct Case {
        const char* name;
        bool p010;
        const char* pixelFormat;
    } cases[] = {
        {"mntn_usr_video_001_[32x16]_8bit_DECODER_OUTPUT_chan_0.yuv", false, "nv12"},
        {"mntn_usr_video_001_[32x16]_10bit_DECODER_OUTPUT_chan_0.yuv", true, "p010le"},
        {"mntn_usr_002_img_[32x16]_0001_ENCODER_INPUT.yuv", false, "nv12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 32x16 gives 768 bytes a frame at 8 bits and 1536 at 10 bits.
        const size_t frame = 32 * 16 * 3 / 2 * (c.p010 ? 2 : 1);
        // An image dump holds a single picture, so it gets one frame. The video dumps get three,
        // which also exercises the step from one frame to the next.
        const int frames = std::string(c.name).find("_img_") != std::string::npos ? 1 : 3;
        const std::string input = RandomBytes(frame * frames, 7, c.p010);
        WriteFile(File(c.name), input);
        CommandResult y4m = DumpTool("y4m " + Quoted(c.name) + " -o " + Quoted("out.y4m"));
        ASSERT_EQ(y4m.status, 0) << y4m.output;
        // The -y option lets ffmpeg overwrite back.raw from the case before. The pixel format asks
        // for interleaved chroma again, since the YUV4MPEG2 file holds U and V as separate planes.
        CommandResult back =
            RunCommand("ffmpeg -loglevel error -y -i " + Quoted("out.y4m") +
                       " -f rawvideo -pix_fmt " + c.pixelFormat + " " + Quoted("back.raw"));
        ASSERT_EQ(back.status, 0) << back.output;
        // Compared inside EXPECT_TRUE, so a failure prints this short message and not the binary
        // contents of both strings.
        EXPECT_TRUE(ReadFile(File("back.raw")) == input) << "pixels changed on the way";
    }
}

// --color-range adds the XCOLORRANGE word ffmpeg writes for a stream that
// signals its range, after the chroma words; ffprobe reads it back, and
// compare still reads the file as a reference.
TEST_F(DumpToolTest, Y4mColorRangeWritesTheWordFfmpegWrites) {
    const std::string eight = "mntn_usr_video_001_[4x2]_8bit_DECODER_OUTPUT_chan_0.yuv";
    const std::string ten = "mntn_usr_video_001_[4x2]_10bit_DECODER_OUTPUT_chan_0.yuv";
    // One frame in each file: 12 bytes at 8 bits, 24 at 10.
    WriteFile(File(eight), RandomBytes(12, 4, false));
    WriteFile(File(ten), RandomBytes(24, 4, true));
    struct Case {
        // Begins with the quoted dump name, and options come after a space. The compare step below
        // cuts the name out again at the first space, so a new row must keep this order, and the
        // directory's path must hold no space.
        std::string args;
        std::string header;   // the first line, "" for none
        const char* ffprobe;  // ffprobe's color_range
    } cases[] = {
        {Quoted(eight), "YUV4MPEG2 W4 H2 F30:1 Ip A1:1 C420mpeg2 XYSCSS=420MPEG2", "unknown"},
        {Quoted(eight) + " --color-range limited",
         "YUV4MPEG2 W4 H2 F30:1 Ip A1:1 C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=LIMITED", "tv"},
        {Quoted(ten) + " --color-range=full",
         "YUV4MPEG2 W4 H2 F30:1 Ip A1:1 C420p10 XYSCSS=420P10 XCOLORRANGE=FULL", "pc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CommandResult y4m = DumpTool("y4m " + c.args + " -o " + Quoted("out.y4m"));
        ASSERT_EQ(y4m.status, 0) << y4m.output;
        const std::string written = ReadFile(File("out.y4m"));
        // The whole first line is compared, so the order of the words counts as well as their
        // presence. The first row shows that without the option no range word is written.
        EXPECT_EQ(written.substr(0, written.find('\n')), c.header);
        const std::string dump = c.args.substr(0, c.args.find(' '));
        CommandResult compare = DumpTool("compare " + dump + " " + Quoted("out.y4m"));
        EXPECT_EQ(compare.status, 0) << compare.output;
        // The range is read back with ffprobe only where the tool is installed. The header and
        // compare checks run either way.
        if (HaveFfmpeg(true)) {
            // The csv writer with p=0 leaves out the section name, so the output is the bare value
            // and a newline.
            EXPECT_EQ(RunCommand("ffprobe -v error -show_entries stream=color_range -of csv=p=0 " +
                                 Quoted("out.y4m"))
                          .output,
                      std::string(c.ffprobe) + "\n");
        }
    }
    // tv is the word ffprobe uses for limited range, as in the table above. The option takes just
    // its own two words, and a wrong one is a usage error, status 2.
    CommandResult bad =
        DumpTool("y4m " + Quoted(eight) + " --color-range tv -o " + Quoted("x.y4m"));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("bad value for --color-range: 'tv' (limited or full)"),
              std::string::npos)
        << bad.output;
}

// A 4x2 NV12 picture: two columns of 2x2 blocks, one colour each.
std::string TwoColours(uint8_t y0, uint8_t u0, uint8_t v0, uint8_t y1, uint8_t u1, uint8_t v1) {
    // Gives 12 bytes: two equal luma rows of y0 y0 y1 y1, then one chroma row of u0 v0 u1 v1. Each
    // chroma pair covers the two columns of its own colour, so no block mixes the two.
    std::string picture;
    for (int row = 0; row < 2; ++row) {
        picture += std::string(2, static_cast<char>(y0)) + std::string(2, static_cast<char>(y1));
    }
    picture += {static_cast<char>(u0), static_cast<char>(v0), static_cast<char>(u1),
                static_cast<char>(v1)};
    return picture;
}

TEST_F(DumpToolTest, PngOfKnownColours) {
    // Limited-range values with the RGB they stand for. White is (235 - 16) * 255 / 219 = 255. The
    // BT.601 red has 1.164 * (81 - 16) + 1.596 * (240 - 128), about 254, in its red channel. The
    // rows without an option fix BT.601 as the default matrix.
    struct Case {
        const char* matrix;
        std::string picture;
        uint8_t left[3];
        uint8_t right[3];
    } cases[] = {
        {"", TwoColours(235, 128, 128, 16, 128, 128), {255, 255, 255}, {0, 0, 0}},
        {"", TwoColours(81, 90, 240, 145, 54, 34), {255, 0, 0}, {0, 255, 0}},  // BT.601 red, green
        {"--matrix bt709", TwoColours(63, 102, 240, 173, 42, 26), {255, 0, 0}, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matrix);
        // Frame 1 holds the colours; frame 0 is grey, so --frame counts.
        WriteFile(File("mntn_usr_video_001_[4x2]_ENCODER_INPUT.dump"),
                  TwoColours(126, 128, 128, 126, 128, 128) + c.picture);
        CommandResult png =
            DumpTool("png " + Quoted("mntn_usr_video_001_[4x2]_ENCODER_INPUT.dump") +
                     " --frame 1 " + c.matrix + " -o " + Quoted("out.png"));
        ASSERT_EQ(png.status, 0) << png.output;
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPng(File("out.png"), width, height, rgb));
        ASSERT_EQ(width, 4u);
        ASSERT_EQ(height, 2u);
        for (int channel = 0; channel < 3; ++channel) {
            // Two steps of tolerance leave room for rounding, both in the 8-bit YUV values and in
            // the conversion. The wrong matrix or a swap of U and V would miss by much more.
            EXPECT_NEAR(rgb[channel], c.left[channel], 2) << "left, channel " << channel;
            // Pixel 4 + 3 is the last of the second row, so this reads the far corner of the
            // right-hand colour. The first check reads the top left pixel.
            EXPECT_NEAR(rgb[(4 + 3) * 3 + channel], c.right[channel], 2)
                << "right, channel " << channel;
        }
    }
    // Uses the file left by the last case. It holds frames 0 and 1, so 2 is the first number past
    // the end. The command line itself is well formed, hence status 1.
    CommandResult beyond =
        DumpTool("png " + Quoted("mntn_usr_video_001_[4x2]_ENCODER_INPUT.dump") + " --frame 2");
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.output.find("no frame 2 (it holds 2)"), std::string::npos) << beyond.output;
}

// Works out the expected lines here with zlib over the packed planes, luma and chroma apart, and
// compares them with what the tool prints.
TEST_F(DumpToolTest, CrcLinesMatchZlib) {
    const size_t luma = 16 * 8;
    const size_t frame = luma * 3 / 2;
    // Three frames: two would be one frame of a 16x16 or 32x8 buffer as well.
    const std::string input = RandomBytes(frame * 3, 3, false);
    WriteFile(File("mntn_usr_video_001_[16x8]_8bit_DECODER_OUTPUT_chan_0.yuv"), input);
    std::ostringstream expected;
    for (size_t f = 0; f < 3; ++f) {
        const Bytef* at = reinterpret_cast<const Bytef*>(input.data() + f * frame);
        // 96 bytes are enough: with a one-digit frame number the two lines take 24 and 26
        // characters, and zlib's CRC has 32 bits, so eight hex digits hold it even where long is
        // 64 bits wide.
        char lines[96];
        std::snprintf(lines, sizeof(lines), "frame[%zu]-Luma: %08lx\nframe[%zu]-Chroma: %08lx\n", f,
                      crc32(0L, at, static_cast<uInt>(luma)), f,
                      crc32(0L, at + luma, static_cast<uInt>(frame - luma)));
        expected << lines;
    }
    CommandResult crc =
        DumpTool("crc " + Quoted("mntn_usr_video_001_[16x8]_8bit_DECODER_OUTPUT_chan_0.yuv"));
    EXPECT_EQ(crc.status, 0);
    // The whole output must be equal, so any extra line, such as a warning, fails the test too.
    EXPECT_EQ(crc.output, expected.str());
}

// The CRC lines of known dumps, pinned: the values were worked out apart from
// this project, with zlib's crc32, so a change of the CRC code cannot move
// them. The planes are larger than the pieces the tool reads (an 8-bit luma
// plane of 76,800 bytes), and a 10-bit picture of odd size ends them at odd
// places.
TEST_F(DumpToolTest, CrcLinesOfKnownDumpsArePinned) {
    // An odd size rounds its chroma up: 161x91 has 81x46 chroma pairs. That makes 14651 luma and
    // 7452 chroma samples, 44206 bytes a frame at two bytes each. The file holds two frames.
    struct Case {
        const char* name;
        size_t frameBytes;
        const char* lines;
    } cases[] = {
        {"mntn_usr_video_001_[320x240]_8bit_DECODER_OUTPUT_chan_0.yuv", 320 * 240 * 3 / 2,
         "frame[0]-Luma: f377159e\nframe[0]-Chroma: eceee5fb\n"
         "frame[1]-Luma: f6f8bd29\nframe[1]-Chroma: 49ee515e\n"},
        {"mntn_usr_video_001_[161x91]_10bit_DECODER_OUTPUT_chan_0.yuv",
         (161 * 91 + 2 * 81 * 46) * 2,
         "frame[0]-Luma: 33aad34a\nframe[0]-Chroma: aaf6af0a\n"
         "frame[1]-Luma: c284ea2a\nframe[1]-Chroma: 93076832\n"},
    };
    for (const Case& c : cases) {
        // Byte i is the top byte of i * 2654435761 (32 bits): no runs, no period
        // shorter than the file.
        std::string bytes(2 * c.frameBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The product is taken in 32 bits and wraps, which is what the pinned values assume.
            // For i = 1 the product is 0x9e3779b1 and the byte is 9e; for i = 2 it wraps to
            // 0x3c6ef362 and the byte is 3c. Changing this formula makes the pinned CRCs wrong.
            bytes[i] = static_cast<char>((static_cast<uint32_t>(i) * 2654435761u) >> 24);
        }
        WriteFile(File(c.name), bytes);
        CommandResult crc = DumpTool("crc " + Quoted(c.name));
        EXPECT_EQ(crc.status, 0) << c.name;
        EXPECT_EQ(crc.output, c.lines) << c.name;
        // The log lies beside the dump and is not named on the command line, so check has to find
        // it by its name. It is written from the pinned lines, not from the tool's output, which
        // keeps check's verdict independent of crc.
        WriteFile(File("video_decode_image.crc"), c.lines);
        CommandResult check = DumpTool("check " + Quoted(c.name));
        EXPECT_EQ(check.status, 0) << c.name << ": " << check.output;
        EXPECT_NE(check.output.find("2 captured frames: 2 match"), std::string::npos)
            << check.output;
    }
}

// A dump whose last frame was cut (a full disk, a killed process): the whole
// frames convert, and a warning names the bytes left over.
TEST_F(DumpToolTest, CutLastFrameIsLeftOutWithAWarning) {
    const std::string name = "mntn_usr_video_001_[4x2]_8bit_DECODER_OUTPUT_chan_0.yuv";
    const std::string frames = RandomBytes(3 * 12, 7, false);
    // Three frames of 12 bytes and the three letters, 39 bytes in all. The remainder of 3 is the
    // number the warning has to give.
    WriteFile(File(name), frames + "cut");
    const std::string warning = "kalvor-dump: warning: " + File(name) +
                                ": 3 bytes after 3 whole frames left out (a cut frame; a 4x2 "
                                "nv12 frame of 12 bytes)\n";
    CommandResult crc = DumpTool("crc " + Quoted(name));
    EXPECT_EQ(crc.status, 0) << crc.output;
    EXPECT_NE(crc.output.find(warning), std::string::npos) << crc.output;
    // The last whole frame is number 2. A line for frame 3 would mean that the three spare bytes
    // had been taken for a picture.
    EXPECT_NE(crc.output.find("frame[2]-Chroma: "), std::string::npos);
    EXPECT_EQ(crc.output.find("frame[3]"), std::string::npos);
    CommandResult y4m = DumpTool("y4m " + Quoted(name) + " -o " + Quoted("out.y4m"));
    EXPECT_EQ(y4m.status, 0) << y4m.output;
    EXPECT_NE(y4m.output.find(": 3 frames, 4x2 4:2:0 8-bit"), std::string::npos) << y4m.output;
    // The same border seen from png: frame 2 converts, and frame 3, of which just a part exists,
    // is refused with status 1.
    EXPECT_EQ(DumpTool("png " + Quoted(name) + " --frame 2 -o " + Quoted("f.png")).status, 0);
    EXPECT_EQ(DumpTool("png " + Quoted(name) + " --frame 3 -o " + Quoted("f.png")).status, 1);
}

// A YUV4MPEG2 file cut short, on either side of compare: its whole frames
// are compared, and its cut frame is said once, as a dump's is, and is
// counted in neither side.
TEST_F(DumpToolTest, CompareSaysAYuv4mpegFilesCutFrame) {
    const std::string name = "mntn_usr_video_001_[4x2]_8bit_DECODER_OUTPUT_chan_0.yuv";
    WriteFile(File(name), RandomBytes(3 * 12, 11, false));
    // The tool itself makes the intact YUV4MPEG2 file, and the cases below cut or lengthen its
    // bytes. The dump with its three whole frames stays as the other side of each comparison.
    ASSERT_EQ(DumpTool("y4m " + Quoted(name) + " -o " + Quoted("whole.y4m")).status, 0);
    const std::string whole = ReadFile(File("whole.y4m"));
    // A frame takes 18 bytes here, 6 for the line FRAME and its newline and 12 of pixels. Taking 5
    // bytes off the end leaves 13 of the last frame. A lone FRAME line leaves 6 bytes and no
    // pixels, and must not raise the count from 3 to 4.
    struct Case {
        const char* what;
        std::string y4m;      // the file's bytes
        bool y4mFirst;        // the .y4m is A
        std::string warning;  // after "kalvor-dump: warning: cut.y4m: "
        std::string counts;
    } cases[] = {
        {"the last frame cut, the reference", whole.substr(0, whole.size() - 5), false,
         "13 bytes after 2 whole frames left out (a cut frame; a 4x2 8-bit YUV4MPEG2 frame of 18 "
         "bytes with its FRAME line)",
         "2 frames compared (A has 3, B 2)"},
        {"the last frame cut, A", whole.substr(0, whole.size() - 5), true,
         "13 bytes after 2 whole frames left out", "2 frames compared (A has 2, B 3)"},
        {"a FRAME line alone after the last", whole + "FRAME\n", false,
         "6 bytes after 3 whole frames left out", "3 frames compared (A has 3, B 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(File("cut.y4m"), c.y4m);
        CommandResult compare =
            DumpTool("compare " + (c.y4mFirst ? Quoted("cut.y4m") + " " + Quoted(name)
                                              : Quoted(name) + " " + Quoted("cut.y4m")));
        const std::string warning = "kalvor-dump: warning: " + File("cut.y4m") + ": " + c.warning;
        const size_t at = compare.output.find(warning);
        ASSERT_NE(at, std::string::npos) << compare.output;
        // Searches again from just after the first hit, so a warning printed twice fails the test.
        EXPECT_EQ(compare.output.find(warning, at + 1), std::string::npos) << compare.output;
        EXPECT_NE(compare.output.find(c.counts), std::string::npos) << compare.output;
    }
}

// Memory follows the picture, not the file: each command on a capture of
// half a gigabyte (sparse, so the test writes nothing) stays within a few
// frames. The largest resident size of any child so far is what getrusage
// reports, so the commands run from the smallest expected to the largest.
TEST_F(DumpToolTest, MemoryStaysWithinAFewFramesWhateverTheFileSize) {
    const std::string name = "mntn_usr_video_001_[1920x1080]_8bit_DECODER_OUTPUT_chan_0.yuv";
    constexpr uint64_t kFrame = 1920 * 1080 * 3 / 2;
    WriteFile(File(name), "");
    // 170 frames of 3,110,400 bytes are 528,768,000 bytes. Growing the empty file leaves a hole
    // that reads as zeros, and no pixel data has to be written.
    std::filesystem::resize_file(File(name), 170 * kFrame);
    // Taken before the commands run, so that the limit below applies to what the pictures add and
    // not to the tool's own base size.
    const long floor = ToolFloorKiB();
    // The order matters: a large early command would raise the high-water mark, and the figures of
    // the later ones would no longer tell anything about them. Frame 169 is the last of the 170,
    // so png has to reach the end of the file.
    for (const std::string& args : {"crc " + Quoted(name) + " >/dev/null",
                                    "png " + Quoted(name) + " --frame 169 -o " + Quoted("last.png"),
                                    "y4m " + Quoted(name) + " -o /dev/null"}) {
        CommandResult result = DumpTool(args);
        EXPECT_EQ(result.status, 0) << args << ": " << result.output;
        struct rusage usage;
        ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
        // Linux gives ru_maxrss in KiB, so the limit is 64 MiB. A frame is just under 3 MiB, which
        // allows about 21 of them, while the whole file is about 504 MiB. Reading the file into
        // memory can't pass.
        EXPECT_LT(usage.ru_maxrss - floor, 64 * 1024)
            << args << ": KiB resident at most, above the tool's " << floor;
    }
}

TEST_F(DumpToolTest, ErrorsAndExitStatuses) {
    // A 16x8 frame takes 192 bytes, so this dump of 100 holds no whole frame. The two files after
    // it hold exactly one each: plain.raw with no size in its name, and ref.y4m behind its header.
    WriteFile(File("mntn_usr_video_001_[16x8]_8bit_DECODER_OUTPUT_chan_0.yuv"),
              std::string(100, 'x'));
    WriteFile(File("plain.raw"), std::string(192, 'x'));
    WriteFile(File("ref.y4m"),
              "YUV4MPEG2 W16 H8 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(192, 'x'));
    // Status 2 stands for a command line that can't be carried out as given, 1 for a file that is
    // missing or too short. The rows that name a plain x, which is not written here, expect the
    // option's own error and status 2, so options are judged before the file is opened.
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"", 2, "usage: kalvor-dump COMMAND [ARGS]"},
        {"frob", 2, "kalvor-dump: unknown command 'frob'"},
        {"y4m", 2, "kalvor-dump: no FILE given"},
        {"png x --frame", 2, "kalvor-dump: --frame needs a value"},
        {"png x --matrix srgb", 2, "kalvor-dump: bad value for --matrix: 'srgb' (bt601 or bt709)"},
        {"y4m x --format yuyv", 2,
         "kalvor-dump: bad value for --format: 'yuyv' (nv12, nv21, i420, p010, yuv420p or p010le)"},
        {"y4m " + Quoted("plain.raw"), 2,
         "kalvor-dump: " + File("plain.raw") +
             ": the name carries no picture size; give --size WxH"},
        {"y4m " + Quoted("missing.yuv") + " --size 16x8", 1,
         "kalvor-dump: " + File("missing.yuv") + ": No such file or directory"},
        {"crc " + Quoted("mntn_usr_video_001_[16x8]_8bit_DECODER_OUTPUT_chan_0.yuv"), 1,
         "kalvor-dump: " + File("mntn_usr_video_001_[16x8]_8bit_DECODER_OUTPUT_chan_0.yuv") +
             ": 100 bytes, less than one 16x8 nv12 frame of 192 bytes"},
        {"crc " + Quoted("plain.raw") + " --size 4x2 --format nv12 --frame 0", 2,
         "kalvor-dump: unknown option '--frame'"},
        {"crc " + Quoted("plain.raw") + " --size 16x8", 0, "frame[0]-Luma: "},
        {"png " + Quoted("ref.y4m") + " --size 16x8 -o " + Quoted("ref.png"), 2,
         "kalvor-dump: " + File("ref.y4m") + ": a YUV4MPEG2 file, not a raw dump"},
    };
    for (const Case& c : cases) {
        CommandResult result = DumpTool(c.args);
        EXPECT_EQ(result.status, c.status) << c.args;
        // Compares just the start of the output, so more text may follow the message but nothing
        // may come before it.
        EXPECT_EQ(result.output.substr(0, c.message.size()), c.message) << c.args;
    }
}

// Odd sizes round the chroma planes up: each command on pictures of 1x1,
// 5x3, 7x1 and 65535x1, at 8 and 10 bits, against planes and CRCs worked out
// here. Frame 0 is noise, frame 1 white.
TEST_F(DumpToolTest, OddSizedPicturesThroughEveryCommand) {
    // Chroma planes come out as 1x1, 3x2, 4x1 and 32768x1. The last size also makes a very long
    // row, and the first leaves a single chroma pair for the whole picture.
    struct Size {
        uint32_t width;
        uint32_t height;
    } sizes[] = {{1, 1}, {5, 3}, {7, 1}, {65535, 1}};
    for (const Size& size : sizes) {
        for (bool p010 : {false, true}) {
            const std::string label = std::to_string(size.width) + "x" +
                                      std::to_string(size.height) + (p010 ? " 10-bit" : " 8-bit");
            SCOPED_TRACE(label);
            const size_t bytesPerSample = p010 ? 2 : 1;
            const size_t luma = size_t{size.width} * size.height;
            // Adding 1 before halving rounds up. For 5x3 this gives 3 * 2 = 6 pairs, so a frame
            // has 15 + 12 = 27 samples: 27 bytes at 8 bits, 54 at 10.
            const size_t chroma = size_t{(size.width + 1) / 2} * ((size.height + 1) / 2);
            const size_t frame = (luma + 2 * chroma) * bytesPerSample;
            const std::string name = "mntn_usr_video_001_[" + std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + "]_" + (p010 ? "10" : "8") +
                                     "bit_DECODER_OUTPUT_chan_0.yuv";
            std::string whiteFrame;
            for (size_t i = 0; i < luma + 2 * chroma; ++i) {
                const uint16_t value = i < luma ? 235 : 128;
                if (p010) {
                    // Shifting by 2 scales the 8-bit value to ten bits, and by 6 moves it to the
                    // top of the word. White luma goes from 235 to 940 to 0xeb00, stored as 00 eb.
                    const uint16_t word = static_cast<uint16_t>((value << 2) << 6);
                    whiteFrame += static_cast<char>(word & 0xff);
                    whiteFrame += static_cast<char>(word >> 8);
                } else {
                    whiteFrame += static_cast<char>(value);
                }
            }
            const std::string white = whiteFrame;
            const std::string noise = RandomBytes(frame, size.width, p010);
            WriteFile(File(name), noise + white);

            // The expected CRC lines serve twice: written out as the log beside the dump, and
            // compared with what crc prints. They are worked out before the tool runs.
            std::ostringstream crcs;
            for (size_t f = 0; f < 2; ++f) {
                const Bytef* at = reinterpret_cast<const Bytef*>((f == 0 ? noise : white).data());
                const size_t lumaBytes = luma * bytesPerSample;
                char lines[96];
                std::snprintf(lines, sizeof(lines),
                              "frame[%zu]-Luma: %08lx\nframe[%zu]-Chroma: %08lx\n", f,
                              crc32(0L, at, static_cast<uInt>(lumaBytes)), f,
                              crc32(0L, at + lumaBytes, static_cast<uInt>(frame - lumaBytes)));
                crcs << lines;
            }
            // The decoder's log beside the capture, as on a device: tiny
            // pictures fit padded buffers too (a 1x1 pair of frames is one
            // frame of a 2x2 buffer), and the log tells the packed reading.
            WriteFile(File("video_decode_image.crc"), crcs.str());
            CommandResult crc = DumpTool("crc " + Quoted(name));
            EXPECT_EQ(crc.status, 0) << crc.output;
            // Splits off whatever comes before the first CRC line. The note on the reading is
            // allowed but not required, because just some of these sizes can be read in more than
            // one way.
            const std::string said = crc.output.substr(0, crc.output.find("frame["));
            EXPECT_TRUE(said.empty() ||
                        (said.find(": read packed (2 frames of") != std::string::npos &&
                         said.find("the one the CRC log bears out") != std::string::npos &&
                         said.find('\n') == said.size() - 1))
                << "at most the log's one line on the reading: " << said;
            // After that optional line the rest must be exactly the expected CRCs.
            EXPECT_EQ(crc.output.substr(said.size()), crcs.str());

            // YUV4MPEG2: Y, then U and V apart; 10-bit values in 16-bit words.
            std::string planar = "YUV4MPEG2 W" + std::to_string(size.width) + " H" +
                                 std::to_string(size.height) + " F30:1 Ip A1:1 " +
                                 (p010 ? "C420p10 XYSCSS=420P10" : "C420mpeg2 XYSCSS=420MPEG2") +
                                 "\n";
            for (const std::string* picture : {&noise, &white}) {
                // Returns one sample as the bytes the YUV4MPEG2 file holds. The index counts
                // samples, not bytes. At 10 bits the value moves from the top of the word to the
                // bottom: 0xeb00 >> 6 is 940, or 0x3ac, written as ac 03.
                auto sample = [&](size_t index) {
                    if (!p010) {
                        return std::string(1, (*picture)[index]);
                    }
                    const uint16_t word = static_cast<uint16_t>(
                        static_cast<uint8_t>((*picture)[2 * index]) |
                        (static_cast<uint8_t>((*picture)[2 * index + 1]) << 8));
                    const uint16_t value = word >> 6;
                    return std::string{static_cast<char>(value & 0xff),
                                       static_cast<char>(value >> 8)};
                };
                planar += "FRAME\n";
                for (size_t i = 0; i < luma; ++i) {
                    planar += sample(i);
                }
                // Takes the interleaved chroma apart: plane 0 picks the even places, which are U
                // in NV12 and P010, and plane 1 the odd ones, V. The whole U plane comes before
                // the V plane.
                for (size_t plane = 0; plane < 2; ++plane) {
                    for (size_t i = 0; i < chroma; ++i) {
                        planar += sample(luma + 2 * i + plane);
                    }
                }
            }
            CommandResult y4m = DumpTool("y4m " + Quoted(name) + " -o " + Quoted("odd.y4m"));
            EXPECT_EQ(y4m.status, 0) << y4m.output;
            EXPECT_TRUE(ReadFile(File("odd.y4m")) == planar) << "planes of the YUV4MPEG2 file";

            CommandResult png =
                DumpTool("png " + Quoted(name) + " --frame 1 -o " + Quoted("odd.png"));
            ASSERT_EQ(png.status, 0) << png.output;
            uint32_t width = 0;
            uint32_t height = 0;
            std::vector<uint8_t> rgb;
            ASSERT_TRUE(ReadPng(File("odd.png"), width, height, rgb));
            EXPECT_EQ(width, size.width);
            EXPECT_EQ(height, size.height);
            ASSERT_EQ(rgb.size(), size_t{width} * height * 3);
            // Allows two steps of rounding below 255 and looks at all three channels of all
            // pixels. The size check before it makes sure that no pixels are missing from the
            // count.
            EXPECT_EQ(std::count_if(rgb.begin(), rgb.end(), [](uint8_t c) { return c < 253; }), 0)
                << "every pixel of the white frame white, the last column too";

            // The last chroma sample is the one an odd size adds.
            std::string changed = noise + white;
            // This is the last byte of frame 1 and so part of its last V sample. At 8 bits it goes
            // from 128 to 129. At 10 bits it is the high byte of the word, which goes from 0x80 to
            // 0xc0, so the value goes from 512 to 768.
            changed[frame + frame - 1] ^= p010 ? 0x40 : 0x01;
            WriteFile(File("changed.raw"), changed);
            // Reads back the file that y4m wrote above, so the planar reader is checked against
            // the raw dump at the same odd size.
            CommandResult same = DumpTool("compare " + Quoted(name) + " " + Quoted("odd.y4m"));
            EXPECT_EQ(same.status, 0) << same.output;
            EXPECT_NE(same.output.find("2 frames compared (A has 2, B 2): 2 identical"),
                      std::string::npos)
                << same.output;
            CommandResult differs =
                DumpTool("compare " + Quoted(name) + " " + Quoted("changed.raw"));
            EXPECT_EQ(differs.status, 1) << differs.output;
            // Equal planes have an infinite PSNR. Y and U must say so, and the text stops before
            // V's figure, since the changed sample belongs to V.
            EXPECT_NE(differs.output.find("frame 1: Y inf U inf V "), std::string::npos)
                << differs.output;
        }
    }
}

// The bands of compare --diff's picture below 480 pixels a frame: a
// caption row of text above the frames, the colour scale and its labels
// below.
constexpr uint32_t kDiffCaption = 11;
// A diff picture's height is the caption, the frame and the legend together: for a frame 4 rows
// high, 11 + 4 + 19 = 34, the height in the words expected below. If the tool's bands change, both
// constants have to follow.
constexpr uint32_t kDiffLegend = 19;

// A frame that differs in one chroma sample only: the default heat map
// shows it at the 2x2 luma samples it covers and says so; --diff-plane
// weighs the plane named alone, and the words say what was weighed.
TEST_F(DumpToolTest, DiffPlaneShowsAChangeInChromaAlone) {
    const char name[] = "mntn_usr_video_001_[48x4]_8bit_DECODER_OUTPUT_chan_0.yuv";
    // 192 luma bytes, so the chroma row begins at byte 192 with U0 V0 U1 V1, and byte 192 + 3 is
    // V1. Flipping bit 0x10 moves it by exactly 16, the largest difference the report has to name.
    constexpr size_t kLuma = 48 * 4;
    const std::string a = RandomBytes(kLuma * 3 / 2, 5, false);
    std::string b = a;
    b[kLuma + 3] = static_cast<char>(b[kLuma + 3] ^ 0x10);  // V at chroma (1, 0), NV12
    WriteFile(File(name), a);
    WriteFile(File("b.raw"), b);
    struct Case {
        const char* plane;  // nullptr: the default
        const char* says;
        bool shows;  // the heat map is lit at luma (2..3, 0..1)
    } cases[] = {
        {nullptr, "(all planes), 144x34; 0 luma samples and 1 chroma sample differ, by up to 16",
         true},
        {"all", "0 luma samples and 1 chroma sample differ, by up to 16", true},
        // One plane weighed: its count alone, none of a plane not weighed.
        {"v", "(v), 144x34; 1 V sample differs, by up to 16\n", true},
        {"u", "(u), 144x34; 0 U samples differ, by up to 0\n", false},
        {"y", "(y), 144x34; 0 luma samples differ, by up to 0\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane == nullptr ? "default" : c.plane);
        // With nullptr the option is left out altogether, so the first row tests the real default
        // and the second the same result asked for by name.
        CommandResult diff = DumpTool(
            "compare " + Quoted(name) + " " + Quoted("b.raw") + " --diff 0 -o " +
            Quoted("diff.png") +
            (c.plane == nullptr ? std::string() : std::string(" --diff-plane ") + c.plane));
        // With --diff the status tells whether the picture was made. It is 0 here although the
        // frames differ, where a plain compare would give 1.
        ASSERT_EQ(diff.status, 0) << diff.output;
        EXPECT_NE(diff.output.find(c.says), std::string::npos) << diff.output;
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPng(File("diff.png"), width, height, rgb));
        ASSERT_EQ(width, 144u);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 48; ++x) {
                // The picture is A, B and the heat map, 48 pixels wide each, so the map begins at
                // column 96, below the caption's 11 rows. Map pixel (2, 0) is at (11 * 144 + 98) *
                // 3 = 5046 in the RGB bytes.
                const uint8_t* heat = &rgb[((size_t{kDiffCaption} + y) * width + 96 + x) * 3];
                // Chroma sample (1, 0) covers luma columns 2 and 3 of rows 0 and 1. These four
                // pixels must be lit when V is weighed, and the rest of the map must be fully
                // black.
                const bool lit = c.shows && x >= 2 && x < 4 && y < 2;
                EXPECT_EQ(heat[0] + heat[1] + heat[2] > 0, lit) << x << "," << y;
            }
        }
        // The caption band holds text: white pixels over the dark grey.
        bool text = false;
        for (size_t i = 0; i < size_t{width} * kDiffCaption * 3; i += 3) {
            text = text || (rgb[i] == 255 && rgb[i + 1] == 255 && rgb[i + 2] == 255);
        }
        EXPECT_TRUE(text);
    }
    // The plane option has no meaning without a diff picture and is refused as a usage error, not
    // ignored. The call after it does the same for a plane letter that doesn't exist.
    EXPECT_EQ(
        DumpTool("compare " + Quoted(name) + " " + Quoted("b.raw") + " --diff-plane u").status, 2)
        << "--diff-plane without --diff";
    EXPECT_EQ(
        DumpTool("compare " + Quoted(name) + " " + Quoted("b.raw") + " --diff 0 --diff-plane w")
            .status,
        2);
}

// compare --diff: two dumps that differ in one frame, in a small block of
// luma by a single step. The picture is A, B and the heat map side by side;
// A and B are what png makes of that frame, the heat map is black exactly
// outside the block.
TEST_F(DumpToolTest, DiffPictureShowsWhereOneFrameDiffers) {
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        bool p010;
        const char* b;  // B's file name: a dump, or a raw reference read with A's geometry
    } cases[] = {
        {"mntn_usr_video_001_[6x4]_8bit_DECODER_OUTPUT_chan_0.yuv", 6, 4, false,
         "mntn_usr_video_001_[6x4]_8bit_DECODER_OUTPUT_chan_1.yuv"},
        {"mntn_usr_video_001_[5x3]_10bit_DECODER_OUTPUT_chan_0.yuv", 5, 3, true, "reference.raw"},
    };
    // Columns 2 and 3 of rows 1 and 2, which fits inside both the 6x4 and the 5x3 picture. The
    // four samples are the count expected in the report.
    const uint32_t blockX = 2, blockY = 1, blockW = 2, blockH = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t bytesPerSample = c.p010 ? 2 : 1;
        const size_t luma = size_t{c.width} * c.height;
        const size_t frame =
            (luma + 2 * size_t{(c.width + 1) / 2} * ((c.height + 1) / 2)) * bytesPerSample;
        const std::string a = RandomBytes(frame * 3, 11, c.p010);
        std::string b = a;
        for (uint32_t y = blockY; y < blockY + blockH; ++y) {
            for (uint32_t x = blockX; x < blockX + blockW; ++x) {
                // One step of the samples' own depth: the ten bits sit at the top of P010's word.
                const size_t at = frame + (size_t{y} * c.width + x) * bytesPerSample;
                b[at] = static_cast<char>(b[at] ^ (c.p010 ? 0x40 : 0x01));
            }
        }
        WriteFile(File(c.name), a);
        WriteFile(File(c.b), b);
        CommandResult diff = DumpTool("compare " + Quoted(c.name) + " " + Quoted(c.b) +
                                      " --diff 1 -o " + Quoted("diff.png"));
        ASSERT_EQ(diff.status, 0) << diff.output;
        EXPECT_NE(diff.output.find("4 luma samples and 0 chroma samples differ, by up to 1"),
                  std::string::npos)
            << diff.output;
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPng(File("diff.png"), width, height, rgb));
        ASSERT_EQ(width, 3 * c.width);
        // Checked before any pixel is read, because the offsets below are worked out from this
        // width and height.
        ASSERT_EQ(height, kDiffCaption + c.height + kDiffLegend) << "captions above, legend below";
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                const uint8_t* heat =
                    &rgb[((size_t{kDiffCaption} + y) * width + 2 * c.width + x) * 3];
                const bool inside =
                    x >= blockX && x < blockX + blockW && y >= blockY && y < blockY + blockH;
                const int sum = heat[0] + heat[1] + heat[2];
                // A difference of one step must already show as something other than black, so the
                // heat map can't be scaled in a way that rounds small differences to zero.
                if (inside) {
                    EXPECT_GT(sum, 0) << "heat at " << x << "," << y;
                } else {
                    EXPECT_EQ(sum, 0) << "heat at " << x << "," << y;
                }
            }
        }
        // The two pictures beside the heat map are png's pictures of frame 1.
        for (int side = 0; side < 2; ++side) {
            const std::string file = side == 0 ? c.name : c.b;
            // reference.raw has no size or depth in its name, so png needs both as options,
            // whereas compare took them from A. For the first case's B the size given here just
            // repeats the one in its name.
            const std::string size = side == 0 ? ""
                                               : " --size " + std::to_string(c.width) + "x" +
                                                     std::to_string(c.height) +
                                                     (c.p010 ? " --format p010" : "");
            ASSERT_EQ(DumpTool("png " + Quoted(file) + " --frame 1 -o " + Quoted("one.png") + size)
                          .status,
                      0);
            uint32_t oneWidth = 0;
            uint32_t oneHeight = 0;
            std::vector<uint8_t> one;
            ASSERT_TRUE(ReadPng(File("one.png"), oneWidth, oneHeight, one));
            // Goes row by row because the two pictures have different row lengths: one.png has the
            // frame's width, the diff picture three times that. B starts one frame width further
            // to the right.
            for (uint32_t y = 0; y < c.height; ++y) {
                EXPECT_TRUE(std::equal(
                    one.begin() + size_t{y} * c.width * 3,
                    one.begin() + size_t{y + 1} * c.width * 3,
                    rgb.begin() + ((size_t{kDiffCaption} + y) * width + side * c.width) * 3))
                    << (side == 0 ? "A" : "B") << ", row " << y;
            }
        }
        // Standard output carries the same picture; the report goes to standard error.
        CommandResult piped =
            RunCommand("{ " + std::string(KALVOR_DUMP_TOOL) + " compare " + Quoted(c.name) + " " +
                       Quoted(c.b) + " --diff 1 -o - >" + Quoted("piped.png") + "; }");
        ASSERT_EQ(piped.status, 0);
        EXPECT_NE(piped.output.find("standard output: frame 1"), std::string::npos) << piped.output;
        // The files must be equal byte for byte, which also shows that no report text got into
        // standard output.
        EXPECT_EQ(ReadFile(File("piped.png")), ReadFile(File("diff.png")));
    }
    // Uses the first case's two dumps, which are still there with three frames each. Frame 3 is
    // therefore the first one that neither holds.
    const std::string pair = Quoted(cases[0].name) + " " + Quoted(cases[0].b);
    // A frame number past the end is status 1, since it depends on the files. The other rows are
    // wrong on the command line itself and give 2, including -o without --diff and the picture
    // together with --json.
    struct Refused {
        std::string args;
        int status;
        const char* says;
    } refused[] = {
        {"--diff 3", 1, "no frame 3 in both (A holds 3, B 3)"},
        {"--diff -1", 2, "--diff"},
        {"--diff 1x", 2, "--diff"},
        {"--diff", 2, "--diff needs a value"},
        {"-o x.png", 2, "--output is the file of --diff's picture"},
        {"--diff 1 --json", 2, "--json is for the report"},
    };
    for (const Refused& r : refused) {
        CommandResult result = DumpTool("compare " + pair + " " + r.args);
        EXPECT_EQ(result.status, r.status) << r.args << ": " << result.output;
        EXPECT_NE(result.output.find(r.says), std::string::npos) << r.args << ": " << result.output;
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
