// Another user's hand on the library's locks. Dump files are made 0666 under
// the umask, so that engineers can pull them as another user; so anyone on
// the device may open them and take any lock on them. None of that may cost
// a codec a wait: four channels dumping at 30 fps keep every frame and every
// CRC record while another user holds flock, fcntl and open-file-description
// locks on one channel's growing file and on the CRC log. Nor may another
// user's hand reach the lock that the library's own writers take: a lock
// directory planted in their place, or one that others may write, is not
// used, and the writes go ahead as without locks.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "DumpFileWriter.h"
#include "LockDirectory.h"
#include "TestSupport.h"

#ifndef F_OFD_SETLK
#define F_OFD_SETLK 37
#endif

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

constexpr uid_t kOtherUser = 65534;

// A child process under another uid that runs `take` and, when it says it
// holds what it took, keeps it until the object is released or destroyed.
class OtherUser : public HeldByChild {
public:
    explicit OtherUser(const std::function<bool()>& take)
        : HeldByChild([&] {
              return setgroups(0, nullptr) == 0 && setgid(kOtherUser) == 0 &&
                     setuid(kOtherUser) == 0 && take();
          }) {}
};

enum class LockKind { kFlock, kFcntl, kOpenFileDescription };

// The strongest lock of `kind` that a reader of `path` can take: flock's
// exclusive one, or a read lock over the whole file (a write lock needs a
// descriptor open for writing).
bool LockAsReader(const std::string& path, LockKind kind) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    if (kind == LockKind::kFlock) {
        return flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;  // to the end and beyond
    return fcntl(fd, kind == LockKind::kFcntl ? F_SETLK : F_OFD_SETLK, &range) == 0;
}

class ForeignLockTest : public DumpTest {
protected:
    // Files that others may open, as under the usual umask, unless a test
    // makes them private; whatever the umask the tests were started under.
    ForeignLockTest() : umask_(umask(022)) {}
    ~ForeignLockTest() override { (void)umask(umask_); }
    void SetUp() override {
        DumpTest::SetUp();
        if (geteuid() != 0) {
            GTEST_SKIP() << "starting a process under another uid needs root";
        }
        // A dump directory that other users may enter, as a shared one is.
        ASSERT_EQ(chmod(dir_->path().c_str(), 0755), 0);
    }

private:
    mode_t umask_;
};

SaveFrameDataParameter Channel(int channel, size_t bytes) {
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
    parameter.size = bytes;
    parameter.width = 64;
    parameter.height = 32;
    parameter.bitDepth = 8;
    parameter.channel = channel;
    return parameter;
}

std::string ChannelFile(int channel) {
    return "mntn_usr_video_001_[64x32]_8bit_DECODER_OUTPUT_chan_" + std::to_string(channel) +
           ".yuv";
}

TEST_F(ForeignLockTest, LocksOnTheDumpFilesCostNoChannelAnything) {
    constexpr int kChannels = 4;
    constexpr int kFrames = 30;  // a second at 30 fps
    constexpr size_t kFrameBytes = 64 * 32 * 3 / 2;
    const std::string frame(kFrameBytes, 'f');
    ImageCrc crc;
    crc.lumaCrc = 0x12345678;
    crc.chromaCrc = 0x9abcdef0;
    const struct {
        const char* name;
        LockKind kind;
    } cases[] = {
        {"flock", LockKind::kFlock},
        {"fcntl", LockKind::kFcntl},
        {"open-file-description lock", LockKind::kOpenFileDescription},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        SetSwitch("setsave,1,100000,1");
        // The first frame and record, so that there are files to lock.
        dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", Channel(0, kFrameBytes));
        dump_->SaveCrcImgData(&crc);
        TestPlatform::ClearLogs();
        const std::string locked = DumpFile(ChannelFile(0));
        const std::string crcLog = DumpFile("video_decode_image.crc");
        OtherUser holder(
            [&] { return LockAsReader(locked, c.kind) && LockAsReader(crcLog, c.kind); });
        ASSERT_TRUE(holder.held()) << c.name << ": the other user could not lock the files";

        std::atomic<int64_t> longestNs{0};
        std::vector<std::thread> channels;
        for (int channel = 0; channel < kChannels; ++channel) {
            channels.emplace_back([&, channel] {
                const SaveFrameDataParameter parameter = Channel(channel, kFrameBytes);
                auto next = std::chrono::steady_clock::now();
                for (int i = 0; i < kFrames; ++i) {
                    auto start = std::chrono::steady_clock::now();
                    dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", parameter);
                    dump_->SaveCrcImgData(&crc);
                    int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
                    for (int64_t seen = longestNs.load();
                         took > seen && !longestNs.compare_exchange_weak(seen, took);) {
                    }
                    next += std::chrono::milliseconds(33);
                    std::this_thread::sleep_until(next);
                }
            });
        }
        for (auto& thread : channels) {
            thread.join();
        }
        // Generous for a loaded machine, far below the wait a lock would cost.
        EXPECT_LT(longestNs.load(), 100LL * 1000 * 1000) << c.name << ": the longest call, in ns";
        for (int channel = 0; channel < kChannels; ++channel) {
            const size_t frames = kFrames + (channel == 0 ? 1 : 0);
            EXPECT_EQ(ReadFile(DumpFile(ChannelFile(channel))).size(), frames * kFrameBytes)
                << c.name << ", channel " << channel;
        }
        const std::string log = ReadFile(crcLog);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 * (1 + kChannels * kFrames))
            << c.name;
        EXPECT_TRUE(TestPlatform::Logs().empty()) << c.name << ": " << TestPlatform::Logs()[0].text;
    }
}

