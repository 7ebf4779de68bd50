// File-system faults while dumping: each is logged with what happened, the
// codec's call returns, and dumping resumes once the fault clears.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "DumpFileWriter.h"
#include "TestSupport.h"
#include "WriteHooks.h"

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

// What the after-short-write hook of the record's writer does, in that
// process: the bytes of another writer land after its partial record.
enum class AfterShort { NOTHING, ANOTHER_PROGRAM, ANOTHER_PROCESS_OF_OURS };
AfterShort afterShort = AfterShort::NOTHING;
std::string shortFiller;         // removed to give room to the other writer
std::string shortOther;          // another program's bytes
int shortReached[2] = {-1, -1};  // to the test's process: the partial bytes are in
int shortGo[2] = {-1, -1};       // from it: the other writer has tried

void LandOthersAfterShortWrite(const char* path) {
    if (afterShort == AfterShort::ANOTHER_PROGRAM) {
        (void)unlink(shortFiller.c_str());
        const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        (void)!write(fd, shortOther.data(), shortOther.size());
        (void)close(fd);
    } else if (afterShort == AfterShort::ANOTHER_PROCESS_OF_OURS) {
        char byte = 'r';
        (void)!write(shortReached[1], &byte, 1);
        (void)!read(shortGo[0], &byte, 1);
    }
}

// A record whose write comes out short on a full disk is cut back, so the
// log holds no partial line, but only while its bytes are the file's last:
// another program's bytes that landed after them are never cut. Another
// process of ours that appends while the record's bytes are partial (the
// room a frame's cut-back gives back, say) waits for the record's lock, so
// it neither lands its record after the partial bytes, where it would read
// as no record, nor has it cut off with them.
TEST_F(FaultTest, ShortRecordIsCutBackOnlyWhileItsBytesAreTheLast) {
    if (!privateMounts) {
        GTEST_SKIP() << "no mount namespace of this process's own for a small tmpfs";
    }
    const struct {
        const char* name;
        AfterShort after;
    } cases[] = {
        {"nothing after it", AfterShort::NOTHING},
        {"another program's bytes after it", AfterShort::ANOTHER_PROGRAM},
        {"another process of ours appending meanwhile", AfterShort::ANOTHER_PROCESS_OF_OURS},
    };
    constexpr size_t kRoom = 30;  // left in the log's last page
    const std::string record(99, 'r');
    const std::string ours = "frame[7]-Luma: 0000abcd\n";
    shortOther = "other\n";
    for (const auto& c : cases) {
        const std::string small = dir_->File(std::string("small ") + c.name);
        ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
        ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k,mode=0700"), 0);
        // Four pages: two for the log, its last with kRoom bytes free, two
        // for another file.
        const std::string log = small + "/video_decode_image.crc";
        const std::string before(2 * 4096 - kRoom, 'b');
        WriteFile(log, before);
        shortFiller = small + "/filler";
        WriteFile(shortFiller, std::string(2 * 4096, 'f'));
        afterShort = c.after;
        ASSERT_EQ(pipe(shortReached), 0);
        ASSERT_EQ(pipe(shortGo), 0);
        const pid_t writer = ForkUnderFileSizeLimit(RLIM_INFINITY, [&] {
            (void)SetAfterShortWriteHook(LandOthersAfterShortWrite);
            (void)SaveDataToFile(log.c_str(), record.data(), static_cast<uint32_t>(record.size()),
                                 WRITE_MODE_APPEND);
            const auto logs = TestPlatform::Logs();
            return logs.size() == 1 && logs[0].format.find("fwrite file") != std::string::npos ? 0
                                                                                               : 5;
        });
        ASSERT_GT(writer, 0) << c.name;
        bool oursWritten = false;
        if (c.after == AfterShort::ANOTHER_PROCESS_OF_OURS) {
            char byte;
            EXPECT_EQ(read(shortReached[0], &byte, 1), 1) << c.name;
            ASSERT_EQ(unlink(shortFiller.c_str()), 0);
            oursWritten = SaveDataToFile(log.c_str(), ours.data(),
                                         static_cast<uint32_t>(ours.size()), WRITE_MODE_APPEND);
            EXPECT_EQ(write(shortGo[1], "g", 1), 1);
            TestPlatform::ClearLogs();
        }
        EXPECT_EQ(WaitForChild(writer), 0) << c.name << ": the short write logged";
        for (int* ends : {shortReached, shortGo}) {
            close(ends[0]);
            close(ends[1]);
        }
        const std::string content = ReadFile(log);
        umount2(small.c_str(), MNT_DETACH);
        const std::string expected = c.after == AfterShort::ANOTHER_PROGRAM
                                         ? before + record.substr(0, kRoom) + shortOther
                                     : oursWritten ? before + ours
                                                   : before;
        EXPECT_EQ(content.size(), expected.size()) << c.name;
        EXPECT_TRUE(content == expected)
            << c.name << ": ends in '"
            << (content.size() > 40 ? content.substr(content.size() - 40) : content) << "'";
    }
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
