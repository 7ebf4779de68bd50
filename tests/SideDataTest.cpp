#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <zlib.h>

#include <cstdio>
#include <sstream>

#include "HdrText.h"
#include "TestSupport.h"
#include "WriteHooks.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// Spelled out here rather than taken from the library, so a changed file name makes the tests
// fail.
constexpr const char* kHdrFile = "video_hdr_dyn_data.txt";
constexpr const char* kRoiFile = "video_roi_data.txt";
constexpr const char* kCrcFile = "video_decode_image.crc";

class SideDataTest : public DumpTest {
protected:
    // The number the next CRC lines will carry, which is also how many have been given out so far.
    uint32_t CrcFrameIndex() const { return DataDumpTestPeer::CrcFrameIndex(*dump_); }
};

ImageCrc Crc(uint32_t luma, uint32_t chroma) {
    ImageCrc crc;
    crc.lumaCrc = luma;
    crc.chromaCrc = chroma;
    return crc;
}

// The leading image's pair is written before the picture's own and takes a frame number of its
// own. The flag is a whole byte, so that values other than 0 and 1 can be passed.
ImageCrc CrcWithLeading(uint8_t flag, uint32_t leadingLuma, uint32_t leadingChroma, uint32_t luma,
                        uint32_t chroma) {
    ImageCrc crc = Crc(luma, chroma);
    crc.hasLeadingFrame = flag;
    crc.leadingLumaCrc = leadingLuma;
    crc.leadingChromaCrc = leadingChroma;
    return crc;
}

TEST_F(SideDataTest, FirstCrcRecordStartsTheFileAnewThenLinesAppendNumberedByFrame) {
    // Text from before this object's first record, which must be gone after it: the first write
    // replaces the file instead of appending.
    WriteFile(DumpFile(kCrcFile), "frame[0]-Luma: left by an earlier run\n");
    ImageCrc first = Crc(0x7c0f3e21, 0xa5d2);
    dump_->SaveCrcImgData(&first);
    EXPECT_EQ(ReadFile(DumpFile(kCrcFile)),
              "frame[0]-Luma: 7c0f3e21\n"
              "frame[0]-Chroma: 0000a5d2\n");
    EXPECT_EQ(CrcFrameIndex(), 1u);

    // One record with a leading image gives two pairs of lines, so the index goes from 1 to 3.
    ImageCrc second = CrcWithLeading(1, 0x9e4b0c7d, 0xf3a1b2, 0xc2d4e6f8, 0xb1c2d3e);
    dump_->SaveCrcImgData(&second);
    EXPECT_EQ(ReadFile(DumpFile(kCrcFile)),
              "frame[0]-Luma: 7c0f3e21\n"
              "frame[0]-Chroma: 0000a5d2\n"
              "frame[1]-Luma: 9e4b0c7d\n"
              "frame[1]-Chroma: 00f3a1b2\n"
              "frame[2]-Luma: c2d4e6f8\n"
              "frame[2]-Chroma: 0b1c2d3e\n");
    EXPECT_EQ(CrcFrameIndex(), 3u);
    EXPECT_TRUE(TestPlatform::Logs().empty());
    // The path is asked for once a record, even for the second one, which wrote two frames.
    EXPECT_EQ(TestPlatform::DumpDataPathCalls(), 2);
}

TEST_F(SideDataTest, CrcLinesCarryEightLowercaseHexDigits) {
    struct Case {
        ImageCrc crc;
        const char* lines;
    } cases[] = {
        {Crc(0, 0xffffffff), "frame[0]-Luma: 00000000\nframe[0]-Chroma: ffffffff\n"},
        {Crc(0xABCDEF01, 0x10), "frame[0]-Luma: abcdef01\nframe[0]-Chroma: 00000010\n"},
        // Any nonzero flag byte counts as set.
        {CrcWithLeading(2, 1, 2, 3, 4),
         "frame[0]-Luma: 00000001\nframe[0]-Chroma: 00000002\n"
         "frame[1]-Luma: 00000003\nframe[1]-Chroma: 00000004\n"},
        {CrcWithLeading(0xff, 5, 6, 7, 8),
         "frame[0]-Luma: 00000005\nframe[0]-Chroma: 00000006\n"
         "frame[1]-Luma: 00000007\nframe[1]-Chroma: 00000008\n"},
    };
    for (const Case& c : cases) {
        // A new object for each case: its numbering starts at 0 and its first record replaces the
        // file the case before it left.
        auto dump = DataDumpTestPeer::Create();
        dump->SaveCrcImgData(&c.crc);
        EXPECT_EQ(ReadFile(DumpFile(kCrcFile)), c.lines);
    }
}