// Dump files made private (umask 077, as the device's services make them)
// take their lock on their own byte: nobody else may open them, so nobody
// else can lock them, whatever the kind of lock; the channels dump on.
TEST_F(ForeignLockTest, PrivateDumpFilesAreOutOfAnotherUsersReach) {
    (void)umask(077);
    constexpr size_t kFrameBytes = 64 * 32 * 3 / 2;
    const std::string frame(kFrameBytes, 'f');
    ImageCrc crc;
    crc.lumaCrc = 0x12345678;
    SetSwitch("setsave,1,100000,1");
    dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", Channel(0, kFrameBytes));
    dump_->SaveCrcImgData(&crc);
    TestPlatform::ClearLogs();
    const std::string files[] = {DumpFile(ChannelFile(0)), DumpFile("video_decode_image.crc")};
    for (const LockKind kind :
         {LockKind::kFlock, LockKind::kFcntl, LockKind::kOpenFileDescription}) {
        for (const std::string& file : files) {
            OtherUser holder([&] { return LockAsReader(file, kind); });
            EXPECT_FALSE(holder.held()) << file << ": another user locked it";
        }
    }
    for (int i = 0; i < 3; ++i) {
        dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", Channel(0, kFrameBytes));
        dump_->SaveCrcImgData(&crc);
    }
    EXPECT_EQ(ReadFile(files[0]).size(), 4 * kFrameBytes);
    const std::string log = ReadFile(files[1]);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 * 4);
    EXPECT_TRUE(TestPlatform::Logs().empty()) << TestPlatform::Logs()[0].text;
}

// Another user who may write a shared (1777) dump directory plants files at
// the names a writer would use for its temporaries, two hundred of them:
// the old pattern of pid and counter. No image is refused for it, and none
// of their files is touched.
TEST_F(ForeignLockTest, PlantedTemporaryNamesBlockNoImage) {
    ASSERT_EQ(chmod(dir_->path().c_str(), 01777), 0);
    const std::string prefix = dir_->path() + "/.kalvordfx-" + std::to_string(getpid()) + "-";
    OtherUser planter([&] {
        for (int n = 0; n < 200; ++n) {
            const std::string name = prefix + std::to_string(n) + ".tmp";
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0) {
                return false;
            }
            close(fd);
        }
        return true;
    });
    ASSERT_TRUE(planter.held()) << "the other user could not plant the names";
    constexpr int kImages = 20;
    SetSwitch("setsave,1,1000,0");
    const std::string frame(64 * 32 * 3 / 2, 'i');
    for (int i = 0; i < kImages; ++i) {
        dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", Channel(0, frame.size()));
    }
    for (const auto& record : TestPlatform::Logs()) {
        EXPECT_NE(record.level, LOG_ERROR) << record.text;
    }
    int images = 0;
    int planted = 0;
    for (const std::string& name : ListDir(dir_->path())) {
        struct stat st;
        ASSERT_EQ(lstat(DumpFile(name).c_str(), &st), 0);
        if (name.rfind("mntn_usr_", 0) == 0) {
            ++images;
            EXPECT_EQ(static_cast<size_t>(st.st_size), frame.size()) << name;
        } else {
            ++planted;
            EXPECT_EQ(st.st_uid, kOtherUser) << name << ": only the planted files remain";
            EXPECT_EQ(st.st_size, 0) << name;
        }
    }
    EXPECT_EQ(images, kImages);
    EXPECT_EQ(planted, 200);
}

