// The window between an append's check and its write: another writer of
// ours that appends in it, under a file-size limit, would take the room
// the first one saw. The write lock closes the window: the first record
// goes in whole, and the second, which no longer fits, is refused whole.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "DumpFileWriter.h"
#include "TestSupport.h"
#include "WriteHooks.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr rlim_t kLimit = 4096;
const std::string kFirst(3000, 'A');   // fits the limit alone
const std::string kSecond(2000, 'B');  // fits alone too, not after the first

int inWindow[2] = {-1, -1};  // the first writer says here that it is in its window

// The first writer's window: it says so, then runs on for 60 ms before
// its write, as a writer that the scheduler keeps off the CPU would.
bool HoldTheWindow(const char*) {
    (void)!write(inWindow[1], "w", 1);
    const auto until = Clock::now() + std::chrono::milliseconds(60);
    while (Clock::now() < until) {
    }
    return true;
}

void Append(const std::string& path, const std::string& record) {
    SaveDataToFile(path.c_str(), record.data(), static_cast<uint32_t>(record.size()),
                   WRITE_MODE_APPEND);
}

class LockWindowTest : public DumpFileKinds {
protected:
    void SetUp() override {
        DumpFileKinds::SetUp();
        TestPlatform::Reset();
    }
    TempDir dir_;
};

TEST_P(LockWindowTest, AppendInAnotherWritersWindowWaitsForItsWrite) {
    const struct {
        const char* name;
        bool otherProcess;  // else another thread of the first writer's process
    } cases[] = {
        {"another process of ours", true},
        {"another thread of the same process", false},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.File(c.name);
        ASSERT_EQ(pipe(inWindow), 0);
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        // The second writer appends once the first is in its window.
        auto second = [&] {
            char go;
            if (read(gate[0], &go, 1) == 1) {
                Append(path, kSecond);
            }
        };
        pid_t secondProcess = -1;
        if (c.otherProcess) {
            secondProcess = ForkUnderFileSizeLimit(kLimit, [&] {
                second();
                return 0;
            });
            ASSERT_GT(secondProcess, 0);
        }
        pid_t first = ForkUnderFileSizeLimit(kLimit, [&] {
            std::thread thread;
            if (!c.otherProcess) {
                thread = std::thread(second);
            }
            SetBeforeWriteHook(HoldTheWindow);
            Append(path, kFirst);
            if (thread.joinable()) {
                thread.join();
            }
            return 0;
        });
        ASSERT_GT(first, 0);
        char byte;
        ASSERT_EQ(read(inWindow[0], &byte, 1), 1);
        ASSERT_EQ(write(gate[1], "g", 1), 1);
        int status = WaitForChild(first);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kFileSizeLimitUnavailable) {
            GTEST_SKIP() << "RLIMIT_FSIZE cannot be lowered here";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        if (secondProcess > 0) {
            status = WaitForChild(secondProcess);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        }
        for (int fd : {inWindow[0], inWindow[1], gate[0], gate[1]}) {
            close(fd);
        }
        EXPECT_EQ(ReadFile(path), kFirst) << c.name << ": the record checked first goes in whole";
    }
}

KALVOR_FOR_BOTH_DUMP_FILE_KINDS(LockWindowTest);

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
