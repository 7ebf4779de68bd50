// Several writers on one dump file, as threads of one codec and codec
// processes sharing a dump directory have them: under a file-size limit with
// SIGXFSZ at its default action nobody is killed and the file holds whole
// records; a CRC log started anew never cuts another writer's line; a writer
// that keeps the lock does not stall the others; waiters that are gone hold
// no newcomer back.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "Clocks.h"
#include "DumpFileWriter.h"
#include "LockDirectory.h"
#include "ProcessLockFile.h"
#include "TestSupport.h"
#include "WaitBounds.h"
#include "WriteHooks.h"
#include "WriteLock.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// A line of `length` bytes, newline included, all `tag` before it: a torn
// or interleaved write shows as a line that is not of this form.
std::string Line(char tag, size_t length) {
    std::string line(length - 1, tag);
    line += '\n';
    return line;
}

void Write(const std::string& path, const std::string& data, DumpFileWriteMode mode) {
    SaveDataToFile(path.c_str(), data.data(), static_cast<uint32_t>(data.size()), mode);
}

// Starts `body(index)` in a child process with SIGXFSZ at its default
// action and, when `limit` is not RLIM_INFINITY, the soft file-size limit at it.
pid_t StartWriter(int index, rlim_t limit, const std::function<void(int)>& body) {
    return ForkUnderFileSizeLimit(limit, [&] {
        body(index);
        return 0;
    });
}

// Every line of `content` is whole: only `tag` bytes before its newline, and
// as long as `lengthOf(tag)` says (0 for a tag that should not be there).
std::string FirstBadLine(const std::string& content, const std::function<size_t(char)>& lengthOf) {
    std::istringstream in(content);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t expected = line.empty() ? 0 : lengthOf(line[0]);
        if (expected == 0 || line.size() + 1 != expected ||
            line.find_first_not_of(line[0]) != std::string::npos) {
            return "line " + std::to_string(number) + ": '" + line + "'";
        }
    }
    if (!content.empty() && content.back() != '\n') {
        return "the file ends mid-line";
    }
    return "";
}

// How many lines of `content` each tag begins.
std::map<char, int> LinesByTag(const std::string& content) {
    std::map<char, int> count;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) {
        ++count[line.empty() ? '\0' : line[0]];
    }
    return count;
}

// Whether the user's lock directory was made below `tmpdir`: an append
// that takes the lock between processes makes it first.
bool LockDirectoryMade(const std::string& tmpdir) {
    return Exists(tmpdir + "/" + kLockDirectoryPrefix + std::to_string(geteuid()));
}

class WriterContentionTest : public DumpFileKinds {
protected:
    void SetUp() override {
        DumpFileKinds::SetUp();
        TestPlatform::Reset();
    }
    TempDir dir_;
};

// Appenders under a file-size limit: every record either goes in whole or
// is refused; no process is killed. Records of each writer carry its own
// tag and length, so that a cut or mixed record shows.
TEST_P(WriterContentionTest, AppendersUnderAFileSizeLimitLiveAndLeaveWholeRecords) {
    struct Case {
        const char* name;
        int processes;
        int threads;
        int writes;
        size_t baseLength;  // writer i writes records of baseLength + 7 * i bytes
        rlim_t limit;
        int runs;
    } cases[] = {
        {"threads of one codec, HDR-sized lines", 1, 4, 100, 20, 4096, 50},
        {"codec processes, 384-byte frames", 8, 1, 30, 384, 4096, 50},
        {"processes with threads, mixed lengths", 4, 3, 40, 11, 8192, 20},
    };
    for (const Case& c : cases) {
        for (int run = 0; run < c.runs; ++run) {
            const std::string path = dir_.File(std::string(c.name) + std::to_string(run));
            auto writer = [&](int process) {
                std::vector<std::thread> threads;
                for (int t = 0; t < c.threads; ++t) {
                    int index = process * c.threads + t;
                    threads.emplace_back([&, index] {
                        std::string record = Line(static_cast<char>('A' + index),
                                                  c.baseLength + 7 * static_cast<size_t>(index));
                        for (int w = 0; w < c.writes; ++w) {
                            Write(path, record, WRITE_MODE_APPEND);
                        }
                    });
                }
                for (auto& thread : threads) {
                    thread.join();
                }
            };
            std::vector<pid_t> children;
            for (int p = 0; p < c.processes; ++p) {
                children.push_back(StartWriter(p, c.limit, writer));
                ASSERT_GT(children.back(), 0);
            }
            for (pid_t child : children) {
                int status = WaitForChild(child);
                if (WIFEXITED(status) && WEXITSTATUS(status) == kFileSizeLimitUnavailable) {
                    GTEST_SKIP() << "RLIMIT_FSIZE cannot be lowered here";
                }
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << c.name << ", run " << run << ": a writer was killed by signal "
                    << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            }
            const std::string content = ReadFile(path);
            EXPECT_LE(content.size(), c.limit) << c.name;
            EXPECT_GT(content.size(), 0u) << c.name;
            const size_t writers = static_cast<size_t>(c.processes * c.threads);
            EXPECT_EQ(FirstBadLine(content,
                                   [&](char tag) -> size_t {
                                       size_t i = static_cast<size_t>(tag - 'A');
                                       return i < writers ? c.baseLength + 7 * i : 0;
                                   }),
                      "")
                << c.name << ", run " << run;
        }
    }
}

