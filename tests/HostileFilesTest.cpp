// kalvor-dump against hostile files: sizes that are no picture's or that
// wrap, FIFOs where files should be, an output that is one of the inputs,
// symbolic links planted at outputs and logs, names with terminal control
// bytes, a CRC log without newlines, frames too
// large to hold, thousands of images under a low descriptor limit. Each
// gets a message and exit status 1: never a signal, a hang or a lost input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

const char kImage[] = "mntn_usr_001_img_[4x2]_0001_DECODER_OUTPUT.yuv";
const std::string kPicture(12, '\x50');  // one 4x2 NV12 frame

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

class HostileFilesTest : public Testing::ToolTest {
protected:
    HostileFilesTest() : ToolTest("hostile-", false) {}
    void SetUp() override {
        ToolTest::SetUp();
        Reset();
    }
    // An empty dump directory that others may write too, as a shared one
    // is: a link there could be anyone's.
    void Reset() {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        std::filesystem::permissions(root_, std::filesystem::perms::all);
    }
    std::string Quoted(const std::string& name) const { return "'" + File(name) + "'"; }
    void Fifo(const std::string& name) { ASSERT_EQ(mkfifo(File(name).c_str(), 0600), 0); }
    // The tool in the scratch directory, stopped if it hangs.
    CommandResult Tool(const std::string& args, const std::string& before = "") {
        return RunCommand("cd '" + root_ + "' && { " + before + "timeout 30 " + KALVOR_DUMP_TOOL +
                          " " + args + "; }");
    }
};

