// A link made and removed in a loop at a dump name in a shared directory, by
// someone who may link a file of the dumping user's: a check of the opened
// file alone passes whenever the link is gone again by the time of the
// check. No start of a file anew (the CRC log's first record, an image) and
// no append may ever write into the linked file.
//
// Who may make that link is the kernel's to say: with hard links protected,
// another user may link only a file it may both read and write, so the
// attacker here is another user (a thread with a file-system user of its
// own), and the dumping user itself where the links are taken as
// unprotected.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "AppendCheck.h"
#include "AppendCheckSeam.h"
#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// An id that names no user and no group here.
uid_t UnusedId() {
    uid_t id = 48000;
    while (getpwuid(id) != nullptr || getgrgid(static_cast<gid_t>(id)) != nullptr) {
        ++id;
    }
    return id;
}

// Makes the calling thread, and only it, another user for file access: the
// kernel then drops the thread's file capabilities (CAP_FOWNER,
// CAP_DAC_OVERRIDE), so links and rights are checked as for that user.
bool BecomeOtherUser(uid_t id) {
    (void)setfsgid(static_cast<gid_t>(id));
    (void)setfsuid(id);
    // Each call answers with the id before it: asked again, the new one.
    return setfsuid(id) == static_cast<int>(id) &&
           setfsgid(static_cast<gid_t>(id)) == static_cast<int>(id);
}

// Runs `step` on a thread of another user; its errno, or 0.
int AsOtherUser(uid_t id, const std::function<int()>& step) {
    int result = -1;
    std::thread([&] { result = BecomeOtherUser(id) ? (step() == 0 ? 0 : errno) : -1; }).join();
    return result;
}

bool HardLinksProtectedHere() {
    return ReadFile("/proc/sys/fs/protected_hardlinks") == "1\n";
}

// How often the append check took each of its ways, while alive.
class NameCheckCounts {
public:
    NameCheckCounts() {
        for (auto& count : counts_) {
            count = 0;
        }
        (void)SetNameCheckHook(Count);
    }
    ~NameCheckCounts() { (void)SetNameCheckHook(nullptr); }
    int operator[](NameCheck way) const { return counts_[static_cast<int>(way)].load(); }

private:
    static void Count(NameCheck way) { ++counts_[static_cast<int>(way)]; }
    static std::atomic<int> counts_[3];
};
std::atomic<int> NameCheckCounts::counts_[3];

// The dump directory is a shared one that others may write (not sticky):
// only there can someone other than the dumping user make and remove links
// at its names. Where only the user can, the user alone could plant them.
// Files are made 0644, as under the usual umask, so that nobody else may
// link a dump file of ours.
class LinkRaceTest : public DumpTest {
protected:
    void SetUp() override {
        DumpTest::SetUp();
        ASSERT_EQ(chmod(dir_->path().c_str(), 0777), 0);
        umask_ = umask(022);
    }
    void TearDown() override {
        SetHardLinkSetting(HardLinkSetting::KERNEL);
        umask(umask_);
        DumpTest::TearDown();
    }

private:
    mode_t umask_ = 022;
};

