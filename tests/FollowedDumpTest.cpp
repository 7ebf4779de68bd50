// The followed dump holds what it gave out against what the file holds: a
// rewrite in place of any frame read is a failure, whether the looks catch
// it while they wait or the check at the end of the follow does.
#include "dump/pictures/FollowedDump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessSupport.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

constexpr size_t kFrameBytes = 4 * 2 * 3 / 2;  // 4x2 NV12

std::string Frame(char fill) {
    return std::string(kFrameBytes, fill);
}

TEST(FollowedDumpTest, ARewriteOfAnyFrameReadFailsTheEndCheck) {
    const std::string dir = Testing::FreshScratchPath("followed-");
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/mntn_usr_video_001_[4x2]_8bit_DECODER_OUTPUT_chan_0.yuv";
    for (const size_t changed : {size_t{0}, size_t{1}, size_t{2}}) {
        SCOPED_TRACE(changed);
        Testing::WriteFile(path, Frame('a') + Frame('b') + Frame('c'));
        FollowedDump dump;
        ASSERT_TRUE(dump.Open(path, CaptureOptions{}, 0).ok());
        std::vector<uint8_t> frame;
        FollowedDump::Next next = FollowedDump::Next::kIdle;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(dump.Read(0, frame, next).ok());
            ASSERT_EQ(next, FollowedDump::Next::kFrame);
        }
        EXPECT_TRUE(dump.CheckEveryFrame().ok()) << "nothing changed yet";
        // The same bytes written again are no change.
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string same = Frame(static_cast<char>('a' + changed));
        ASSERT_EQ(pwrite(fd, same.data(), kFrameBytes, static_cast<off_t>(changed * kFrameBytes)),
                  static_cast<ssize_t>(kFrameBytes));
        EXPECT_TRUE(dump.CheckEveryFrame().ok());
        // One byte of one frame changed, the size kept.
        ASSERT_EQ(pwrite(fd, "z", 1, static_cast<off_t>(changed * kFrameBytes + 5)), 1);
        close(fd);
        const Tools::Status checked = dump.CheckEveryFrame();
        EXPECT_FALSE(checked.ok());
        EXPECT_NE(checked.message().find(": rewritten while followed, after 3 frames: stopped"),
                  std::string::npos)
            << checked.message();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
