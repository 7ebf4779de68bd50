// Codec processes of one user appending to one dump file: every frame of
// every process goes in whole, when they start together, and when sixteen
// of them share two busy cores. A holder that keeps running is waited for;
// one that is stopped costs each call a few milliseconds and the log one
// line a second.
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "DumpFileWriter.h"
#include "TestSupport.h"
#include "WriteHooks.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

using Clock = std::chrono::steady_clock;

class SharedAppendTest : public DumpFileKinds {
protected:
    void SetUp() override {
        DumpFileKinds::SetUp();
        TestPlatform::Reset();
    }
    void TearDown() override {
        SetBeforeWriteHook(nullptr);
        DumpFileKinds::TearDown();
    }
    TempDir dir_;
};

// Forks `count` writers that wait at a gate and then each append `frames`
// frames of `bytes` bytes of their own tag ('A' + index) to `path`. Each
// exits 0 when its writes logged nothing.
std::vector<pid_t> StartWriters(int count, int frames, size_t bytes, const std::string& path,
                                const cpu_set_t* cpus, int gate) {
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        pid_t child = fork();
        if (child == 0) {
            if (cpus != nullptr) {
                (void)sched_setaffinity(0, sizeof(*cpus), cpus);
            }
            const std::string frame(bytes, static_cast<char>('A' + index));
            char go;
            if (read(gate, &go, 1) != 1) {
                _exit(3);
            }
            for (int i = 0; i < frames; ++i) {
                SaveDataToFile(path.c_str(), frame.data(), static_cast<uint32_t>(bytes),
                               WRITE_MODE_APPEND);
            }
            _exit(TestPlatform::Logs().empty() ? 0 : 4);
        }
        children.push_back(child);
    }
    return children;
}

// Loops on `cpus` until killed: a core that others need too.
pid_t StartBusyLoop(const cpu_set_t& cpus) {
    pid_t child = fork();
    if (child == 0) {
        (void)sched_setaffinity(0, sizeof(cpus), &cpus);
        for (volatile uint64_t n = 0;; n = n + 1) {
        }
    }
    return child;
}

// Frames of the file that are not one writer's frame whole, and how many
// frames each writer has.
std::string CheckFrames(const std::string& path, int writers, int frames, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<int> count(static_cast<size_t>(writers), 0);
    std::string frame(bytes, '\0');
    for (size_t index = 0; in.read(&frame[0], static_cast<std::streamsize>(bytes)); ++index) {
        const int writer = frame[0] - 'A';
        if (writer < 0 || writer >= writers ||
            frame.find_first_not_of(frame[0]) != std::string::npos) {
            return "frame " + std::to_string(index) + " is not whole";
        }
        ++count[static_cast<size_t>(writer)];
    }
    if (in.gcount() != 0) {
        return "the file ends in a part of a frame";
    }
    for (int writer = 0; writer < writers; ++writer) {
        if (count[static_cast<size_t>(writer)] != frames) {
            return "writer " + std::to_string(writer) + " has " +
                   std::to_string(count[static_cast<size_t>(writer)]) + " of " +
                   std::to_string(frames) + " frames";
        }
    }
    return "";
}