TEST_F(HostileFilesTest, EachGetsAMessageAndExitOne) {
    const std::string crcLine = "frame[0]-Luma: 00000000\nframe[0]-Chroma: 00000000\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
        std::vector<std::string> fifos;
        std::string args;
        std::string message;
        std::string before = "";  // shell text before the tool, for limits
        int status = 1;
    } cases[] = {
        {"a height of 0, as the library writes it for a codec that passes 0",
         {{"mntn_usr_001_img_[16x0]_0001_DECODER_OUTPUT.yuv", kPicture}},
         {},
         "crc 'mntn_usr_001_img_[16x0]_0001_DECODER_OUTPUT.yuv'",
         "16x0: no picture size"},
        {"a width of 0 in a whole-video name",
         {{"mntn_usr_video_001_[0x16]_8bit_DECODER_OUTPUT_chan_0.yuv", kPicture}},
         {},
         "y4m 'mntn_usr_video_001_[0x16]_8bit_DECODER_OUTPUT_chan_0.yuv' -o out.y4m",
         "0x16: no picture size"},
        {"a name whose frame size wraps 64 bits",
         {{"mntn_usr_001_img_[4294967295x4294967295]_0001_DECODER_OUTPUT.yuv", kPicture}},
         {},
         "png 'mntn_usr_001_img_[4294967295x4294967295]_0001_DECODER_OUTPUT.yuv' -o x.png",
         "4294967295x4294967295: no picture size"},
        {"a y4m header whose size wraps",
         {{kImage, kPicture},
          {"ref.y4m", "YUV4MPEG2 W18446744073709551617 H3 F25:1 C420jpeg\nFRAME\n" + kPicture}},
         {},
         std::string("compare '") + kImage + "' ref.y4m",
         "ref.y4m: no picture size in the header"},
        {"a y4m header of the largest size over a few bytes",
         {{kImage, kPicture}, {"ref.y4m", "YUV4MPEG2 W65536 H65536 C420jpeg\nFRAME\nxx"}},
         {},
         std::string("compare '") + kImage + "' ref.y4m",
         // A 32-bit process cannot hold such a frame, and says so.
         sizeof(void*) < 8 ? "ref.y4m: 65536x65536 i420: a frame of 6442450944 bytes does not "
                             "fit in this process's memory"
                           : "different pictures: 4x2 8-bit against 65536x65536 8-bit"},
        {"a frame too large for the memory there is",
         {},  // made sparse, by the shell
         {},
         "png 'mntn_usr_001_img_[30000x30000]_0001_DECODER_OUTPUT.yuv' -o x.png",
         "kalvor-dump: out of memory",
         "ulimit -v 1000000; truncate -s 1350000000 "
         "'mntn_usr_001_img_[30000x30000]_0001_DECODER_OUTPUT.yuv' && "},
        {"a FIFO at an image name",
         {},
         {kImage},
         std::string("crc '") + kImage + "'",
         std::string(kImage) + ": not a regular file (a FIFO)"},
        {"a FIFO at the CRC log",
         {{kImage, kPicture}},
         {"video_decode_image.crc"},
         std::string("check '") + kImage + "'",
         "video_decode_image.crc: not a regular file (a FIFO)"},
        {"a FIFO as --log",
         {{kImage, kPicture}},
         {"log.fifo"},
         std::string("check '") + kImage + "' --log log.fifo",
         "log.fifo: not a regular file (a FIFO)"},
        {"a FIFO as the y4m reference",
         {{kImage, kPicture}},
         {"ref.y4m"},
         std::string("compare '") + kImage + "' ref.y4m",
         "ref.y4m: not a regular file (a FIFO)"},
        {"a device as a capture",
         {},
         {},
         "crc /dev/zero --size 4x2",
         "/dev/zero: not a regular file (a device)"},
        {"y4m onto its own input",
         {{kImage, kPicture}},
         {},
         std::string("y4m '") + kImage + "' -o '" + kImage + "'",
         "is one of the inputs: writing it would destroy them"},
        {"png onto its own input",
         {{kImage, kPicture}},
         {},
         std::string("png '") + kImage + "' -o '" + kImage + "'",
         "is one of the inputs: writing it would destroy them"},
        {"compare's difference picture onto its reference",
         {{kImage, kPicture}, {"ref.yuv", kPicture}},
         {},
         std::string("compare '") + kImage + "' ref.yuv --diff 0 -o ref.yuv",
         "ref.yuv is one of the inputs: writing it would destroy them"},
        {"y4m onto its input through another name",
         {{kImage, kPicture}},
         {},
         std::string("y4m '") + kImage + "' -o link.y4m",
         "link.y4m is one of the inputs",
         std::string("ln '") + kImage + "' link.y4m && "},
        {"y4m of a raw .y4m file to its default name",
         {{"raw.y4m", kPicture}},
         {},
         "y4m raw.y4m --size 4x2",
         "raw.y4m is one of the inputs"},
        {"y4m to standard output appended to its input",
         {{kImage, kPicture}},
         {},
         std::string("y4m '") + kImage + "' -o - >> '" + kImage + "'",
         "standard output is one of the inputs"},
        // Links another user of the dump directory could plant: at the
        // default output names, at one named with -o, and at the CRC log.
        {"a link at png's default output",
         {{kImage, kPicture}, {"victim", "secret\n"}},
         {},
         std::string("png '") + kImage + "'",
         "_frame0.png: a symbolic link, not followed: remove it or choose another output",
         "ln -s victim 'mntn_usr_001_img_[4x2]_0001_DECODER_OUTPUT_frame0.png' && "},
        {"a link at y4m's default output",
         {{kImage, kPicture}, {"victim", "secret\n"}},
         {},
         std::string("y4m '") + kImage + "'",
         "_DECODER_OUTPUT.y4m: a symbolic link, not followed",
         "ln -s victim 'mntn_usr_001_img_[4x2]_0001_DECODER_OUTPUT.y4m' && "},
        {"a link at report's default output",
         {{kImage, kPicture}, {"victim", "secret\n"}},
         {},
         "report .",
         "report.html: a symbolic link, not followed",
         "ln -s victim report.html && "},
        {"a link at compare's default difference picture",
         {{kImage, kPicture}, {"ref.yuv", kPicture}, {"victim", "secret\n"}},
         {},
         std::string("compare '") + kImage + "' ref.yuv --diff 0",
         "_diff0.png: a symbolic link, not followed",
         "ln -s victim 'mntn_usr_001_img_[4x2]_0001_DECODER_OUTPUT_diff0.png' && "},
        {"a link named with -o",
         {{kImage, kPicture}, {"victim", "secret\n"}},
         {},
         std::string("y4m '") + kImage + "' -o out.y4m",
         "out.y4m: a symbolic link, not followed",
         "ln -s victim out.y4m && "},
        {"a hard link at report's default output",
         {{kImage, kPicture}, {"victim", "secret\n"}},
         {},
         "report .",
         "report.html: a file with 2 names (hard links), not written",
         "ln victim report.html && "},
        {"a hard link named with -o",
         {{kImage, kPicture}, {"victim", "secret\n"}},
         {},
         std::string("y4m '") + kImage + "' -o out.y4m",
         "out.y4m: a file with 2 names (hard links), not written",
         "ln victim out.y4m && "},
        {"a link of the system's own, which is followed",
         {{kImage, kPicture}},
         {},
         std::string("y4m '") + kImage + "' -o /dev/stdout",
         "/dev/stdout: 1 frame, 4x2",
         "",
         0},
        {"a link to nothing at an output",
         {{kImage, kPicture}},
         {},
         std::string("png '") + kImage + "' -o out.png",
         "out.png: a symbolic link, not followed",
         "ln -s made-by-the-link out.png && "},
        {"a link at the CRC log beside a directory's images",
         {{kImage, kPicture}, {"victim", "frame[0]-Luma: 00000000\nframe[0]-Chroma: 00000000\n"}},
         {},
         "check .",
         "video_decode_image.crc: a symbolic link, not followed",
         "ln -s victim video_decode_image.crc && "},
        {"report onto a capture of its directory",
         {{kImage, kPicture}},
         {},
         std::string("report . -o '") + kImage + "'",
         "is one of the inputs: writing it would destroy them"},
        {"report onto a log of its directory",
         {{kImage, kPicture}, {"video_roi_data.txt", "roi\n"}},
         {},
         "report . -o video_roi_data.txt",
         "video_roi_data.txt is one of the inputs"},
        {"report onto its reference",
         {{kImage, kPicture}, {"ref.yuv", kPicture}},
         {},
         "report . --against ref.yuv -o ref.yuv",
         "ref.yuv is one of the inputs"},
        {"control bytes in an image name",
         {{"mntn_usr_001_img_[4x2]_0001_\x1b[31mRED.yuv", kPicture + "xy"}},
         {},
         "check 'mntn_usr_001_img_[4x2]_0001_\x1b[31mRED.yuv'",
         "mntn_usr_001_img_[4x2]_0001_\\x1b[31mRED.yuv: 2 bytes after 1 whole frames left out"},
        {"control bytes in a port name",
         {{kImage, kPicture}, {"mntn_usr_002_img_[4x2]_0002_\x1b]0;x\aPORT.yuv", kPicture}},
         {},
         "y4m . -o out.y4m",
         "images of several ports (DECODER_OUTPUT, \\x1b]0;x\\x07PORT)",
         "",
         2},
        {"control bytes in a missing file's name",
         {},
         {},
         "crc 'no\nsuch\x1b.yuv' --size 4x2",
         "no\\nsuch\\x1b.yuv: No such file or directory"},
        {"a C1 control and a bare high byte in a file's name",
         {},
         {},
         "crc 'no\xc2\x9b"
         "2Jsuch\x9b.yuv' --size 4x2",
         "no\\xc2\\x9b2Jsuch\\x9b.yuv: No such file or directory"},
        {"a C1 control in an image name",
         {{"mntn_usr_001_img_[4x2]_0001_\xc2\x9b"
           "31mRED.yuv",
           kPicture + "xy"}},
         {},
         "check .",
         "mntn_usr_001_img_[4x2]_0001_\\xc2\\x9b31mRED.yuv: 2 bytes after 1 whole frames left out"},
        {"a CRC log without a newline",
         {{kImage, kPicture}},
         {},
         std::string("check '") + kImage + "'",
         "video_decode_image.crc: 1 lines that are no CRC line ignored",
         "head -c 50000000 /dev/zero | tr '\\0' 'x' > video_decode_image.crc && "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (kAddressSanitizer && c.before.find("ulimit -v") != std::string::npos) {
            // AddressSanitizer reserves more address space than the limit
            // leaves, and reports a failed allocation itself.
            continue;
        }
        Reset();
        for (const auto& [name, content] : c.files) {
            WriteFile(File(name), content);
        }
        for (const std::string& name : c.fifos) {
            Fifo(name);
        }
        CommandResult result = Tool(c.args, c.before);
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << "a control byte printed raw";
        EXPECT_EQ(result.output.find('\x9b'), std::string::npos) << "a C1 byte printed raw";
        for (const auto& [name, content] : c.files) {
            EXPECT_TRUE(ReadFile(File(name)) == content) << name << ": an input left as it was";
        }
        EXPECT_FALSE(std::filesystem::exists(File("made-by-the-link")));
    }
}

