// File-system faults while dumping: each is logged with what happened, the
// codec's call returns, and dumping resumes once the fault clears.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// Mounts made by this process stay in a namespace of its own and vanish
// with it. Set up in main(), before any thread exists.
bool privateMounts = false;

class FaultTest : public DumpTest {
protected:
    void Frame(const std::string& bytes, const char* port = "DECODER_INPUT") {
        SaveFrameDataParameter parameter;
        parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
        parameter.size = bytes.size();
        parameter.width = 8;
        parameter.height = 8;
        dump_->SaveFrameData(bytes.data(), port, parameter);
    }
    // The messages of the file writer since the last call, as "format|path".
    std::vector<std::string> WriterMessages() {
        std::vector<std::string> found;
        for (const auto& record : TestPlatform::Logs()) {
            if (record.args.size() >= 3 && record.args[0] == "SaveDataToFile") {
                found.push_back(record.format.substr(record.format.find("] ") + 2) + "|" +
                                record.args[2]);
            }
        }
        TestPlatform::ClearLogs();
        return found;
    }
    const std::string kFile = "mntn_usr_video_001_DECODER_INPUT_chan_0.bin";
    const std::string kOpenFailed = "fopen file: %{public}s failed";
};

TEST_F(FaultTest, DirectoryMissingThenCreated) {
    const std::string dump = dir_->File("later");
    TestPlatform::SetDumpDir(dump);
    SetSwitch("setsave,1,100,1");
    Frame("lost");
    EXPECT_EQ(WriterMessages(), std::vector<std::string>{kOpenFailed + "|" + dump + "/" + kFile});
    ASSERT_EQ(mkdir(dump.c_str(), 0700), 0);
    Frame("kept");
    EXPECT_TRUE(WriterMessages().empty());
    EXPECT_EQ(ReadFile(dump + "/" + kFile), "kept");
}

TEST_F(FaultTest, DirectoryRemovedWhileDumpingThenBack) {
    SetSwitch("setsave,1,100,1");
    Frame("one");
    std::filesystem::remove_all(dir_->path());
    Frame("two");
    Frame("three");
    EXPECT_EQ(WriterMessages().size(), 2u);
    std::filesystem::create_directories(dir_->path());
    Frame("four");
    EXPECT_TRUE(WriterMessages().empty());
    EXPECT_EQ(ReadFile(DumpFile(kFile)), "four");
}

TEST_F(FaultTest, PathComponentIsARegularFile) {
    const std::string plain = dir_->File("plain");
    WriteFile(plain, "not a directory");
    TestPlatform::SetDumpDir(plain + "/dump");
    SetSwitch("setsave,1,100,1");
    Frame("lost");
    EXPECT_EQ(WriterMessages(),
              std::vector<std::string>{kOpenFailed + "|" + plain + "/dump/" + kFile});
    std::filesystem::remove(plain);
    std::filesystem::create_directories(plain + "/dump");
    Frame("kept");
    EXPECT_EQ(ReadFile(plain + "/dump/" + kFile), "kept");
}

TEST_F(FaultTest, TooManyOpenFiles) {
    SetSwitch("setsave,1,100,1");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit tight = NoDescriptorLeft(saved);
    // Nothing but the library's call while no descriptor is left: even the
    // sanitizers' checks of a test-fixture call may need one.
    const std::string lost = "lost";
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
    parameter.size = lost.size();
    Vendor::Kalvor::DataDump& dump = *dump_;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    dump.SaveFrameData(lost.data(), "DECODER_INPUT", parameter);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(WriterMessages(), std::vector<std::string>{kOpenFailed + "|" + DumpFile(kFile)});
    Frame("kept");
    EXPECT_EQ(ReadFile(DumpFile(kFile)), "kept");
}

// A full disk: a 64 KiB tmpfs where this process may mount one, a file-size
// limit otherwise. The frame that does not fit is reported with the bytes
// written and taken back out, so the whole-video file stays a whole number
// of frames; small side data still fits and is written; once room is made
// the next frame is whole.
TEST_F(FaultTest, FullDiskLeavesWholeFrames) {
    const std::string small = dir_->File("small");
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    bool mounted =
        privateMounts && mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    if (!mounted) {
        struct rlimit limit = saved;
        limit.rlim_cur = 64 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            GTEST_SKIP() << "neither a tmpfs mount nor RLIMIT_FSIZE is available";
        }
    }
    TestPlatform::SetDumpDir(small);
    SetSwitch("setsave,1,100,1");
    const std::string frame(20000, 'f');
    for (int i = 0; i < 5; ++i) {
        Frame(frame);  // three fit; the fourth and fifth do not
    }
    const uint8_t hdr[] = {1, 2, 3};
    dump_->SaveHdrDynData(hdr, sizeof(hdr));
    std::vector<TestPlatform::LogRecord> logs;
    for (const auto& record : TestPlatform::Logs()) {
        if (record.args.size() >= 3 && record.args[0] == "SaveDataToFile") {
            logs.push_back(record);
        }
    }
    TestPlatform::ClearLogs();
    std::string full = ReadFile(small + "/" + kFile);
    std::string hdrText = ReadFile(small + "/video_hdr_dyn_data.txt");
    std::filesystem::remove(small + "/" + kFile);
    Frame("whole");
    std::string resumed = ReadFile(small + "/" + kFile);
    if (mounted) {
        umount2(small.c_str(), MNT_DETACH);
    } else {
        setrlimit(RLIMIT_FSIZE, &saved);
    }

    ASSERT_EQ(logs.size(), 2u);
    for (const auto& record : logs) {
        ASSERT_EQ(record.args.size(), 5u);
        EXPECT_NE(record.format.find("fwrite file"), std::string::npos);
        EXPECT_LT(std::stoul(record.args[3]), frame.size()) << "a short count";
        EXPECT_EQ(record.args[4], std::to_string(frame.size()));
    }
    EXPECT_EQ(full, frame + frame + frame);
    EXPECT_EQ(hdrText, "1 2 3 \n");
    EXPECT_EQ(resumed, "whole");
    EXPECT_TRUE(TestPlatform::Logs().empty());
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

int main(int argc, char** argv) {
    // A mount namespace of the process's own, so that a tmpfs mounted by a
    // test can never show on the host.
    Vendor::Kalvor::Testing::privateMounts =
        unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