// Records of at most a page, under no file-size limit, go in under the
// lock between processes (its directory is made) and whole, each after
// another, none lost: threads of one codec, codec processes, and processes
// with threads writing records up to a page long.
TEST_P(WriterContentionTest, RecordsOfThreadsAndProcessesGoInWholeAndAll) {
    const struct {
        const char* name;
        int processes;
        int threads;
        int records;
        size_t baseLength;  // writer i writes records of baseLength + 13 * i bytes
    } cases[] = {
        {"threads of one codec, CRC-sized records", 1, 8, 400, 40},
        {"codec processes, HDR-sized lines", 8, 1, 400, 180},
        {"processes with threads, records up to a page", 4, 4, 100, 4096 - 15 * 13},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        ScratchTmpDir scratch(tmp.path());
        const std::string path = dir_.File(c.name);
        std::vector<pid_t> children;
        for (int p = 0; p < c.processes; ++p) {
            children.push_back(ForkUnderFileSizeLimit(RLIM_INFINITY, [&, p] {
                std::vector<std::thread> threads;
                for (int t = 0; t < c.threads; ++t) {
                    const int index = p * c.threads + t;
                    threads.emplace_back([&, index] {
                        const std::string record =
                            Line(static_cast<char>('A' + index),
                                 c.baseLength + 13 * static_cast<size_t>(index));
                        for (int r = 0; r < c.records; ++r) {
                            Write(path, record, WRITE_MODE_APPEND);
                        }
                    });
                }
                for (auto& thread : threads) {
                    thread.join();
                }
                return TestPlatform::Logs().empty() ? 0 : 4;
            }));
            ASSERT_GT(children.back(), 0);
        }
        for (pid_t child : children) {
            EXPECT_EQ(WaitForChild(child), 0) << c.name << ": a writer failed or logged";
        }
        const std::string content = ReadFile(path);
        const size_t writers = static_cast<size_t>(c.processes * c.threads);
        EXPECT_EQ(FirstBadLine(content,
                               [&](char tag) -> size_t {
                                   const size_t i = static_cast<size_t>(tag - 'A');
                                   return i < writers ? c.baseLength + 13 * i : 0;
                               }),
                  "")
            << c.name;
        const std::map<char, int> lines = LinesByTag(content);
        for (size_t i = 0; i < writers; ++i) {
            const auto found = lines.find(static_cast<char>('A' + i));
            EXPECT_EQ(found == lines.end() ? 0 : found->second, c.records)
                << c.name << ": records of writer " << i;
        }
        EXPECT_TRUE(LockDirectoryMade(tmp.path())) << c.name;
    }
}