// The CRC log checked against values that zlib computes here, formatted by
// the test itself.
TEST_F(SideDataTest, CrcLinesMatchIndependentlyComputedCrcs) {
    std::ostringstream expected;
    uint32_t frame = 0;
    for (int i = 0; i < 5; ++i) {
        // Other letters for each frame and plane, so that a CRC swapped, repeated or put under the
        // wrong frame shows.
        std::string luma(640 * 16, static_cast<char>('a' + i));
        std::string chroma(640 * 8, static_cast<char>('A' + i));
        uLong lumaCrc = crc32(0L, reinterpret_cast<const Bytef*>(luma.data()), luma.size());
        uLong chromaCrc = crc32(0L, reinterpret_cast<const Bytef*>(chroma.data()), chroma.size());
        ImageCrc crc = Crc(static_cast<uint32_t>(lumaCrc), static_cast<uint32_t>(chromaCrc));
        if (i == 2) {
            crc.hasLeadingFrame = 1;
            // The frame's two CRCs crosswise, so that the leading lines differ from the frame's
            // own. The leading image takes number 2 and the picture itself 3, and five records end
            // at index 6.
            crc.leadingLumaCrc = static_cast<uint32_t>(chromaCrc);
            crc.leadingChromaCrc = static_cast<uint32_t>(lumaCrc);
            char line[128];
            std::snprintf(line, sizeof(line), "frame[%u]-Luma: %08lx\nframe[%u]-Chroma: %08lx\n",
                          frame, chromaCrc, frame, lumaCrc);
            expected << line;
            ++frame;
        }
        char line[128];
        std::snprintf(line, sizeof(line), "frame[%u]-Luma: %08lx\nframe[%u]-Chroma: %08lx\n", frame,
                      lumaCrc, frame, chromaCrc);
        expected << line;
        ++frame;
        dump_->SaveCrcImgData(&crc);
    }
    EXPECT_EQ(ReadFile(DumpFile(kCrcFile)), expected.str());
    EXPECT_EQ(CrcFrameIndex(), 6u) << "two above after the leading image";
}

TEST_F(SideDataTest, CrcNumberingAdvancesEvenWhenTheWriteFails) {
    const std::string missing = dir_->File("later");
    TestPlatform::SetDumpDir(missing);
    ImageCrc plain = Crc(1, 2);
    ImageCrc leading = CrcWithLeading(1, 3, 4, 5, 6);
    dump_->SaveCrcImgData(&plain);
    dump_->SaveCrcImgData(&leading);
    // The plain record used one number and the leading one two, 0 + 1 + 2 = 3, though neither
    // reached a file.
    EXPECT_EQ(CrcFrameIndex(), 3u);
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 2u);
    // One failure line a record, also for the record that holds two frames.
    for (const auto& record : logs) {
        ExpectMessage(record, LOG_ERROR, "SaveDataToFile", "fopen file: %{public}s failed",
                      {missing + "/" + kCrcFile});
    }
    // The directory appears, with an earlier run's log: no start has
    // succeeded yet, so the next record starts the log anew.
    ASSERT_EQ(mkdir(missing.c_str(), 0700), 0);
    WriteFile(missing + "/" + kCrcFile, "an earlier run's\n");
    dump_->SaveCrcImgData(&plain);
    EXPECT_EQ(ReadFile(missing + "/" + kCrcFile),
              "frame[3]-Luma: 00000001\nframe[3]-Chroma: 00000002\n");
}

// A start of the log that failed is made again by the next record, so a
// run's records never follow an earlier run's; once a start has gone
// through, records append.
bool FailEveryWrite(const char*) {
    // False from the hook fails the write; setting the hook to nullptr lets writes through again.
    return false;
}