// Links `victim` at `name` and removes the name again, as fast as it can,
// until destroyed; whatever else stands at the name goes too, so that the
// link can be made again. As the dumping user, or as another (`other`, a
// user id) when given one.
class LinkLoop {
public:
    LinkLoop(const std::string& victim, const std::string& name, uid_t other)
        : thread_([this, victim, name, other] {
              if (other != 0 && !BecomeOtherUser(other)) {
                  failed_ = true;
                  return;
              }
              while (!stop_.load(std::memory_order_relaxed)) {
                  if (link(victim.c_str(), name.c_str()) == 0) {
                      ++linked_;
                  } else if (errno == EPERM) {
                      ++refused_;
                  }
                  (void)unlink(name.c_str());
                  // The victim's times set to now, as a write sets them,
                  // which whoever may write it can do: they then tell
                  // nothing of the link that just went.
                  (void)utimensat(AT_FDCWD, victim.c_str(), nullptr, 0);
              }
          }) {}
    ~LinkLoop() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool failed() const { return failed_; }
    int linked() const { return linked_; }
    int refused() const { return refused_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int> linked_{0};
    std::atomic<int> refused_{0};
    std::thread thread_;
};

SaveFrameDataParameter Frame() {
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
    parameter.size = 6;
    parameter.width = 4;
    parameter.height = 1;
    parameter.bitDepth = 8;
    return parameter;
}

TEST_F(LinkRaceTest, NoWriteEverLandsInALinkedFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: the attacker is a thread given another user's file rights";
    }
    const uid_t other = UnusedId();
    constexpr int kScenarios = -1;
    const bool protectedLinks = HardLinksProtectedHere();
    const bool ruledHere = LinksRuledByThisKernel(dir_->path().c_str());
    const ImageCrc crc{};
    const SaveFrameDataParameter frame = Frame();
    DataDump* dump = dump_.get();
    // A fresh instance for each start, as a new process is.
    DataDumpTestPeer::Instance started;
    const struct {
        const char* name;
        const char* file;
        const char* armed;  // the switch, for frame dumps
        int starts;
        int appends;  // kScenarios: as many as the scenario says
        // A dump file that its appends make (not one started anew by a
        // rename, whose first append checks fully once): its appends show
        // which way the check takes.
        bool madeByAppends;
        std::function<void()> start;
        std::function<void()> append;
    } files[] = {
        {"CRC log", "video_decode_image.crc", "", 1000, 20000, false,
         [&] {
             started = DataDumpTestPeer::Create();
             started->SaveCrcImgData(&crc);
         },
         [&] { dump->SaveCrcImgData(&crc); }},
        {"image", "mntn_usr_001_img_[4x1]_0001_DECODER_OUTPUT.yuv", "setsave,1,1,0", 1000, 0, false,
         [&] {
             // A module armed for one image, armed again by a new text: the
             // image number starts at 0001 each time.
             static int run = 0;
             SetSwitch(std::to_string(++run) + " setsave,1,1,0");
             dump->SaveFrameData("pixels", "DECODER_OUTPUT", frame);
         },
         nullptr},
        {"growing video file", "mntn_usr_video_001_[4x1]_8bit_DECODER_OUTPUT_chan_0.yuv",
         "setsave,1,100000,1", 0, kScenarios, true, nullptr,
         [&] { dump->SaveFrameData("pixels", "DECODER_OUTPUT", frame); }},
    };
    const struct {
        const char* name;
        bool otherUser;  // else the dumping user itself
        mode_t victimMode;
        HardLinkSetting setting;
        int appends;         // of the growing file
        bool kernelRefuses;  // every link refused (else some are made)
        NameCheck appendsTake;
    } scenarios[] = {
        {"another user, the victim 0644: the kernel refuses the link", true, 0644,
         HardLinkSetting::KERNEL, 20000, true, NameCheck::PROTECTED_LINKS},
        {"another user, the victim 0666: others may write it, so link it", true, 0666,
         HardLinkSetting::KERNEL, 100000, false, NameCheck::FULL_PROOF},
        {"this user, hard links taken as unprotected", false, 0644, HardLinkSetting::UNPROTECTED,
         20000, false, NameCheck::FULL_PROOF},
    };
    std::string skipped;
    for (const auto& s : scenarios) {
        if (s.otherUser && !protectedLinks) {
            skipped += std::string("\n") + s.name + ": /proc/sys/fs/protected_hardlinks is not 1";
            continue;
        }
        if (s.appendsTake == NameCheck::PROTECTED_LINKS && !ruledHere) {
            skipped += std::string("\n") + s.name +
                       ": the test directory's file system decides links by rules of its own";
            continue;
        }
        SetHardLinkSetting(s.setting);
        for (const auto& f : files) {
            const std::string victim = DumpFile(std::string("victim of ") + f.name);
            const std::string precious = "precious, and not a dump\n";
            WriteFile(victim, precious);
            ASSERT_EQ(chmod(victim.c_str(), s.victimMode), 0);
            SetSwitch(f.armed);
            int intoVictim = 0;
            auto check = [&] {
                struct stat st;
                if (stat(victim.c_str(), &st) != 0 ||
                    static_cast<size_t>(st.st_size) != precious.size() ||
                    ReadFile(victim) != precious) {
                    ++intoVictim;
                    WriteFile(victim, precious);  // in place: the same file is linked again
                }
            };
            const int appends = f.appends == kScenarios ? s.appends : f.appends;
            NameCheckCounts checks;
            LinkLoop loop(victim, DumpFile(f.file), s.otherUser ? other : 0);
            for (int i = 0; i < f.starts; ++i) {
                f.start();
                check();
            }
            for (int i = 0; i < appends; ++i) {
                f.append();
                check();
                if (i % 1000 == 0) {
                    TestPlatform::ClearLogs();
                }
            }
            loop.Stop();
            const std::string where = std::string(s.name) + ", " + f.name;
            ASSERT_FALSE(loop.failed()) << where << ": the loop could not take user " << other;
            EXPECT_EQ(intoVictim, 0) << where << ": writes into the linked file in " << f.starts
                                     << " starts and " << appends << " appends";
            if (s.kernelRefuses) {
                EXPECT_EQ(loop.linked(), 0) << where;
                EXPECT_GT(loop.refused(), 0) << where;
            } else {
                EXPECT_GT(loop.linked(), 0) << where;
            }
            if (f.madeByAppends) {
                EXPECT_GT(checks[s.appendsTake], 0) << where;
                if (s.appendsTake == NameCheck::PROTECTED_LINKS) {
                    // The loop also removes our own file from the name, as
                    // anyone may in a directory that is not sticky; an
                    // unlink that sets the file's change time between our
                    // open and our fstat makes that append check fully, as
                    // it should. Now and then, never as a rule.
                    EXPECT_LE(checks[NameCheck::FULL_PROOF] * 100, appends) << where;
                }
            }
            TestPlatform::ClearLogs();
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << "cases skipped:" << skipped;
    }
}

// One step at a time, what a link loop can only hope to hit: another user
// links a file of ours at a dump name, we open the name, the link goes
// again before our fstat. A link made while others could write the file
// outlives a chmod that takes their right away: the mode alone would then
// let the append into the file, whose one link is its own name elsewhere.
TEST_F(LinkRaceTest, ALinkThatWentBeforeTheCheckIsCaughtOneStepAtATime) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: the attacker is a thread given another user's file rights";
    }
    if (!HardLinksProtectedHere()) {
        GTEST_SKIP() << "/proc/sys/fs/protected_hardlinks is not 1";
    }
    if (!LinksRuledByThisKernel(dir_->path().c_str())) {
        GTEST_SKIP() << "the test directory's file system decides links by rules of its own";
    }
    const uid_t other = UnusedId();
    const struct {
        const char* name;
        mode_t mode;       // the file's mode when written
        bool linked;       // another user links it at the dump name, and unlinks it after our open
        mode_t modeAfter;  // its mode once the link is made
        bool expected;     // the append may go on
        NameCheck takes;
    } cases[] = {
        {"our own file, unchanged since its write", 0644, false, 0644, true,
         NameCheck::PROTECTED_LINKS},
        {"a file others may write, linked", 0666, true, 0666, false, NameCheck::FULL_PROOF},
        {"a file others could write when linked, then made 0644", 0666, true, 0644, false,
         NameCheck::FULL_PROOF},
    };
    for (const auto& c : cases) {
        const std::string name = DumpFile("video_roi_data.txt");
        const std::string victim = DumpFile("victim");
        {
            const int fd = open(victim.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0) << c.name;
            // Its mode before its content, so that its last change is the write.
            ASSERT_EQ(fchmod(fd, c.mode), 0) << c.name;
            ASSERT_EQ(write(fd, "precious\n", 9), 9) << c.name;
            close(fd);
        }
        // Anything done to it later is a clock tick later, as it is when a
        // file's content was written a while before.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string opened = c.linked ? name : victim;
        if (c.linked) {
            ASSERT_EQ(AsOtherUser(other, [&] { return link(victim.c_str(), name.c_str()); }), 0)
                << c.name;
            ASSERT_EQ(chmod(victim.c_str(), c.modeAfter), 0) << c.name;
        }
        const int fd = open(opened.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.name;
        if (c.linked) {
            ASSERT_EQ(AsOtherUser(other, [&] { return unlink(name.c_str()); }), 0) << c.name;
        }
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0) << c.name;
        ASSERT_TRUE(IsOurOwnFile(st)) << c.name << ": one link, ours";
        NameCheckCounts checks;
        EXPECT_EQ(StillTheNamesFile(fd, opened.c_str(), st), c.expected) << c.name;
        EXPECT_EQ(checks[c.takes], 1) << c.name;
        close(fd);
        ASSERT_EQ(unlink(victim.c_str()), 0) << c.name;
    }
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