// What stands at the lock directory's name decides whether it is used: only
// a directory of this user that nobody else may write. Anything else is left
// as it is (nothing created in it or through it), logged once, and the
// write goes ahead unlocked, at once and whole, even while another user
// locks every byte of a lock file they planted there.
TEST_F(ForeignLockTest, OnlyALockDirectoryOfOurOwnIsUsed) {
    enum Planted { kNothing, kOtherUsersWithLock, kGroupWritable, kLinkToOurs, kWideLockFile };
    const struct {
        const char* name;
        Planted planted;
        bool used;
    } cases[] = {
        {"nothing: made 0700", kNothing, true},
        {"another user's, its lock file locked", kOtherUsersWithLock, false},
        {"ours, writable by the group", kGroupWritable, false},
        {"a link to a directory of ours", kLinkToOurs, false},
        {"ours, with a lock file others may open", kWideLockFile, true},
    };
    const std::string lockDirName = kLockDirectoryPrefix + std::to_string(geteuid());
    const std::string frame(kLockedAppendBytes, 'f');  // appends that take the lock
    for (const auto& c : cases) {
        TempDir tmp;
        ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
        const std::string lockDir = tmp.File(lockDirName);
        const std::string lockFile = lockDir + "/" + kLockFileName;
        const std::string elsewhere = tmp.File("elsewhere");
        std::unique_ptr<OtherUser> holder;
        if (c.planted == kOtherUsersWithLock) {
            ASSERT_EQ(mkdir(lockDir.c_str(), 0777), 0);
            ASSERT_EQ(chmod(lockDir.c_str(), 0777), 0);
            holder = std::make_unique<OtherUser>([&] {
                int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0666);
                struct flock range {};
                range.l_type = F_WRLCK;
                range.l_whence = SEEK_SET;
                return fd >= 0 && fchmod(fd, 0666) == 0 && fcntl(fd, F_OFD_SETLK, &range) == 0;
            });
            ASSERT_TRUE(holder->held()) << c.name;
            ASSERT_EQ(chown(lockDir.c_str(), kOtherUser, kOtherUser), 0);
        } else if (c.planted == kGroupWritable) {
            ASSERT_EQ(mkdir(lockDir.c_str(), 0700), 0);
            ASSERT_EQ(chmod(lockDir.c_str(), 0770), 0);
        } else if (c.planted == kLinkToOurs) {
            ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
            ASSERT_EQ(symlink(elsewhere.c_str(), lockDir.c_str()), 0);
        } else if (c.planted == kWideLockFile) {
            ASSERT_EQ(mkdir(lockDir.c_str(), 0700), 0);
            WriteFile(lockFile, "");
            ASSERT_EQ(chmod(lockFile.c_str(), 0666), 0);
        }
        const std::string path = DumpFile(std::string("log ") + c.name);
        {
            ScratchTmpDir scratch(tmp.path());
            TestPlatform::ClearLogs();
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 10; ++i) {
                SaveDataToFile(path.c_str(), frame.data(), static_cast<uint32_t>(frame.size()),
                               WRITE_MODE_APPEND);
            }
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100))
                << c.name;
        }
        EXPECT_EQ(ReadFile(path).size(), 10 * frame.size()) << c.name;
        // A directory that is not used is logged once, however many writes.
        const auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), c.used ? 0u : 1u) << c.name;
        if (!c.used) {
            ExpectMessage(logs[0], LOG_ERROR, "ProcessLockFile",
                          "lock directory: %{public}s cannot be trusted, appends are not locked "
                          "between processes",
                          {lockDir});
        }
        struct stat st;
        if (c.used) {
            ASSERT_EQ(lstat(lockDir.c_str(), &st), 0) << c.name;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
            ASSERT_EQ(lstat(lockFile.c_str(), &st), 0) << c.name;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
        } else if (c.planted == kOtherUsersWithLock) {
            ASSERT_EQ(lstat(lockFile.c_str(), &st), 0) << c.name;
            EXPECT_EQ(st.st_uid, kOtherUser) << c.name;
            EXPECT_EQ(st.st_mode & 0777, 0666u) << c.name << ": left as it was";
        } else {
            EXPECT_FALSE(Exists(lockFile)) << c.name;
            EXPECT_FALSE(Exists(elsewhere + "/" + kLockFileName)) << c.name;
        }
    }
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