// A file another user left at an output's name is theirs: not emptied, not
// written, whether the name is a default one or given with -o. A pipe of
// theirs is not written either (the picture would go to their reader) nor
// waited on (without a reader the open would never return). Making them
// takes root (chown); others skip.
TEST_F(HostileFilesTest, AnOutputOfAnotherUserIsNotWritten) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user takes root";
    }
    const struct {
        const char* output;
        std::string args;
        bool pipe;
    } cases[] = {
        {"report.html", "report .", false},
        {"out.png", std::string("png '") + kImage + "' -o out.png", false},
        {"out.y4m", std::string("y4m '") + kImage + "' -o out.y4m", true},
        {"report.html", "report .", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + (c.pipe ? ", a pipe" : ""));
        Reset();
        WriteFile(File(kImage), kPicture);
        if (c.pipe) {
            ASSERT_EQ(mkfifo(File(c.output).c_str(), 0666), 0);
        } else {
            WriteFile(File(c.output), "theirs\n");
        }
        ASSERT_EQ(chown(File(c.output).c_str(), 65534, 65534), 0);
        CommandResult result = Tool(c.args);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(std::string(c.output) + (c.pipe ? ": a pipe" : ": a file") +
                                     " of another user (uid 65534), not written"),
                  std::string::npos)
            << result.output;
        if (!c.pipe) {
            EXPECT_EQ(ReadFile(File(c.output)), "theirs\n");
        }
    }
    // The user's own file at the name is written over, as before.
    Reset();
    WriteFile(File(kImage), kPicture);
    WriteFile(File("out.png"), std::string(100000, 'x'));
    CommandResult own = Tool(std::string("png '") + kImage + "' -o out.png");
    EXPECT_EQ(own.status, 0) << own.output;
    EXPECT_EQ(ReadFile(File("out.png")).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_LT(ReadFile(File("out.png")).size(), 100000u) << "emptied before it was written";
}