// Every append takes the lock between processes: a frame, and a record
// too, whose write a full disk may cut short (see FaultTest), as well as
// one under a finite file-size limit, where the room that its check saw
// must still be there at its write.
TEST_P(WriterContentionTest, EveryAppendTakesTheLock) {
    const struct {
        const char* name;
        size_t length;
        rlim_t limit;
        bool locked;
    } cases[] = {
        {"a record of a page, no limit", 4096, RLIM_INFINITY, true},
        {"a frame, one byte beyond a page, no limit", kLockedAppendBytes, RLIM_INFINITY, true},
        {"a CRC record under a file-size limit", 50, 1 << 20, true},
        // The first to make the lock file, under a limit below its board's
        // size, which it must not grow to (SIGXFSZ would kill it).
        {"a CRC record under a limit below the board's size", 50, 16384, true},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        ScratchTmpDir scratch(tmp.path());
        const std::string path = dir_.File(c.name);
        const std::string record = Line('r', c.length);
        const int status = WaitForChild(ForkUnderFileSizeLimit(c.limit, [&] {
            Write(path, record, WRITE_MODE_APPEND);
            return TestPlatform::Logs().empty() ? 0 : 4;
        }));
        if (WIFEXITED(status) && WEXITSTATUS(status) == kFileSizeLimitUnavailable) {
            GTEST_SKIP() << "RLIMIT_FSIZE cannot be lowered here";
        }
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(ReadFile(path), record) << c.name;
        EXPECT_EQ(LockDirectoryMade(tmp.path()), c.locked) << c.name;
    }
}

// A process's first CRC record starts the log anew while another process
// appends its records: the restart and the appends never cut into each
// other, so every line of the log stays whole.
TEST_P(WriterContentionTest, LogStartedAnewWhileAnotherProcessAppendsKeepsEveryLineWhole) {
    constexpr size_t kAppended = 31;  // lengths differ, so an overwrite over a line shows
    constexpr size_t kRestarted = 25;
    const std::string record = Line('1', kRestarted) + Line('1', kRestarted);
    for (int run = 0; run < 100; ++run) {
        const std::string path = dir_.File("video_decode_image.crc" + std::to_string(run));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t appender = StartWriter(0, RLIM_INFINITY, [&](int) {
            const std::string line = Line('2', kAppended);
            for (int i = 0; i < 400; ++i) {
                Write(path, line, WRITE_MODE_APPEND);
                if (i == 10) {
                    (void)!write(ready[1], "r", 1);
                }
            }
        });
        ASSERT_GT(appender, 0);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        pid_t restarter =
            StartWriter(1, RLIM_INFINITY, [&](int) { Write(path, record, WRITE_MODE_OVERWRITE); });
        ASSERT_GT(restarter, 0);
        EXPECT_EQ(WaitForChild(restarter), 0);
        EXPECT_EQ(WaitForChild(appender), 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_EQ(FirstBadLine(ReadFile(path),
                               [&](char tag) -> size_t {
                                   return tag == '1' ? kRestarted : tag == '2' ? kAppended : 0;
                               }),
                  "")
            << "run " << run;
    }
}

// Another process of ours, a writer stuck in the middle of an append to
// `path`: it holds the library's write lock of that file for as long as the
// object lives.
class StuckWriter : public HeldByChild {
public:
    explicit StuckWriter(const std::string& path)
        : HeldByChild([&] {
              // Kept for the child's life, with the descriptor: a lock is
              // let go with its object, or with the file's descriptor where
              // the lock is a byte of the file itself.
              auto* lock = new WriteLock;
              const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
              return fd >= 0 && LockAsAppender(fd, *lock);
          }) {}
    bool locked() const { return held(); }
};

// A writer of ours that keeps the lock (only our own can take it) costs a
// codec appending at 30 fps one bounded wait of a few milliseconds per
// back-off period, not one per frame: its frames are given up, each period's
// first logged as the write failure; once the lock is free again the next
// append goes through.
TEST_P(WriterContentionTest, WriterThatKeepsTheLockCostsOneBoundedWaitPerPeriod) {
    const std::string path = dir_.File("held");
    WriteFile(path, "theirs");
    StuckWriter holder(path);
    ASSERT_TRUE(holder.locked());

    TestPlatform::ClearLogs();
    constexpr int kFrames = 75;  // 2.5 s
    const std::string frame(kLockedAppendBytes, 'f');
    auto longest = std::chrono::steady_clock::duration::zero();
    auto total = longest;
    const auto first = std::chrono::steady_clock::now();
    auto next = first;
    for (int i = 0; i < kFrames; ++i) {
        auto start = std::chrono::steady_clock::now();
        Write(path, frame, WRITE_MODE_APPEND);
        auto took = std::chrono::steady_clock::now() - start;
        longest = std::max(longest, took);
        total += took;
        next += std::chrono::milliseconds(33);
        std::this_thread::sleep_until(next);
    }
    const auto elapsed = std::chrono::steady_clock::now() - first;
    EXPECT_EQ(ReadFile(path), "theirs");
    // Generous for a loaded machine; a wait per frame would be 75 of them.
    EXPECT_LT(longest, std::chrono::milliseconds(100));
    EXPECT_LT(total, std::chrono::milliseconds(300));
    const auto logs = TestPlatform::Logs();
    for (const auto& record : logs) {
        ExpectMessage(record, LOG_ERROR, "SaveDataToFile",
                      "fwrite file: %{public}s [write: %{public}d, size; %{public}u]",
                      {path, "0", std::to_string(frame.size())});
    }
    // One a second: the first frame's, and one at the start of each later
    // period (a thread kept off the CPU can end a period late, not early).
    const auto periods = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() + 1;
    EXPECT_GE(logs.size(), 2u);
    EXPECT_LE(logs.size(), static_cast<size_t>(periods));

    holder.Release();
    TestPlatform::ClearLogs();
    Write(path, frame, WRITE_MODE_APPEND);
    EXPECT_TRUE(TestPlatform::Logs().empty());
    EXPECT_EQ(ReadFile(path), "theirs" + frame);
}

// The board's rows are shared by files whose keys meet: once other files'
// writers have passed through every row, the stuck holder's note is gone.
// A holder that cannot be seen is not taken for one that runs, so the wait
// for it stays the few milliseconds of a stopped holder, not the quarter
// second a running one is given.
TEST_P(WriterContentionTest, StuckHolderWhoseNoteAnotherFileTookCostsABoundedWait) {
    const std::string path = dir_.File("held");
    WriteFile(path, "theirs");
    StuckWriter holder(path);
    ASSERT_TRUE(holder.locked());
    // About eight writers a row of the board: nearly every row is written
    // over by another file's writer, the holder's among them.
    for (int i = 0; i < 8192; ++i) {
        PassThroughWriteLock(dir_.File("other-" + std::to_string(i)));
    }
    TestPlatform::ClearLogs();
    const auto start = std::chrono::steady_clock::now();
    Write(path, std::string(kLockedAppendBytes, 'f'), WRITE_MODE_APPEND);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ReadFile(path), "theirs");
    // Generous for a loaded machine; the running holder's allowance is 250 ms.
    EXPECT_LT(took, std::chrono::milliseconds(100));
    // One line, or none where the held file took the inode of an earlier
    // test's busy file, whose back-off period may still run.
    EXPECT_LE(TestPlatform::Logs().size(), 1u);
}

