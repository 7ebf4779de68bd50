// The CRC pairs of a capture taken two frames at a time (the next one on
// the worker while the caller takes its own) are zlib's, in order and out
// of it; a file cut under the worker is a failure, not a value.
#include "dump/pictures/FrameCrcWorker.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "ProcessSupport.h"
#include "dump/pictures/Capture.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

constexpr uint64_t kSide = 512;  // a frame of 384 KiB: worth the worker
constexpr uint64_t kLuma = kSide * kSide;
constexpr uint64_t kFrame = kLuma * 3 / 2;
constexpr uint64_t kFrames = 7;

uint32_t Zlib(const std::string& bytes, uint64_t at, uint64_t length) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(length)));
}

class FrameCrcWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = Testing::FreshScratchPath("crc-worker-");
        std::filesystem::create_directories(dir_);
        path_ = dir_ + "/mntn_usr_video_001_[512x512]_8bit_DECODER_OUTPUT_chan_0.yuv";
        std::mt19937 random(7);
        bytes_.resize(kFrames * kFrame);
        for (char& c : bytes_) {
            c = static_cast<char>(random());
        }
        Testing::WriteFile(path_, bytes_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void ExpectZlibs(Capture& capture, uint64_t index) {
        uint32_t luma = 0;
        uint32_t chroma = 0;
        ASSERT_TRUE(capture.Crc(index, luma, chroma).ok()) << index;
        EXPECT_EQ(luma, Zlib(bytes_, index * kFrame, kLuma)) << index;
        EXPECT_EQ(chroma, Zlib(bytes_, index * kFrame + kLuma, kFrame - kLuma)) << index;
    }
    std::string dir_;
    std::string path_;
    std::string bytes_;
};

TEST_F(FrameCrcWorkerTest, InOrderAndOutOfOrderTheValuesAreZlibs) {
    Capture capture;
    ASSERT_TRUE(capture.Open({path_}, CaptureOptions{}).ok());
    ASSERT_EQ(capture.Frames(), kFrames);
    for (uint64_t i = 0; i < kFrames; ++i) {
        ExpectZlibs(capture, i);
    }
    for (const uint64_t i : {5, 6, 2, 3, 4, 0, 0, 1, 6}) {
        ExpectZlibs(capture, i);
    }
}

TEST_F(FrameCrcWorkerTest, AFileCutUnderTheWorkerIsAFailure) {
    Capture capture;
    ASSERT_TRUE(capture.Open({path_}, CaptureOptions{}).ok());
    ExpectZlibs(capture, 0);
    ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(3 * kFrame + 10)), 0);
    ExpectZlibs(capture, 1);
    ExpectZlibs(capture, 2);  // frame 3, cut, is on the worker now
    uint32_t luma = 0;
    uint32_t chroma = 0;
    const Tools::Status cut = capture.Crc(3, luma, chroma);
    EXPECT_FALSE(cut.ok());
    EXPECT_NE(cut.message().find("shorter than it was"), std::string::npos) << cut.message();
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
