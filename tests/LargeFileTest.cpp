// Dumps past 2 GiB: a whole-video file keeps growing on 32-bit builds too,
// and kalvor-dump counts its frames. The file starts sparse just below the
// mark, so the test writes a few frames, not gigabytes.
#include <fcntl.h>
#include <unistd.h>

#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

class LargeFileTest : public DumpTest {};

TEST_F(LargeFileTest, WholeVideoFileGrowsPastTwoGibibytes) {
    constexpr uint32_t kWidth = 1024;
    constexpr uint32_t kHeight = 512;
    constexpr uint64_t kFrame = uint64_t{kWidth} * kHeight * 3 / 2;  // NV12
    constexpr uint64_t kTwoGiB = uint64_t{1} << 31;
    constexpr uint64_t kFramesBefore = kTwoGiB / kFrame;  // the file ends just below 2 GiB
    const std::string name = "mntn_usr_video_001_[1024x512]_8bit_DECODER_OUTPUT_chan_0.yuv";
    const std::string path = DumpFile(name);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kFramesBefore * kFrame)), 0)
        << "the file system holds no file of 2 GiB";
    close(fd);

    SetSwitch("setsave,1,3,1");
    const std::string frame(kFrame, 'f');
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
    parameter.size = frame.size();
    parameter.width = kWidth;
    parameter.height = kHeight;
    parameter.bitDepth = 8;
    for (int i = 0; i < 3; ++i) {
        dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", parameter);
    }
    for (const auto& record : TestPlatform::Logs()) {
        EXPECT_NE(record.args[0], "SaveDataToFile") << "a failed write: " << record.format;
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), (kFramesBefore + 3) * kFrame);
    EXPECT_GT(static_cast<uint64_t>(st.st_size), kTwoGiB);

    CommandResult listed =
        RunCommand(std::string(KALVOR_DUMP_TOOL) + " ls --json '" + dir_->path() + "'");
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("\"frames\":" + std::to_string(kFramesBefore + 3) +
                                 ",\"whole_frames\":true,\"bytes\":" +
                                 std::to_string((kFramesBefore + 3) * kFrame) + ","),
              std::string::npos)
        << listed.output;
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
