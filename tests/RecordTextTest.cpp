// The side-data records' text and paths, byte for byte against an
// independent formatting, and the heap allocations a record makes. The
// binary counts every allocation of the process (its operator new is
// replaced), so it holds only these tests.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "AllocationCounter.h"
#include "CommonUtils.h"
#include "CrcText.h"
#include "HdrText.h"
#include "JoinedPath.h"
#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// What the records must read, formatted by the C library.
std::string ExpectedCrcLine(uint32_t frame, const char* plane, uint32_t crc) {
    char line[64];
    std::snprintf(line, sizeof(line), "frame[%" PRIu32 "]-%s: %08" PRIx32 "\n", frame, plane, crc);
    return line;
}

std::string ExpectedCrcRecord(uint32_t frame, const ImageCrc& crc) {
    std::string text;
    if (crc.hasLeadingFrame != 0) {
        text += ExpectedCrcLine(frame, "Luma", crc.leadingLumaCrc);
        text += ExpectedCrcLine(frame, "Chroma", crc.leadingChromaCrc);
        ++frame;
    }
    return text + ExpectedCrcLine(frame, "Luma", crc.lumaCrc) +
           ExpectedCrcLine(frame, "Chroma", crc.chromaCrc);
}

std::string ExpectedHdrLine(const std::vector<uint8_t>& block) {
    std::ostringstream text;
    for (uint8_t byte : block) {
        text << static_cast<int>(byte) << ' ';
    }
    text << '\n';
    return text.str();
}

ImageCrc Record(uint8_t leading, uint32_t value) {
    ImageCrc crc;
    crc.hasLeadingFrame = leading;
    crc.leadingLumaCrc = value;
    crc.leadingChromaCrc = ~value;
    crc.lumaCrc = value ^ 0x5a5a5a5a;
    crc.chromaCrc = value;
    return crc;
}

constexpr uint32_t kFrames[] = {0, 9, 10, 99, 100, 4294967294u, UINT32_MAX};
constexpr uint32_t kCrcValues[] = {0, 1, 0xa5d2, 0x7c0f3e21, 0x80000000u, 0xffffffffu};
constexpr uint8_t kLeadingFlags[] = {0, 1, 2, 0xff};

TEST(CrcTextTest, RecordsMatchTheCLibrarysFormattingAndNumberEveryImage) {
    for (uint32_t frame : kFrames) {
        for (uint32_t value : kCrcValues) {
            for (uint8_t leading : kLeadingFlags) {
                const ImageCrc crc = Record(leading, value);
                char text[kCrcRecordMaxLength];
                uint32_t next = frame;
                const size_t length = WriteCrcRecord(crc, next, text);
                ASSERT_LE(length, sizeof(text));
                const std::string expected = ExpectedCrcRecord(frame, crc);
                ASSERT_EQ(std::string(text, length), expected)
                    << "frame " << frame << ", value " << value << ", flag " << int{leading};
                // Plain unsigned arithmetic: UINT32_MAX with a leading image
                // numbers the current one 0.
                EXPECT_EQ(next, frame + (leading != 0 ? 2u : 1u));
            }
        }
    }
}

std::vector<uint8_t> Block(size_t size) {
    // The bytes whose digits change in number, and every other value.
    constexpr uint8_t kEdges[] = {0, 9, 10, 99, 100, 255};
    std::vector<uint8_t> block(size);
    for (size_t i = 0; i < size; ++i) {
        block[i] = i < 6 * 4 ? kEdges[i % 6] : static_cast<uint8_t>(i * 37);
    }
    // A one-digit byte last: the shortest text is where building a line
    // reaches farthest past its end.
    if (size > 6) {
        block.back() = 9;
    }
    return block;
}

const size_t kBlockSizes[] = {0,
                              1,
                              6,
                              64,
                              HdrLine::kInPlaceBytes - 1,
                              HdrLine::kInPlaceBytes,
                              HdrLine::kInPlaceBytes + 1,
                              913,
                              100000};

TEST(HdrTextTest, LinesMatchPlainDecimalOnAndOffTheStack) {
    for (size_t size : kBlockSizes) {
        const std::vector<uint8_t> block = Block(size);
        const HdrLine line(block.data(), static_cast<uint32_t>(size));
        const std::string expected = ExpectedHdrLine(block);
        ASSERT_EQ(std::string(line.data(), line.size()), expected) << size << " bytes";
        EXPECT_EQ(HdrTextLength(block.data(), static_cast<uint32_t>(size)), expected.size());
    }
    // The longest text the object holds: every byte three digits.
    const std::vector<uint8_t> full(HdrLine::kInPlaceBytes, 255);
    const HdrLine line(full.data(), HdrLine::kInPlaceBytes);
    EXPECT_EQ(std::string(line.data(), line.size()), ExpectedHdrLine(full));
}