// In a sticky directory the system refuses to follow a link of another
// user's (fs.protected_symlinks): the message names the link, not only
// "Permission denied", which would send the user to the file it leads to.
// The refusal is made here by a target the user cannot read, so the test
// does not depend on the machine's setting; it runs the tool as another
// user, which takes root.
TEST_F(HostileFilesTest, APlantedLinkInAStickyDirectoryIsNamed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a link of another user, read as a third, takes root";
    }
    const std::string sticky = File("sticky");
    std::filesystem::create_directory(sticky);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    WriteFile(sticky + "/secret", kPicture);
    ASSERT_EQ(chmod((sticky + "/secret").c_str(), 0600), 0);
    const std::string planted = sticky + "/mntn_usr_001_img_[4x2]_0001_DECODER_OUTPUT.yuv";
    std::filesystem::create_symlink("secret", planted);
    ASSERT_EQ(lchown(planted.c_str(), 65533, 65533), 0);
    CommandResult result = RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                      std::string(KALVOR_DUMP_TOOL) + " crc '" + planted + "'");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(
        result.output.find(planted + ": a symbolic link of another user (uid 65533) in a sticky "
                                     "directory: Permission denied"),
        std::string::npos)
        << result.output;
}

// The logs report reads are found by their names in a directory others may
// share: a link there is named on the page and not read through (its
// target could be any file of the user's, and the page is mailed around);
// a FIFO there is named, not waited on. The rest of the page still stands.
TEST_F(HostileFilesTest, ReportNamesALinkOrAFifoAtALogAndReadsNeither) {
    const char* logs[] = {"video_decode_image.crc", "video_hdr_dyn_data.txt", "video_roi_data.txt"};
    for (const char* log : logs) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(log) + (fifo ? " as a FIFO" : " as a link"));
            Reset();
            WriteFile(File(kImage), kPicture);
            WriteFile(File("victim"), "SECRET-TEXT\n");
            if (fifo) {
                Fifo(log);
            } else {
                std::filesystem::create_symlink("victim", File(log));
            }
            CommandResult result = Tool("report . -o page.html");
            EXPECT_EQ(result.status, 0) << result.output;
            const std::string page = ReadFile(File("page.html"));
            EXPECT_NE(page.find(std::string(log) + (fifo ? ": not a regular file (a FIFO)"
                                                         : ": a symbolic link, not followed")),
                      std::string::npos)
                << page;
            EXPECT_EQ(page.find("SECRET-TEXT"), std::string::npos) << "the target read";
            EXPECT_NE(page.find("</html>"), std::string::npos) << "the page whole";
        }
    }
}

