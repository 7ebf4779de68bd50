// A codec process in a mount namespace without /proc: the append check can
// no longer see its descriptor's name. A link made and removed in a loop at
// a dump name in a directory that others may change must still never
// receive a byte; in a directory only the user can change, appends go on.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "AppendCheckSeam.h"
#include "DumpFileWriter.h"
#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

constexpr int kNoNamespace = 90;  // the child could not hide /proc

// Hides /proc from this process (a child of the test): a mount namespace of
// its own, with an empty file system over /proc.
bool HideProc() {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, "size=16k") != 0) {
        return false;
    }
    return access("/proc/self/fd", F_OK) != 0;
}

struct Result {
    int intoVictim = 0;
    int landed = 0;
};

// Runs `appends` appends to `name` in `dir` with /proc hidden, while a
// thread (when `attack`) links `victim` at the name and unlinks it again as
// fast as it can. Counts appends that reached the victim and ones that
// reached the dump file.
Result RunWithoutProc(const std::string& dir, const std::string& victim, bool attack, int appends) {
    int report[2];
    Result result;
    if (pipe(report) != 0) {
        return result;
    }
    pid_t child = fork();
    if (child == 0) {
        if (!HideProc()) {
            _exit(kNoNamespace);
        }
        // The hard-link setting as this process can read it now (not at
        // all), not as the parent may have read it before the fork: the
        // attacker is this user, whom the setting never stops.
        SetHardLinkSetting(HardLinkSetting::KERNEL);
        const std::string name = dir + "/video_roi_data.txt";
        const std::string precious = ReadFile(victim);
        std::atomic<bool> stop{false};
        std::thread loop([&] {
            while (attack && !stop.load(std::memory_order_relaxed)) {
                (void)link(victim.c_str(), name.c_str());
                (void)unlink(name.c_str());
                // Times as a write leaves them, so that they hide the link.
                (void)utimensat(AT_FDCWD, victim.c_str(), nullptr, 0);
            }
        });
        Result counted;
        for (int i = 0; i < appends; ++i) {
            SaveDataToFile(name.c_str(), "roi\n", 4, WRITE_MODE_APPEND);
            if (ReadFile(victim) != precious) {
                ++counted.intoVictim;
                WriteFile(victim, precious);
            }
            if (i % 1000 == 0) {
                TestPlatform::ClearLogs();
            }
        }
        stop = true;
        loop.join();
        if (!attack) {
            counted.landed = static_cast<int>(ReadFile(name).size() / 4);
        }
        (void)!write(report[1], &counted, sizeof(counted));
        _exit(0);
    }
    close(report[1]);
    const bool reported = read(report[0], &result, sizeof(result)) == sizeof(result);
    close(report[0]);
    const int status = WaitForChild(child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        result.intoVictim = -1;
    } else if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child ended with status " << status;
    }
    return result;
}

TEST(NoProcTest, NoAppendReachesALinkedFileAndOwnDirectoriesStillWork) {
    const struct {
        const char* name;
        mode_t mode;
        bool attack;
        int appends;
    } cases[] = {
        {"a directory others may change, a link loop at the name", 0777, true, 100000},
        {"a directory only we may change", 0700, false, 1000},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), c.mode), 0);
        TempDir elsewhere;
        const std::string victim = elsewhere.File("victim");
        WriteFile(victim, "precious, and not a dump\n");
        const Result result = RunWithoutProc(dir.path(), victim, c.attack, c.appends);
        if (result.intoVictim < 0) {
            GTEST_SKIP() << "no mount namespace without /proc can be made here "
                            "(needs CAP_SYS_ADMIN for unshare and mount)";
        }
        EXPECT_EQ(result.intoVictim, 0) << c.name << ": appends into the linked file";
        if (!c.attack) {
            EXPECT_EQ(result.landed, c.appends) << c.name;
        }
    }
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