TEST_F(SideDataTest, FailedStartOfTheCrcLogIsMadeAgainByTheNextRecord) {
    const std::string earlier = "frame[0]-Luma: 00000bad\nframe[0]-Chroma: 00000bad\n";
    const struct {
        const char* name;
        bool removeDirectory;  // else the write itself fails
    } cases[] = {
        {"the dump directory missing", true},
        {"the first write failing", false},
    };
    for (const auto& c : cases) {
        // Remakes the fixture by hand, so the second case also starts at frame 0 with no logs. The
        // pair keeps the framework's own SetUp and TearDown balanced.
        TearDown();
        SetUp();
        const std::string log = DumpFile(kCrcFile);
        const std::string away = dir_->path() + ".away";
        WriteFile(log, earlier);
        ImageCrc first = Crc(1, 2);
        ImageCrc second = Crc(3, 4);
        if (c.removeDirectory) {
            // Moved aside, not deleted, so that the earlier log is back in place when the next
            // record comes.
            ASSERT_EQ(rename(dir_->path().c_str(), away.c_str()), 0);
        } else {
            SetBeforeWriteHook(FailEveryWrite);
        }
        dump_->SaveCrcImgData(&first);
        if (c.removeDirectory) {
            ASSERT_EQ(rename(away.c_str(), dir_->path().c_str()), 0);
        } else {
            SetBeforeWriteHook(nullptr);
        }
        ASSERT_EQ(TestPlatform::Logs().size(), 1u) << c.name << ": the failure is logged";
        // Numbered 1, as the failed record used up 0. The earlier text must be gone, which shows
        // that this write started the file and did not append.
        dump_->SaveCrcImgData(&second);
        EXPECT_EQ(ReadFile(log), "frame[1]-Luma: 00000003\nframe[1]-Chroma: 00000004\n") << c.name;
        dump_->SaveCrcImgData(&first);
        EXPECT_EQ(ReadFile(log),
                  "frame[1]-Luma: 00000003\nframe[1]-Chroma: 00000004\n"
                  "frame[2]-Luma: 00000001\nframe[2]-Chroma: 00000002\n")
            << c.name;
    }
}

TEST_F(SideDataTest, NullCrcRecordIsRefused) {
    dump_->SaveCrcImgData(nullptr);
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    ExpectCheckMessage(logs[0], "SaveCrcImgData", "crc == nullptr");
    // A refused record takes no number, unlike one whose write failed, so the next good one is
    // still frame 0.
    EXPECT_EQ(CrcFrameIndex(), 0u);
    EXPECT_TRUE(ListDir(dir_->path()).empty());
    ImageCrc crc = Crc(1, 2);
    dump_->SaveCrcImgData(&crc);
    EXPECT_EQ(ReadFile(DumpFile(kCrcFile)), "frame[0]-Luma: 00000001\nframe[0]-Chroma: 00000002\n");
}

TEST_F(SideDataTest, HdrLineEndsInASpaceAndAnEmptyBlockIsAnEmptyLine) {
    const uint8_t bytes[] = {1, 0, 128, 255};
    dump_->SaveHdrDynData(bytes, 4);
    // Null is accepted when the count is 0; the result is the newline alone.
    dump_->SaveHdrDynData(nullptr, 0);
    EXPECT_EQ(ReadFile(DumpFile(kHdrFile)), "1 0 128 255 \n\n");
    EXPECT_TRUE(TestPlatform::Logs().empty());
}

TEST_F(SideDataTest, HdrLinesHoldEveryByteInPlainDecimal) {
    std::vector<uint8_t> all(256);
    std::ostringstream expected;
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<uint8_t>(i);
        expected << i << ' ';
    }
    expected << '\n';
    // Kept in front of the new lines: HDR text is appended from the first call on, where the CRC
    // log would start anew.
    WriteFile(DumpFile(kHdrFile), "earlier\n");
    dump_->SaveHdrDynData(all.data(), static_cast<uint32_t>(all.size()));
    const uint8_t sixteen[] = {16};
    dump_->SaveHdrDynData(sixteen, 1);
    EXPECT_EQ(ReadFile(DumpFile(kHdrFile)), "earlier\n" + expected.str() + "16 \n");
}

TEST_F(SideDataTest, HdrNullDataWithACountIsRefused) {
    dump_->SaveHdrDynData(nullptr, 3);
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    ExpectCheckMessage(logs[0], "SaveHdrDynData", "data == nullptr && size > 0");
    EXPECT_TRUE(ListDir(dir_->path()).empty());
}