TEST_P(SharedAppendTest, EveryFrameOfEveryProcessGoesInWhole) {
    const struct {
        const char* name;
        int processes;
        int frames;
        size_t bytes;
        bool twoBusyCores;
    } cases[] = {
        {"2 processes started together, 3 MB frames", 2, 120, 3110400, false},
        {"4 processes started together, 3 MB frames", 4, 120, 3110400, false},
        {"16 processes on two busy cores, 1 MiB frames", 16, 30, 1 << 20, true},
    };
    for (const auto& c : cases) {
#ifdef KALVOR_EMULATED
        if (c.twoBusyCores) {
            // Under a user-mode emulator each of the sixteen writers runs many
            // times slower than on the device, so the line of them outlasts
            // the waits, which are set for the device's write times.
            std::cout << "[ SKIPPED  ] " << c.name << ": under an emulator\n";
            continue;
        }
#endif
        const std::string path = dir_.File(c.name);
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        std::vector<pid_t> busy;
        if (c.twoBusyCores) {
            cpu_set_t mine;
            ASSERT_EQ(sched_getaffinity(0, sizeof(mine), &mine), 0);
            for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
                if (CPU_ISSET(cpu, &mine)) {
                    CPU_SET(cpu, &cpus);
                    ++taken;
                }
            }
            busy = {StartBusyLoop(cpus), StartBusyLoop(cpus)};
        }
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> writers = StartWriters(c.processes, c.frames, c.bytes, path,
                                                  c.twoBusyCores ? &cpus : nullptr, gate[0]);
        const std::string go(static_cast<size_t>(c.processes), 'g');
        ASSERT_EQ(write(gate[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
        int refused = 0;
        for (pid_t writer : writers) {
            int status = WaitForChild(writer);
            refused += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
        }
        for (pid_t loop : busy) {
            kill(loop, SIGKILL);
            (void)WaitForChild(loop);
        }
        close(gate[0]);
        close(gate[1]);
        EXPECT_EQ(refused, 0) << c.name << ": writers that logged a failure";
        EXPECT_EQ(CheckFrames(path, c.processes, c.frames, c.bytes), "") << c.name;
        unlink(path.c_str());
    }
}

// The other process's hook: holds its append's lock, spinning (it runs) or
// sleeping until stopped, for `holdMs`.
std::atomic<bool> spinWhileHolding{false};
std::atomic<int> holdMs{0};
int holding[2] = {-1, -1};  // the holder says here that it holds the lock

bool HoldTheLock(const char*) {
    (void)!write(holding[1], "h", 1);
    const auto until = Clock::now() + std::chrono::milliseconds(holdMs.load());
    while (Clock::now() < until) {
        if (!spinWhileHolding.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// Frames of `tag`, long enough to take the lock between processes.
std::string LockedFrame(char tag) {
    return std::string(kLockedAppendBytes, tag);
}

void AppendFrame(const std::string& path, const std::string& frame) {
    SaveDataToFile(path.c_str(), frame.data(), static_cast<uint32_t>(frame.size()),
                   WRITE_MODE_APPEND);
}

// Another process of ours in the middle of an append of a frame of 'h' to
// `path`, holding its lock, kept there by the hook that `keep` sets (by
// default in its write, by HoldTheLock).
pid_t StartHolder(
    const std::string& path, void (*keep)() = [] { SetBeforeWriteHook(HoldTheLock); }) {
    EXPECT_EQ(pipe(holding), 0);
    pid_t child = fork();
    if (child == 0) {
        keep();
        AppendFrame(path, LockedFrame('h'));
        _exit(0);
    }
    char byte;
    EXPECT_EQ(read(holding[0], &byte, 1), 1);
    close(holding[0]);
    close(holding[1]);
    return child;
}

// A holder that runs through a long write (slow storage, a busy core) is
// waited for, and the frame goes in after its own: also while writers of
// other files pass through every row of the board meanwhile (files whose
// keys meet share a home row), which must not hide the holder's note.
TEST_P(SharedAppendTest, HolderThatRunsIsWaitedFor) {
    const struct {
        const char* name;
        bool otherFiles;
    } cases[] = {{"alone", false}, {"beside other files' writers", true}};
    for (const auto& c : cases) {
        const std::string path = dir_.File(std::string("running holder ") + c.name);
        spinWhileHolding = true;
        holdMs = c.otherFiles ? 150 : 60;
        pid_t holder = StartHolder(path);
        std::atomic<bool> stop{false};
        std::thread others([&] {
            for (int i = 0; c.otherFiles && !stop.load(); ++i) {
                PassThroughWriteLock(dir_.File("other " + std::to_string(i % 4096)));
            }
        });
        const auto start = Clock::now();
        AppendFrame(path, LockedFrame('m'));
        const auto took = Clock::now() - start;
        stop = true;
        others.join();
        EXPECT_EQ(WaitForChild(holder), 0) << c.name;
        EXPECT_EQ(ReadFile(path), LockedFrame('h') + LockedFrame('m')) << c.name;
        EXPECT_TRUE(TestPlatform::Logs().empty()) << c.name;
        EXPECT_LT(took, std::chrono::milliseconds(250)) << c.name << ": within the allowance";
        TestPlatform::ClearLogs();
    }
}

// A holder that has the lock but is not on the board yet, as a busy machine
// keeps a runnable writer waiting for the processor between the two (16
// writers and two busy loops on two cores lost frames so): the waiter goes
// on waiting for it, and both frames go in, the holder's first.
void PauseBeforeNote() {
    (void)!write(holding[1], "h", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_P(SharedAppendTest, HolderNotOnTheBoardYetIsWaitedFor) {
    const std::string path = dir_.File("holder before its note");
    pid_t holder = StartHolder(path, [] { SetBeforeHolderNoteHook(PauseBeforeNote); });
    AppendFrame(path, LockedFrame('m'));
    EXPECT_EQ(WaitForChild(holder), 0);
    EXPECT_TRUE(TestPlatform::Logs().empty()) << "the frame was given up as busy";
    EXPECT_EQ(ReadFile(path), LockedFrame('h') + LockedFrame('m'));
}

// A holder stopped with SIGSTOP in the middle of its append: a codec
// appending at 30 fps pays a few milliseconds per call at most, its frames
// are given up with one log line a second, and once the holder goes on
// everything is written again.
TEST_P(SharedAppendTest, StoppedHolderCostsABoundedWaitAndOneLineASecond) {
    const std::string path = dir_.File("stopped holder");
    spinWhileHolding = false;
    holdMs = 60 * 1000;
    pid_t holder = StartHolder(path);
    ASSERT_EQ(kill(holder, SIGSTOP), 0);
    TestPlatform::ClearLogs();
    auto longest = Clock::duration::zero();
    auto total = longest;
    const auto first = Clock::now();
    auto next = first;
    for (int i = 0; i < 75; ++i) {
        const auto start = Clock::now();
        AppendFrame(path, LockedFrame('f'));
        const auto took = Clock::now() - start;
        longest = std::max(longest, took);
        total += took;
        next += std::chrono::milliseconds(33);
        std::this_thread::sleep_until(next);
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - first).count() + 1;
    // About 6 ms asked, once a back-off period; generous for a loaded
    // machine, where one call can lose the processor for tens of
    // milliseconds, yet below the quarter second a running holder is given
    // and below a wait on every frame (75 of them).
    RecordProperty(
        "longest_call_us",
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
    EXPECT_LT(longest, std::chrono::milliseconds(100));
    EXPECT_LT(total, std::chrono::milliseconds(300));
    const auto logs = TestPlatform::Logs();
    EXPECT_GE(logs.size(), 2u);
    EXPECT_LE(logs.size(), static_cast<size_t>(seconds));
    kill(holder, SIGKILL);
    (void)WaitForChild(holder);
    // The holder is gone, and its lock with it; past the back-off period the
    // next frame goes in.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    TestPlatform::ClearLogs();
    AppendFrame(path, LockedFrame('a'));
    EXPECT_TRUE(TestPlatform::Logs().empty());
    EXPECT_EQ(ReadFile(path), LockedFrame('a'));
}

KALVOR_FOR_BOTH_DUMP_FILE_KINDS(SharedAppendTest);

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