// Directory scans show a link as a link and never read through it: ls
// lists it with its target, y4m of a directory leaves an image that is a
// link out and says so.
TEST_F(HostileFilesTest, ScansShowALinkAndDoNotReadThroughIt) {
    WriteFile(File(kImage), kPicture);
    WriteFile(File("victim"), std::string(12, '\x11'));
    const std::string linked = "mntn_usr_001_img_[4x2]_0002_DECODER_OUTPUT.yuv";
    std::filesystem::create_symlink("victim", File(linked));
    CommandResult ls = Tool("ls .");
    EXPECT_EQ(ls.status, 0) << ls.output;
    EXPECT_NE(ls.output.find("\nlink "), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find(linked + " -> victim\n"), std::string::npos) << ls.output;
    CommandResult json = Tool("ls . --json");
    EXPECT_NE(
        json.output.find("{\"file\":\"" + linked + "\",\"kind\":\"link\",\"target\":\"victim\"}"),
        std::string::npos)
        << json.output;
    CommandResult y4m = Tool("y4m . -o out.y4m");
    EXPECT_EQ(y4m.status, 0) << y4m.output;
    EXPECT_NE(y4m.output.find(linked + ": a symbolic link, not read"), std::string::npos)
        << y4m.output;
    EXPECT_NE(y4m.output.find("out.y4m: 1 frame,"), std::string::npos) << y4m.output;
    EXPECT_EQ(ReadFile(File("out.y4m")).find('\x11'), std::string::npos) << "the target read";
}

// A name is bytes, not always UTF-8 (a Latin-1 port name, a cut
// character): ls --json still writes valid UTF-8, the bytes that are not
// shown escaped inside the string, UTF-8 as it is.
TEST_F(HostileFilesTest, LsJsonIsValidUtf8WhateverTheNamesHold) {
    const std::string latin1 = "mntn_usr_001_img_[4x2]_0001_CAF\xc9.yuv";
    const std::string utf8 = "mntn_usr_002_img_[4x2]_0001_CAF\xc3\x89.yuv";
    WriteFile(File(latin1), kPicture);
    WriteFile(File(utf8), kPicture);
    CommandResult json = Tool("ls . --json > out.json");
    EXPECT_EQ(json.status, 0) << json.output;
    const std::string lines = ReadFile(File("out.json"));
    EXPECT_NE(lines.find("\"file\":\"mntn_usr_001_img_[4x2]_0001_CAF\\\\xc9.yuv\""),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\"port\":\"CAF\\\\xc9\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"file\":\"" + utf8 + "\""), std::string::npos) << lines;
    // The name that is no UTF-8 also in hexadecimal, which gives back its
    // bytes: the text \xc9 could be a file's name too. A UTF-8 name has no
    // second field.
    std::string hex;
    for (const char c : latin1) {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    EXPECT_NE(lines.find("\"file\":\"mntn_usr_001_img_[4x2]_0001_CAF\\\\xc9.yuv\",\"file_hex\":\"" +
                         hex + "\""),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("\"file_hex\""), lines.rfind("\"file_hex\"")) << "only the one name";
    CommandResult valid = RunCommand("iconv -f UTF-8 -t UTF-8 '" + File("out.json") + "'");
    EXPECT_EQ(valid.status, 0) << "not UTF-8: " << valid.output;
}

// 3000 images of one capture under a limit of 1024 descriptors: one is
// open at a time.
TEST_F(HostileFilesTest, ThousandsOfImagesUnderALowDescriptorLimit) {
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "mntn_usr_001_img_[4x2]_%04d_DECODER_OUTPUT.yuv", i + 1);
        WriteFile(File(name), kPicture);
    }
    CommandResult result =
        Tool("crc . > crc.txt; echo status $?; tail -n 1 crc.txt", "ulimit -n 1024; ");
    EXPECT_NE(result.output.find("status 0\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("frame[2999]-Chroma: "), std::string::npos) << result.output;
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