TEST(HdrTextLengthTest, CountsEveryDigitTheSpacesAndTheNewline) {
    const uint8_t bytes[] = {0, 9, 10, 99, 100, 255};
    EXPECT_EQ(Vendor::Kalvor::HdrTextLength(bytes, 0), 1u);
    EXPECT_EQ(Vendor::Kalvor::HdrTextLength(bytes, 2), 5u);   // "0 9 \n"
    // 12 digits, 6 spaces and 1 newline make 19.
    EXPECT_EQ(Vendor::Kalvor::HdrTextLength(bytes, 6), 19u);  // "0 9 10 99 100 255 \n"
}

// Blocks whose text would pass the writer's 32-bit length are refused before
// anything is built or written. The bytes are untouched pages of a reserved
// mapping, so the test costs no memory unless the library reads them.
TEST_F(SideDataTest, HdrTextBeyondTheWritersLengthIsRefused) {
    // Untouched pages read as zeros, and each zero takes two characters, "0 ". So 2^31 bytes would
    // need 2^32 + 1 characters, past UINT32_MAX.
    for (uint32_t size : {uint32_t{1} << 31, UINT32_MAX}) {
        void* block =
            mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED) {
            // Leaves the whole test, so a larger size after this one is not tried either.
            GTEST_SKIP() << "cannot reserve " << size << " bytes of address space";
        }
        TestPlatform::ClearLogs();
        dump_->SaveHdrDynData(static_cast<const uint8_t*>(block), size);
        // Unmapped before the checks, since a failing ASSERT returns at once and would leave the
        // mapping behind.
        munmap(block, size);
        auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), 1u) << size;
        ExpectCheckMessage(logs[0], "SaveHdrDynData", "HdrTextTooLong(data, size)");
        EXPECT_TRUE(ListDir(dir_->path()).empty()) << size;
    }
}

TEST_F(SideDataTest, RoiTextIsAppendedExactly) {
    dump_->SaveVencRoiData("");
    EXPECT_TRUE(Exists(DumpFile(kRoiFile))) << "an empty text creates the file";
    EXPECT_EQ(ReadFile(DumpFile(kRoiFile)), "");
    dump_->SaveVencRoiData("abc");
    dump_->SaveVencRoiData("de");
    // The length is given because the text begins with a NUL, at which a plain C string would end.
    // Five bytes and these three make the 8 expected below.
    dump_->SaveVencRoiData(std::string("\0x\n", 3));
    EXPECT_EQ(ReadFile(DumpFile(kRoiFile)), std::string("abcde\0x\n", 8));
    EXPECT_TRUE(TestPlatform::Logs().empty());
}

TEST_F(SideDataTest, RoiTextBeyondTheWritersLengthIsRefused) {
    if (sizeof(size_t) <= sizeof(uint32_t)) {
        GTEST_SKIP() << "a text of 4 GiB cannot exist with a 32-bit size_t";
    }
    // 2^32, the smallest length that 32 bits cannot hold; cut to uint32_t it would be 0.
    constexpr uint64_t kSize = uint64_t{UINT32_MAX} + 1;
    struct sysinfo info;
    // freeram counts in units of mem_unit, so the product is taken in 64 bits. If sysinfo fails,
    // the test is skipped too.
    if (sysinfo(&info) != 0 ||
        static_cast<uint64_t>(info.freeram) * info.mem_unit < 2 * static_cast<uint64_t>(kSize)) {
        GTEST_SKIP() << "needs more than 8 GiB of free memory for a 4 GiB text";
    }
    std::string roi(static_cast<size_t>(kSize), 'r');
    dump_->SaveVencRoiData(roi);
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    ExpectCheckMessage(logs[0], "SaveVencRoiData", "roi.size() > UINT32_MAX");
    EXPECT_TRUE(ListDir(dir_->path()).empty());
}

TEST_F(SideDataTest, SideDataIgnoresTheSwitch) {
    SetSwitch("nothing armed");
    const uint8_t byte = 7;
    ImageCrc crc = Crc(1, 2);
    dump_->SaveHdrDynData(&byte, 1);
    dump_->SaveVencRoiData("roi");
    dump_->SaveCrcImgData(&crc);
    // None of the three calls may even read the switch, let alone obey it.
    EXPECT_EQ(TestPlatform::GetPropertyCalls(), 0);
    // Exactly these three files, in alphabetical order.
    EXPECT_EQ(ListDir(dir_->path()), (std::vector<std::string>{kCrcFile, kHdrFile, kRoiFile}));
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