// Threads of one process exclude each other as processes do, and wait for
// each other instead of giving up: while one holds a file's lock, another's
// append waits, and lands once the lock is let go. So they do without a
// lock directory of the user's own (here one that others may write), where
// processes go unlocked.
TEST_P(WriterContentionTest, ThreadsOfOneProcessWaitForEachOther) {
    const char* previous = std::getenv("TMPDIR");
    const std::string tmp = previous != nullptr ? previous : "";
    const std::string unusable = dir_.File("tmp");
    ASSERT_EQ(mkdir(unusable.c_str(), 0700), 0);
    const std::string planted = unusable + "/kalvordfx-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
    const struct {
        const char* name;
        std::string tmpdir;
        WriteLockResult taken;
    } cases[] = {
        {"the user's lock directory", tmp, WriteLockResult::LOCKED},
        {"no lock directory of the user's own", unusable, WriteLockResult::UNLOCKABLE},
    };
    for (const auto& c : cases) {
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        const std::string path = dir_.File(std::string("shared, ") + c.name);
        WriteFile(path, "first");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        WriteLock mine;
        EXPECT_EQ(LockForWrite(st, mine), c.taken) << c.name;
        TestPlatform::ClearLogs();
        std::thread other([&] { Write(path, "second", WRITE_MODE_APPEND); });
        // Far beyond the bounded wait of a lock held by another process.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(ReadFile(path), "first") << c.name;
        UnlockAfterWrite(mine);
        other.join();
        EXPECT_EQ(ReadFile(path), "firstsecond") << c.name;
        EXPECT_TRUE(TestPlatform::Logs().empty()) << c.name;
    }
    if (previous != nullptr) {
        setenv("TMPDIR", tmp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_FALSE(Exists(planted + "/write.lock")) << "nothing made in a directory others may write";
}

uint32_t BoardTimeUs(int64_t agoUs) {
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNs() / 1000 - agoUs));
}

