/*
 * Checks what SaveFrameData writes for a given dump switch: the file names and contents, what it
 * logs, and what it counts. Tests set the switch text, send frames and compare the directory, the
 * recorded logs, the module's remaining count and the image number. The text lists modules, then a
 * frame count, then a save type: "setsave,4,5,2,1" arms modules 4 and 5 for two frames each with
 * type 1. A new text is taken in by the next SaveFrameData call, so a table entry or the switch's
 * own log message exists only after a frame has been sent.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// Filled by position in the tests, so the order of the fields matters: {5, 352, 288, 3, 10} is
// module 5, 352x288, channel 3, 10 bits. Trailing fields may be left out: {1} is module 1 with no
// picture size, channel 0 and 8 bits.
struct FrameInfo {
    int module = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t channel = 0;
    uint32_t bitDepth = 8;
};

class FrameDumpTest : public DumpTest {
protected:
    // The size comes from the string, so an empty one would be refused as a zero-size frame. The
    // cast lets a test pass module numbers outside the valid range, such as 12.
    void Frame(const std::string& port, const FrameInfo& info, const std::string& bytes) {
        SaveFrameDataParameter parameter;
        parameter.moduleId = static_cast<MntnDataModuleIdType>(info.module);
        parameter.size = bytes.size();
        parameter.width = info.width;
        parameter.height = info.height;
        parameter.channel = info.channel;
        parameter.bitDepth = info.bitDepth;
        dump_->SaveFrameData(bytes.data(), port, parameter);
    }
    // Frames the module may still dump. at() throws for a module without an entry instead of
    // adding one, so call this only after a frame has made the library take in a switch that names
    // the module.
    int Count(int module) const {
        return DataDumpTestPeer::Table(*dump_)
            .at(static_cast<MntnDataModuleIdType>(module))
            .dumpFrameCount;
    }
    // The number last given to an image, shared by all modules; it is 0 before the first image and
    // again once a module has run out.
    uint32_t ImageIndex() const { return DataDumpTestPeer::ImageIndex(*dump_); }
};

// Lets a test list the expected names in any order before comparing them with ListDir.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Logged in whole-file mode when a module's count reaches zero; the individual-image mode runs out
// without it.
constexpr const char* kCompleted = "dump video data has completed";

// Three frames use up the count of 3, whatever their port: 3 to 2 for the first image, 1 for the
// packet, 0 for the second image. Only the images move the image number, and running out sets it
// back to 0.
TEST_F(FrameDumpTest, ImagesAreOverwrittenOtherPortsAppendAndTheNumberingRestarts) {
    SetSwitch("setsave,2,3,0");
    const std::string image1 = "first picture";
    const std::string packet = "compressed packet";
    const std::string image2 = "second picture";
    const std::string name1 = "mntn_usr_002_img_[640x480]_0001_DECODER_OUTPUT.yuv";
    const std::string nameBin = "mntn_usr_002_img_DECODER_INPUT.bin";
    const std::string name2 = "mntn_usr_002_img_[640x480]_0002_DECODER_OUTPUT.yuv";
    // Longer than the new image, so a write that did not truncate the file would leave the old
    // tail behind and fail the comparison.
    WriteFile(DumpFile(name1), "a much longer image left by an earlier run");
    WriteFile(DumpFile(nameBin), "earlier;");

    Frame("DECODER_OUTPUT", {2, 640, 480}, image1);
    EXPECT_EQ(ReadFile(DumpFile(name1)), image1) << "image files are overwritten";
    EXPECT_EQ(Count(2), 2);
    EXPECT_EQ(ImageIndex(), 1u);

    Frame("DECODER_INPUT", {2}, packet);
    EXPECT_EQ(ReadFile(DumpFile(nameBin)), "earlier;" + packet) << "other ports append";
    EXPECT_EQ(Count(2), 1);
    EXPECT_EQ(ImageIndex(), 1u);

    Frame("DECODER_OUTPUT", {2, 640, 480}, image2);
    EXPECT_EQ(ReadFile(DumpFile(name2)), image2);
    EXPECT_EQ(Count(2), 0);
    EXPECT_EQ(ImageIndex(), 0u);

    // Module 2 still has its entry but a count of 0, while module 3 has no entry at all. Neither
    // frame may create a file, log, or ask for the dump directory.
    Frame("DECODER_OUTPUT", {2, 640, 480}, "run out");
    Frame("DECODER_OUTPUT", {3, 640, 480}, "not armed");
    EXPECT_EQ(ListDir(dir_->path()), Sorted({name1, name2, nameBin}));
    EXPECT_TRUE(TestPlatform::Logs().size() == 1u) << "only the switch's own message";
    EXPECT_EQ(DataDumpTestPeer::Table(*dump_).size(), 1u) << "a lookup never adds an entry";
    EXPECT_EQ(TestPlatform::DumpDataPathCalls(), 3) << "one directory fetch per dumped frame";

    // Armed again by a different text, the numbering starts over and the
    // image of the first call is replaced.
    SetSwitch("again setsave,2,3,0");
    Frame("DECODER_OUTPUT", {2, 640, 480}, "new");
    EXPECT_EQ(ReadFile(DumpFile(name1)), "new");
}

// The count belongs to the module, not to the port: module 5 spends its two frames on two
// different ports and so on two files. The encoder file's name carries neither channel nor bit
// depth, though both are passed in.
TEST_F(FrameDumpTest, WholeFileModeAppendsEachStreamToItsOwnNamedFile) {
    SetSwitch("setsave,4,5,2,1");
    const std::string input = "mntn_usr_video_004_DECODER_INPUT_chan_3.bin";
    const std::string output = "mntn_usr_video_005_[352x288]_10bit_DECODER_OUTPUT_chan_3.yuv";
    const std::string encoder = "mntn_usr_video_005_[352x288]_ENCODER_INPUT.dump";
    WriteFile(DumpFile(output), "earlier run;");

    Frame("DECODER_INPUT", {4, 0, 0, 3}, "p1");
    EXPECT_EQ(Count(4), 1);
    Frame("DECODER_OUTPUT", {5, 352, 288, 3, 10}, "picture1");
    EXPECT_EQ(Count(5), 1);
    TestPlatform::ClearLogs();
    Frame("DECODER_INPUT", {4, 0, 0, 3}, "p2");
    EXPECT_EQ(Count(4), 0);
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    ExpectMessage(logs[0], LOG_INFO, "SaveAsWholeVideoFile", kCompleted, {});
    Frame("ENCODER_INPUT", {5, 352, 288, 3, 10}, "picture2");
    EXPECT_EQ(Count(5), 0);
    EXPECT_EQ(TestPlatform::Logs().size(), 2u) << "completion logged again for module 5";

    EXPECT_EQ(ListDir(dir_->path()), Sorted({input, encoder, output}));
    EXPECT_EQ(ReadFile(DumpFile(input)), "p1p2");
    EXPECT_EQ(ReadFile(DumpFile(output)), "earlier run;picture1") << "whole files only grow";
    EXPECT_EQ(ReadFile(DumpFile(encoder)), "picture2");
    EXPECT_EQ(ImageIndex(), 0u) << "the whole-file writer takes no image number";
}

// Several cases break more than one rule, which fixes the order of the checks: buffer and size
// first, then the upper limit of the size, then the module number, and the port name last. A null
// buffer with size 0, module 12 and port "a/b" must report only the first.
TEST_F(FrameDumpTest, RefusedCallsReadNothingAndWriteNothing) {
    const char byte = 'x';
    struct Case {
        const void* buffer;
        uint64_t size;
        int module;
        std::string port;
        const char* condition;
    } cases[] = {
        {nullptr, 1, 0, "DECODER_INPUT", "buffer == nullptr || parameter.size == 0"},
        {&byte, 0, 0, "DECODER_INPUT", "buffer == nullptr || parameter.size == 0"},
        {nullptr, 0, 12, "a/b", "buffer == nullptr || parameter.size == 0"},
        {&byte, uint64_t{UINT32_MAX} + 1, 0, "DECODER_INPUT", "parameter.size > UINT32_MAX"},
        {&byte, UINT64_MAX, 12, "DECODER_INPUT", "parameter.size > UINT32_MAX"},
        {&byte, 1, 12, "DECODER_INPUT", "parameter.moduleId >= EN_ID_MNTN_DATA_MODULE_ID_MAX"},
        {&byte, 1, INT32_MAX, "a/b", "parameter.moduleId >= EN_ID_MNTN_DATA_MODULE_ID_MAX"},
    };
    // Both module 0 and module 12 are named, so no refusal can be put down to a module that was
    // not armed.
    SetSwitch("setsave,0,12,5,0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        TestPlatform::ClearLogs();
        SaveFrameDataParameter parameter;
        parameter.moduleId = static_cast<MntnDataModuleIdType>(c.module);
        // The buffer holds a single byte whatever size is claimed, so the oversized cases must be
        // turned down before the data is touched.
        parameter.size = c.size;
        dump_->SaveFrameData(c.buffer, c.port, parameter);
        auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), 1u);
        ExpectCheckMessage(logs[0], "SaveFrameData", c.condition);
    }
    EXPECT_EQ(TestPlatform::GetPropertyCalls(), 0) << "a refused call never reads the switch";
    EXPECT_TRUE(ListDir(dir_->path()).empty());
}

// A port name with "/" is refused where a frame is about to be written: the
// frame of an armed module logs the check and does not count, and an idle
// frame pays nothing for the name.
TEST_F(FrameDumpTest, PortNameWithSlashCannotLeaveTheDumpDirectory) {
    // Everything the traversal would need exists: the directory that the
    // name's prefix makes, and a parent to land in.
    std::string dumpDir = dir_->File("dump");
    // With this directory in place, port "/../../escaped" would give
    // "dump/mntn_usr_000_img_/../../escaped.bin", which resolves to "escaped.bin" beside "dump".
    // The next one does the same for the whole-file name, where an unknown port has the picture
    // size in its prefix.
    mkdir(dumpDir.c_str(), 0700);
    mkdir((dumpDir + "/mntn_usr_000_img_").c_str(), 0700);
    mkdir((dumpDir + "/mntn_usr_video_000_[0x0]_").c_str(), 0700);
    TestPlatform::SetDumpDir(dumpDir);
    const char* kCondition = "portName.find('/') != std::string::npos";
    for (const char* value : {"setsave,0,5,0", "setsave,0,5,1"}) {
        SCOPED_TRACE(value);
        SetSwitch(value);
        Frame("DECODER_INPUT", {1}, "idle");  // takes the new text in
        TestPlatform::ClearLogs();
        for (const char* port : {"/../../escaped", "x/../../../escaped", "/"}) {
            Frame(port, {0}, "payload");
            Frame(port, {1}, "not armed");
        }
        // Three ports for two modules make six frames, but only the three of module 0 reach the
        // name check.
        auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), 3u) << "one check message per frame of the armed module";
        for (const auto& record : logs) {
            ExpectCheckMessage(record, "SaveFrameData", kCondition);
        }
        EXPECT_EQ(Count(0), 5) << "a refused frame does not count";
    }
    // The walk starts at the parent of the dump directory, so it also finds a file that landed one
    // level above it.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_->path())) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 0u);
}

// 11 is the highest number accepted and 12 the first one refused. There is no lower check: -1 can
// be armed like any other module, and the sign takes one of the three places in the file name,
// giving "-01".
TEST_F(FrameDumpTest, ModuleNumbersAtTheBounds) {
    SetSwitch("setsave,11,-1,1,1");
    Frame("DECODER_INPUT", {11}, "eleven");
    Frame("DECODER_INPUT", {-1}, "minus one");
    Frame("DECODER_INPUT", {12}, "refused");
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_video_011_DECODER_INPUT_chan_0.bin")), "eleven");
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_video_-01_DECODER_INPUT_chan_0.bin")), "minus one");
    EXPECT_EQ(ListDir(dir_->path()).size(), 2u);
}

// Each case has a count of 1, so its frame also resets the image number and the next case starts
// at 0001 again. The fresh directory keeps the equal names of the first three cases apart.
TEST_F(FrameDumpTest, OnlySaveTypeOneSelectsTheWholeFile) {
    struct Case {
        const char* value;
        const char* file;
    } cases[] = {
        {"setsave,1,1,0", "mntn_usr_001_img_[8x2]_0001_DECODER_OUTPUT.yuv"},
        {"setsave,1,1,2", "mntn_usr_001_img_[8x2]_0001_DECODER_OUTPUT.yuv"},
        {"setsave,1,1,-1", "mntn_usr_001_img_[8x2]_0001_DECODER_OUTPUT.yuv"},
        {"setsave,1,1,1", "mntn_usr_video_001_[8x2]_8bit_DECODER_OUTPUT_chan_0.yuv"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TestPlatform::SetDumpDir(dir.path());
        SetSwitch(c.value);
        Frame("DECODER_OUTPUT", {1, 8, 2}, "frame");
        EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{c.file}) << c.value;
    }
}

// The last value is the lowest 32-bit integer: code that counted down before testing for zero
// would overflow there.
TEST_F(FrameDumpTest, CountOfZeroOrBelowDumpsNothing) {
    for (const char* value : {"setsave,1,0,0", "setsave,1,-3,1", "setsave,1,-2147483648,0"}) {
        SetSwitch(value);
        Frame("DECODER_OUTPUT", {1, 8, 2}, "frame");
        Frame("DECODER_INPUT", {1}, "frame");
    }
    EXPECT_TRUE(ListDir(dir_->path()).empty());
}

// A different case or a trailing space makes another port: the name goes into a ".bin" file as it
// stands, and the first real image after them still gets 0001.
TEST_F(FrameDumpTest, PortNamesAreComparedWholeAndCaseSensitively) {
    SetSwitch("setsave,1,4,0");
    Frame("decoder_output", {1, 8, 2}, "a");
    Frame("DECODER_OUTPUT ", {1, 8, 2}, "b");
    Frame("MY_PORT", {1, 8, 2}, "c");
    EXPECT_EQ(ImageIndex(), 0u) << "ordinary ports take no image number";
    Frame("ENCODER_INPUT", {1, 8, 2}, "d");
    EXPECT_EQ(ListDir(dir_->path()),
              Sorted({"mntn_usr_001_img_DECODER_OUTPUT .bin", "mntn_usr_001_img_MY_PORT.bin",
                      "mntn_usr_001_img_[8x2]_0001_ENCODER_INPUT.yuv",
                      "mntn_usr_001_img_decoder_output.bin"}));
}

// The picture size is part of the output and encoder names, so a change of size starts a new file,
// while the compressed input has no size in its name and goes on in one file. The count of 6
// covers exactly the six frames.
TEST_F(FrameDumpTest, WholeFilesFollowThePictureSize) {
    SetSwitch("setsave,1,6,1");
    Frame("DECODER_INPUT", {1, 0, 0, 7}, "i1");
    Frame("DECODER_OUTPUT", {1, 16, 8, 7}, "o1");
    Frame("ENCODER_INPUT", {1, 16, 8, 7}, "e1");
    Frame("DECODER_INPUT", {1, 0, 0, 7}, "i2");
    Frame("DECODER_OUTPUT", {1, 32, 16, 7}, "o2");
    Frame("ENCODER_INPUT", {1, 32, 16, 7}, "e2");
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_video_001_DECODER_INPUT_chan_7.bin")), "i1i2");
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_video_001_[16x8]_8bit_DECODER_OUTPUT_chan_7.yuv")), "o1");
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_video_001_[32x16]_8bit_DECODER_OUTPUT_chan_7.yuv")),
              "o2");
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_video_001_[16x8]_ENCODER_INPUT.dump")), "e1");
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_video_001_[32x16]_ENCODER_INPUT.dump")), "e2");
}

// A directory of exactly `length` characters below `base`, made of nested
// directories so that no name exceeds the file system's limit.
std::string MakeDirOfLength(const std::string& base, size_t length) {
    std::string dir = base;
    while (dir.size() < length) {
        size_t rest = length - dir.size();
        // Each step adds "/" and at least one character, so never leave one.
        size_t step = rest <= 100 ? rest : (rest == 101 ? 99 : 100);
        dir += "/" + std::string(step - 1, 'd');
        mkdir(dir.c_str(), 0700);
    }
    return dir;
}

TEST_F(FrameDumpTest, ImagePathOf255CharactersIsWrittenAndOf256Refused) {
    const std::string name = "/mntn_usr_001_img_[8x2]_0001_DECODER_OUTPUT.yuv";
    // Leaves at least three characters to add, which MakeDirOfLength needs to end in a real
    // directory name.
    ASSERT_LT(dir_->path().size() + 2, 255 - name.size()) << "the test directory is too long";
    const std::string dumpDir = MakeDirOfLength(dir_->path(), 255 - name.size());
    ASSERT_EQ(dumpDir.size() + name.size(), 255u);
    TestPlatform::SetDumpDir(dumpDir);
    SetSwitch("setsave,1,3,0");
    Frame("DECODER_OUTPUT", {1, 8, 2}, "fits");
    EXPECT_EQ(ReadFile(dumpDir + name), "fits");
    EXPECT_EQ(Count(1), 2);
    EXPECT_EQ(ImageIndex(), 1u);

    // One more character makes the path 256 long. This directory does not exist either, but the
    // length check comes first: a failed open would log another message and use up a frame.
    TestPlatform::SetDumpDir(dumpDir + "x");
    TestPlatform::ClearLogs();
    Frame("DECODER_OUTPUT", {1, 8, 2}, "too long");
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    ExpectCheckMessage(logs[0], "SaveAsIndividualImage", "ret < 0");
    EXPECT_EQ(Count(1), 2) << "a refused path does not count";
    EXPECT_EQ(ImageIndex(), 2u) << "but uses up its image number";
}

// The function is the one expected to log the refusal. Only an image port in individual-image mode
// takes a number before its path is built, so three refused frames leave the image number at 3
// there and at 0 elsewhere.
struct LongPathCase {
    const char* value;
    const char* port;
    const char* function;
    uint32_t imageIndexAfter;
};

TEST_F(FrameDumpTest, PathsBeyond255CharactersAreRefusedWithoutCounting) {
    const LongPathCase cases[] = {
        {"setsave,1,2,0", "DECODER_OUTPUT", "SaveAsIndividualImage", 3},
        {"setsave,1,2,0", "DECODER_INPUT", "SaveAsIndividualImage", 0},
        {"setsave,1,2,1", "DECODER_OUTPUT", "SaveAsWholeVideoFile", 0},
        {"setsave,1,2,1", "DECODER_INPUT", "SaveAsWholeVideoFile", 0},
        {"setsave,1,2,1", "ENCODER_INPUT", "SaveAsWholeVideoFile", 0},
    };
    // 256 characters before any file name: every pattern overflows.
    const std::string dumpDir = dir_->path() + "/" + std::string(255 - dir_->path().size(), 'd');
    ASSERT_EQ(dumpDir.size(), 256u);
    TestPlatform::SetDumpDir(dumpDir);
    for (const LongPathCase& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.port);
        // A new object starts with an empty table and image number 0. Without it the repeated
        // switch texts would not arm the module again, and numbers from the previous case would
        // carry over.
        dump_ = DataDumpTestPeer::Create();
        SetSwitch(c.value);
        Frame(c.port, {1, 8, 2}, "frame");
        // Drops the switch's own message and the first refusal, so that the next two frames
        // account for exactly two records.
        TestPlatform::ClearLogs();
        Frame(c.port, {1, 8, 2}, "frame");
        Frame(c.port, {1, 8, 2}, "frame");
        auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), 2u);
        for (const auto& record : logs) {
            ExpectCheckMessage(record, c.function, "ret < 0");
        }
        EXPECT_EQ(Count(1), 2) << "never counted, so the module never runs out";
        EXPECT_EQ(ImageIndex(), c.imageIndexAfter);
    }
}

// The refused frame goes first: the count must stay at 3 after it and drop to 2 only for the path
// that fits.
TEST_F(FrameDumpTest, PathOf256CharactersIsRefusedAndOneOf255Written) {
    // The port name sets the length: "<dir>/mntn_usr_001_img_<port>.bin".
    const std::string fixed = dir_->path() + "/mntn_usr_001_img_.bin";
    // Keeps the unsigned subtractions below from wrapping around and leaves room for a port name
    // of some length.
    ASSERT_LT(fixed.size(), 200u);
    const std::string port255(255 - fixed.size(), 'p');
    const std::string port256(256 - fixed.size(), 'q');
    SetSwitch("setsave,1,3,0");
    Frame(port256, {1}, "too long");
    EXPECT_EQ(Count(1), 3);
    Frame(port255, {1}, "fits");
    EXPECT_EQ(Count(1), 2);
    EXPECT_EQ(ListDir(dir_->path()),
              std::vector<std::string>{"mntn_usr_001_img_" + port255 + ".bin"});
}

// A file that cannot be opened uses up a frame, unlike a path that is refused. Of the four frames,
// two fail and bring the count from 2 to 0, the second also logging the completion, and the last
// two do nothing: with the switch's message that makes four records.
TEST_F(FrameDumpTest, MissingDirectoryStillCountsDown) {
    const std::string missing = dir_->File("gone");
    TestPlatform::SetDumpDir(missing);
    SetSwitch("setsave,1,2,1");
    Frame("DECODER_INPUT", {1, 0, 0, 0}, "frame");
    for (int i = 0; i < 3; ++i) {
        Frame("DECODER_INPUT", {1, 0, 0, 0}, "frame");
    }
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 4u);
    logs.erase(logs.begin());  // the switch's own message
    const std::string path = missing + "/mntn_usr_video_001_DECODER_INPUT_chan_0.bin";
    ExpectMessage(logs[0], LOG_ERROR, "SaveDataToFile", "fopen file: %{public}s failed", {path});
    ExpectMessage(logs[1], LOG_ERROR, "SaveDataToFile", "fopen file: %{public}s failed", {path});
    ExpectMessage(logs[2], LOG_INFO, "SaveAsWholeVideoFile", kCompleted, {});
    EXPECT_EQ(Count(1), 0);
    EXPECT_FALSE(Exists(missing)) << "the library never creates the directory";
}

// The images take numbers in turn: a0 1, b0 2, a1 3, b1 4, a2 5. a2 is module 1's last and resets
// the numbering, so b2 gets 1; the module number in the name keeps it from overwriting a0.
TEST_F(FrameDumpTest, InterleavedModulesShareOneImageNumbering) {
    SetSwitch("setsave,1,2,3,0");
    for (int i = 0; i < 3; ++i) {
        Frame("DECODER_OUTPUT", {1, 8, 2}, "a" + std::to_string(i));
        Frame("ENCODER_INPUT", {2, 8, 2}, "b" + std::to_string(i));
    }
    EXPECT_EQ(ListDir(dir_->path()), Sorted({"mntn_usr_001_img_[8x2]_0001_DECODER_OUTPUT.yuv",
                                             "mntn_usr_001_img_[8x2]_0003_DECODER_OUTPUT.yuv",
                                             "mntn_usr_001_img_[8x2]_0005_DECODER_OUTPUT.yuv",
                                             "mntn_usr_002_img_[8x2]_0001_ENCODER_INPUT.yuv",
                                             "mntn_usr_002_img_[8x2]_0002_ENCODER_INPUT.yuv",
                                             "mntn_usr_002_img_[8x2]_0004_ENCODER_INPUT.yuv"}));
    // Module 1 ran out at its third image and reset the numbering: module 2's
    // last image took 0001.
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_002_img_[8x2]_0001_ENCODER_INPUT.yuv")), "b2");
}

// The data contains zero bytes and line feeds, so a writer that stopped at a terminator or
// translated text would be caught.
TEST_F(FrameDumpTest, FullHdFrameIsWrittenByteForByte) {
    constexpr uint32_t kWidth = 1920;
    constexpr uint32_t kHeight = 1080;
    std::string frame(kWidth * kHeight * 3 / 2, '\0');
    for (size_t i = 0; i < frame.size(); ++i) {
        // i * 7 alone repeats every 256 bytes; adding the row number shifts the pattern from row
        // to row, so that swapped or misplaced blocks show up.
        frame[i] = static_cast<char>((i * 7 + i / kWidth) & 0xff);
    }
    SetSwitch("setsave,1,2,1");
    Frame("DECODER_OUTPUT", {1, kWidth, kHeight, 0, 8}, frame);
    Frame("DECODER_OUTPUT", {1, kWidth, kHeight, 0, 8}, frame);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a failure, each
    // about 6 MB long.
    EXPECT_TRUE(
        ReadFile(DumpFile("mntn_usr_video_001_[1920x1080]_8bit_DECODER_OUTPUT_chan_0.yuv")) ==
        frame + frame);
    SetSwitch("setsave,1,1,0");
    Frame("DECODER_OUTPUT", {1, kWidth, kHeight, 0, 8}, frame);
    EXPECT_TRUE(ReadFile(DumpFile("mntn_usr_001_img_[1920x1080]_0001_DECODER_OUTPUT.yuv")) ==
                frame);
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