TEST(HdrTextTest, AnEmptyBlockIsANewlineAndItsPointerIsNotRead) {
    const HdrLine line(nullptr, 0);
    EXPECT_EQ(std::string(line.data(), line.size()), "\n");
}

TEST(JoinedPathTest, DirectoryAndNameJoinedWhateverTheirLength) {
    const std::string name = "/video_decode_image.crc";
    const size_t fits = JoinedPath::kInPlaceSize - 1 - name.size();
    for (size_t length : {size_t{0}, size_t{1}, fits - 1, fits, fits + 1, size_t{5000}}) {
        std::string directory(length, 'd');
        if (length > 0) {
            directory[0] = '/';
        }
        const JoinedPath path(directory, name);
        EXPECT_EQ(std::string(path.c_str()), directory + name) << length;
    }
}

#ifdef KALVOR_ALLOCATIONS_UNCOUNTED
#define SKIP_WITHOUT_COUNTER() \
    GTEST_SKIP() << "the thread sanitizer's runtime keeps operator new: nothing is counted"
#else
#define SKIP_WITHOUT_COUNTER() (void)0
#endif

// Allocations of `work`, run twice and counted the second time, so that what
// a first call sets up once (the writer's lock file) is left out.
template <typename Work>
uint64_t AllocationsOf(Work work) {
    work();
    const uint64_t before = AllocationCounter::Count();
    work();
    return AllocationCounter::Count() - before;
}

TEST(RecordTextAllocationTest, TextsAndPathsThatFitAreBuiltWithoutAllocating) {
    SKIP_WITHOUT_COUNTER();
    const std::string name = "/video_hdr_dyn_data.txt";
    const std::string fitting(JoinedPath::kInPlaceSize - 1 - name.size(), 'd');
    const std::vector<uint8_t> largest(HdrLine::kInPlaceBytes, 255);
    const ImageCrc crc = Record(1, 0xffffffffu);
    size_t crcLength = 0;
    uint32_t hdrLength = 0;
    size_t pathLength = 0;
    const uint64_t allocations = AllocationsOf([&] {
        char text[kCrcRecordMaxLength];
        uint32_t frame = UINT32_MAX;
        crcLength = WriteCrcRecord(crc, frame, text);
        const HdrLine line(largest.data(), HdrLine::kInPlaceBytes);
        hdrLength = line.size();
        const JoinedPath path(fitting, name);
        pathLength = std::strlen(path.c_str());
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(crcLength, ExpectedCrcRecord(UINT32_MAX, crc).size());
    EXPECT_EQ(hdrLength, HdrLine::kInPlaceBytes * 4 + 1);
    EXPECT_EQ(pathLength, JoinedPath::kInPlaceSize - 1);
    // Past their buffers they take the heap, once each.
    const std::vector<uint8_t> larger(HdrLine::kInPlaceBytes + 1, 7);
    EXPECT_EQ(AllocationsOf([&] { const HdrLine line(larger.data(), HdrLine::kInPlaceBytes + 1); }),
              1u);
    const std::string longer = fitting + "d";
    EXPECT_EQ(AllocationsOf([&] { const JoinedPath path(longer, name); }), 1u);
}

// Through the service: a record allocates only what the platform's own
// call for the directory does (a std::string of the test's long directory).
class RecordThroughServiceTest : public DumpTest {};

TEST_F(RecordThroughServiceTest, RecordsAllocateNothingBeyondThePlatformsDirectoryString) {
    SKIP_WITHOUT_COUNTER();
    const uint64_t directory = AllocationsOf([] { (void)CommonUtils::DumpDataPath(); });
    const ImageCrc crc = Record(1, 0x7c0f3e21);
    const std::vector<uint8_t> block = Block(64);
    const struct {
        const char* record;
        std::function<void()> save;
    } cases[] = {
        {"CRC", [&] { dump_->SaveCrcImgData(&crc); }},
        {"HDR of 64 bytes",
         [&] { dump_->SaveHdrDynData(block.data(), static_cast<uint32_t>(block.size())); }},
        {"ROI", [&] { dump_->SaveVencRoiData("roi"); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AllocationsOf(c.save), directory) << c.record;
    }
    EXPECT_TRUE(TestPlatform::Logs().empty());
}

// The whole record through the service, at the numbers where the digits
// change and where the numbering wraps.
TEST_F(RecordThroughServiceTest, CrcLogReadsAsTheCLibraryFormatsIt) {
    std::string expected;
    for (uint32_t frame : kFrames) {
        for (uint8_t leading : {uint8_t{0}, uint8_t{1}}) {
            const ImageCrc crc = Record(leading, frame * 2654435761u);
            DataDumpTestPeer::SetCrcFrameIndex(*dump_, frame);
            dump_->SaveCrcImgData(&crc);
            expected += ExpectedCrcRecord(frame, crc);
        }
    }
    EXPECT_EQ(ReadFile(DumpFile("video_decode_image.crc")), expected);
    EXPECT_TRUE(TestPlatform::Logs().empty());
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