constexpr uint32_t kBoardRows = 1024;

// Stands for a waiter of another process that keeps looking at the lock:
// notes the time on every row of `board`, one clock reading a pass, until
// stopped. Stop says how long the longest pass took after the first two
// (which may run slowly, under an emulator, while their code is made): a
// pass past the millisecond a look counts for means that the machine kept
// this thread off the processor, when a waiter could not have looked.
class LookingWaiter {
public:
    explicit LookingWaiter(const LockFile& board)
        : thread_([this, board] {
              for (int64_t last = MonotonicNs() / 1000; !stop_.load();) {
                  const uint32_t now = BoardTimeUs(0);
                  for (uint32_t row = 0; row < kBoardRows; ++row) {
                      NoteFor(board, row)->waiterLookUs.store(now);
                  }
                  const int64_t us = MonotonicNs() / 1000;
                  if (++passes_ > 2 && us - last > longestUs_.load()) {
                      longestUs_ = us - last;
                  }
                  last = us;
              }
          }) {
        while (passes_.load() < 2) {
            std::this_thread::yield();
        }
    }
    ~LookingWaiter() { (void)Stop(); }
    LookingWaiter(const LookingWaiter&) = delete;
    LookingWaiter& operator=(const LookingWaiter&) = delete;
    int64_t Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return longestUs_.load();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> passes_{0};
    std::atomic<int64_t> longestUs_{0};
    std::thread thread_;
};

// The board outlives every process that wrote it: waiters killed in their
// wait leave their counts on every row, and a board of an earlier row
// layout holds its own counters where the waiters are counted now. Such a
// count holds nobody back: a frame (longer than a page, so it takes the
// lock between processes) takes the lock at its first try. A waiter that
// keeps looking, as a live one does, still makes the newcomer wait in
// line, and the frame goes in once the lock is had.
TEST_P(WriterContentionTest, WaitersThatAreGoneHoldNoNewcomerBack) {
    const struct {
        const char* name;
        uint32_t count;
        int64_t lookedUsAgo;  // -1: no look ever noted
        bool keepsLooking;
        unsigned waits;
    } cases[] = {
        {"a board of an earlier layout", 1600498, -1, false, 0},
        {"waiters killed in their wait long ago", 239, 10LL * 1000 * 1000, false, 0},
        {"a waiter killed in its wait 3 ms ago", 1, 3000, false, 0},
        {"a waiter that keeps looking", 1, 0, true, 1},
    };
    TempDir tmp;
    ScratchTmpDir lockDirectory(tmp.path());
    const LockFile board = ProcessLockFile(geteuid());
    ASSERT_GE(board.fd, 0);
    ASSERT_NE(NoteFor(board, 0), nullptr);
    const std::string frame(kLockedAppendBytes, 'f');
    for (const auto& c : cases) {
        const std::string path = dir_.File(c.name);
        unsigned waits = 0;
        // A try in which the looking waiter was kept from looking says
        // nothing of the newcomer, and is made again.
        for (int attempt = 0; attempt < 10; ++attempt) {
            for (uint32_t row = 0; row < kBoardRows; ++row) {
                HolderNote* note = NoteFor(board, row);
                note->waiters.store(c.count);
                note->waiterLookUs.store(c.lookedUsAgo < 0 ? 0 : BoardTimeUs(c.lookedUsAgo));
            }
            std::unique_ptr<LookingWaiter> looking;
            if (c.keepsLooking) {
                looking = std::make_unique<LookingWaiter>(board);
            }
            (void)unlink(path.c_str());
            TestPlatform::ClearLogs();
            const unsigned before = WaitsForOtherProcesses();
            Write(path, frame, WRITE_MODE_APPEND);
            waits = WaitsForOtherProcesses() - before;
            const bool keptFromLooking = looking != nullptr && looking->Stop() >= 1000;
            if (!keptFromLooking || waits == c.waits) {
                break;
            }
        }
        EXPECT_EQ(waits, c.waits) << c.name << ": waits for another process";
        EXPECT_EQ(ReadFile(path), frame) << c.name;
        EXPECT_TRUE(TestPlatform::Logs().empty()) << c.name;
    }
}

KALVOR_FOR_BOTH_DUMP_FILE_KINDS(WriterContentionTest);

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
