#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "DumpFileWriter.h"
#include "TestSupport.h"
#include "WriteHooks.h"

namespace {

// close interposed for this executable: with `failCloseIn` set to a
// directory, the next close of a file in it closes the file and fails, as a
// close that reports a deferred write error would.
std::string failCloseIn;

// With `appendFirst` set, the next write first has another program (a
// descriptor of its own) append these bytes to `appendPath`, as a writer
// that takes no lock can between the writer's size check and its write.
std::string appendFirst;
std::string appendPath;

bool AppendFirst(const char*) {
    if (!appendFirst.empty()) {
        int fd = open(appendPath.c_str(), O_WRONLY | O_APPEND);
        if (fd >= 0) {
            (void)!write(fd, appendFirst.data(), appendFirst.size());
            close(fd);
        }
        appendFirst.clear();
    }
    return true;
}

}  // namespace

extern "C" int close(int fd) {
    using Close = int (*)(int);
    static Close realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    bool fail = false;
    if (!failCloseIn.empty()) {
        char link[32];
        char target[4096];
        std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof(target) - 1);
        if (n > 0) {
            target[n] = '\0';
            fail = std::string(target).rfind(failCloseIn + "/", 0) == 0;
        }
    }
    int ret = realClose(fd);
    if (fail) {
        failCloseIn.clear();
        errno = EIO;
        return -1;
    }
    return ret;
}

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override { TestPlatform::Reset(); }
    void TearDown() override { TestPlatform::Reset(); }
    TempDir dir_;
};

void Write(const std::string& path, const std::string& data, int mode) {
    SaveDataToFile(path.c_str(), data.data(), static_cast<uint32_t>(data.size()),
                   static_cast<DumpFileWriteMode>(mode));
}

TEST_F(FileWriterTest, ModesAppendOrReplace) {
    struct Case {
        const char* name;
        int first;
        int second;
        const char* expected;
    } cases[] = {
        {"append, append", WRITE_MODE_APPEND, WRITE_MODE_APPEND, "firstsecond"},
        {"overwrite, overwrite", WRITE_MODE_OVERWRITE, WRITE_MODE_OVERWRITE, "second"},
        {"overwrite, append", WRITE_MODE_OVERWRITE, WRITE_MODE_APPEND, "firstsecond"},
        {"append, overwrite", WRITE_MODE_APPEND, WRITE_MODE_OVERWRITE, "second"},
    };
    for (const Case& c : cases) {
        std::string path = dir_.File(c.name);
        Write(path, "first", c.first);
        Write(path, "second", c.second);
        EXPECT_EQ(ReadFile(path), c.expected) << c.name;
    }
    EXPECT_TRUE(TestPlatform::Logs().empty());
}

TEST_F(FileWriterTest, ZeroLengthCreatesOrEmptiesTheFile) {
    std::string appended = dir_.File("appended");
    std::string emptied = dir_.File("emptied");
    WriteFile(emptied, "old content");
    Write(appended, "", WRITE_MODE_APPEND);
    Write(emptied, "", WRITE_MODE_OVERWRITE);
    EXPECT_TRUE(Exists(appended));
    EXPECT_EQ(ReadFile(appended), "");
    EXPECT_EQ(ReadFile(emptied), "");
    EXPECT_TRUE(TestPlatform::Logs().empty());
}

TEST_F(FileWriterTest, UnknownModeTouchesNothing) {
    for (int mode : {2, -1, 0x7fffffff}) {
        TestPlatform::ClearLogs();
        std::string missing = dir_.File("missing");
        std::string present = dir_.File("present");
        WriteFile(present, "kept");
        Write(missing, "data", mode);
        Write(present, "data", mode);
        EXPECT_FALSE(Exists(missing)) << mode;
        EXPECT_EQ(ReadFile(present), "kept") << mode;
        auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), 2u) << mode;
        for (const auto& record : logs) {
            ExpectMessage(record, LOG_ERROR, "SaveDataToFile", "dump mode error: %{public}d",
                          {std::to_string(mode)});
        }
    }
}

TEST_F(FileWriterTest, OpenFailureNamesThePath) {
    WriteFile(dir_.File("plain"), "x");
    for (const std::string& path :
         {dir_.File("no/such/dir/file"), dir_.File("plain/file"), dir_.path()}) {
        TestPlatform::ClearLogs();
        Write(path, "data", WRITE_MODE_APPEND);
        auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), 1u) << path;
        ExpectMessage(logs[0], LOG_ERROR, "SaveDataToFile", "fopen file: %{public}s failed",
                      {path});
    }
}

// The dump names are predictable, so anything planted at one is refused as
// the open failure: nothing is written through a symbolic or hard link or
// into a file of another user, a FIFO neither blocks the call nor takes the
// data, and only a file of our own is truncated.
TEST_F(FileWriterTest, OnlyRegularFilesOfOurOwnAreWritten) {
    const std::string outside = dir_.File("outside");
    enum Kind { kLink, kDanglingLink, kHardLink, kOtherOwner, kFifo, kFifoWithReader };
    struct Case {
        const char* name;
        Kind kind;
        int mode;
    } cases[] = {
        {"link, overwrite", kLink, WRITE_MODE_OVERWRITE},
        {"link, append", kLink, WRITE_MODE_APPEND},
        {"dangling link, overwrite", kDanglingLink, WRITE_MODE_OVERWRITE},
        {"dangling link, append", kDanglingLink, WRITE_MODE_APPEND},
        {"hard link, overwrite", kHardLink, WRITE_MODE_OVERWRITE},
        {"hard link, append", kHardLink, WRITE_MODE_APPEND},
        {"another user's file, overwrite", kOtherOwner, WRITE_MODE_OVERWRITE},
        {"another user's file, append", kOtherOwner, WRITE_MODE_APPEND},
        {"fifo, overwrite", kFifo, WRITE_MODE_OVERWRITE},
        {"fifo, append", kFifo, WRITE_MODE_APPEND},
        {"fifo with a reader, overwrite", kFifoWithReader, WRITE_MODE_OVERWRITE},
        {"fifo with a reader, append", kFifoWithReader, WRITE_MODE_APPEND},
    };
    alarm(30);  // a blocking open would hang here: fail loudly instead
    for (const Case& c : cases) {
        std::string path = dir_.File(c.name);
        std::filesystem::remove(outside);
        int reader = -1;
        if (c.kind == kLink || c.kind == kHardLink) {
            WriteFile(outside, "precious");
        }
        if (c.kind == kLink || c.kind == kDanglingLink) {
            ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0) << c.name;
        } else if (c.kind == kHardLink) {
            ASSERT_EQ(link(outside.c_str(), path.c_str()), 0) << c.name;
        } else if (c.kind == kOtherOwner) {
            WriteFile(path, "theirs");
            const uid_t other = geteuid() == 65534 ? 65533 : 65534;
            if (chown(path.c_str(), other, other) != 0 || chmod(path.c_str(), 0666) != 0) {
                std::cout << "[   INFO   ] " << c.name << ": skipped, files cannot be given away\n";
                continue;
            }
        } else {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << c.name;
            if (c.kind == kFifoWithReader) {
                reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0) << c.name;
            }
        }
        TestPlatform::ClearLogs();
        Write(path, "frame", c.mode);
        auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), 1u) << c.name;
        ExpectMessage(logs[0], LOG_ERROR, "SaveDataToFile", "fopen file: %{public}s failed",
                      {path});
        if (c.kind == kLink || c.kind == kHardLink) {
            EXPECT_EQ(ReadFile(outside), "precious") << c.name;
        } else if (c.kind == kOtherOwner) {
            EXPECT_EQ(ReadFile(path), "theirs") << c.name;
        } else {
            EXPECT_FALSE(Exists(outside)) << c.name;
        }
        if (reader >= 0) {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0) << c.name << ": the FIFO got data";
            close(reader);
        }
    }
    alarm(0);
}

// A file-size limit stands in for a full disk: root's writes are not stopped
// by permissions, and the limit needs no mount.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        struct rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool ok() const { return ok_; }

private:
    struct rlimit previous_ {};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

// A write that would cross the file-size limit is not made: the frame is
// reported as a short write of nothing and the file stays as it was, in
// either mode. Each case runs in a child with SIGXFSZ at its default action,
// which kills a process that writes past the limit.
TEST_F(FileWriterTest, WriteBeyondTheFileSizeLimitIsNotMade) {
    constexpr rlim_t kLimit = 16384;
    struct Case {
        const char* name;
        size_t existing;  // bytes already in the file
        size_t length;
        int mode;
        size_t expectedSize;
    } cases[] = {
        {"many blocks", 0, 100000, WRITE_MODE_APPEND, 0},
        {"a tail beyond the limit", 0, 20000, WRITE_MODE_APPEND, 0},
        {"a small append to a full file", kLimit, 100, WRITE_MODE_APPEND, kLimit},
        {"an append that ends at the limit", kLimit - 100, 100, WRITE_MODE_APPEND, kLimit},
        {"an image beyond the limit", 10, 20000, WRITE_MODE_OVERWRITE, 0},
    };
    for (const Case& c : cases) {
        std::string path = dir_.File(c.name);
        WriteFile(path, std::string(c.existing, 'o'));
        const bool fits = c.existing * (c.mode == WRITE_MODE_APPEND) + c.length <= kLimit;
        pid_t child = ForkUnderFileSizeLimit(kLimit, [&] {
            TestPlatform::ClearLogs();
            Write(path, std::string(c.length, 'x'), c.mode);
            auto logs = TestPlatform::Logs();
            bool reported = logs.size() == 1 && logs[0].args.size() == 5 &&
                            logs[0].format.find("fwrite file") != std::string::npos &&
                            logs[0].args[3] == "0" && logs[0].args[4] == std::to_string(c.length);
            return fits ? (logs.empty() ? 0 : 4) : (reported ? 0 : 5);
        });
        ASSERT_GE(child, 0);
        int status = WaitForChild(child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kFileSizeLimitUnavailable) {
            GTEST_SKIP() << "RLIMIT_FSIZE cannot be lowered here";
        }
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << ": 4 logged a fitting write, 5 no report";
        EXPECT_EQ(ReadFile(path).size(), c.expectedSize) << c.name;
    }
}

// Another program appends between the size check and the write, so the
// write meets the limit after all: it comes back short and is cut back, and
// the SIGXFSZ it raised neither kills the process nor reaches the caller,
// whose mask, handler and own pending SIGXFSZ stay as they were. Each case
// runs in a child with the file-size limit lowered.
int xfszHandled = 0;
void CountXfsz(int) {
    ++xfszHandled;
}

TEST_F(FileWriterTest, WriteThatMeetsTheLimitAnywayRaisesNoSignal) {
    constexpr rlim_t kLimit = 4096;
    enum Caller { kDefaultAction, kOwnHandler, kBlockedAndPending };
    struct Case {
        const char* name;
        Caller caller;
    } cases[] = {
        {"SIGXFSZ at its default action", kDefaultAction},
        {"a handler of the caller's", kOwnHandler},
        {"SIGXFSZ blocked by the caller, one pending", kBlockedAndPending},
    };
    for (const Case& c : cases) {
        std::string path = dir_.File(c.name);
        WriteFile(path, "");
        pid_t child = ForkUnderFileSizeLimit(kLimit, [&] {
            std::signal(SIGXFSZ, c.caller == kOwnHandler ? CountXfsz : SIG_DFL);
            sigset_t xfsz;
            sigemptyset(&xfsz);
            sigaddset(&xfsz, SIGXFSZ);
            if (c.caller == kBlockedAndPending) {
                sigprocmask(SIG_BLOCK, &xfsz, nullptr);
                raise(SIGXFSZ);
            }
            sigset_t maskBefore;
            sigprocmask(SIG_BLOCK, nullptr, &maskBefore);
            appendPath = path;
            appendFirst.assign(2000, 'o');
            SetBeforeWriteHook(AppendFirst);
            TestPlatform::ClearLogs();
            Write(path, std::string(3000, 'x'), WRITE_MODE_APPEND);
            auto logs = TestPlatform::Logs();
            if (logs.size() != 1 || logs[0].format.find("fwrite file") == std::string::npos ||
                logs[0].args[4] != "3000" || logs[0].args[3] == "3000") {
                return 4;
            }
            sigset_t maskAfter;
            sigprocmask(SIG_BLOCK, nullptr, &maskAfter);
            sigset_t pending;
            sigpending(&pending);
            struct sigaction action;
            sigaction(SIGXFSZ, nullptr, &action);
            void (*expectedHandler)(int) = c.caller == kOwnHandler ? CountXfsz : SIG_DFL;
            if (sigismember(&maskAfter, SIGXFSZ) != sigismember(&maskBefore, SIGXFSZ)) {
                return 5;
            }
            if (sigismember(&pending, SIGXFSZ) != (c.caller == kBlockedAndPending ? 1 : 0)) {
                return 6;
            }
            if (action.sa_handler != expectedHandler || xfszHandled != 0) {
                return 7;
            }
            return 0;
        });
        ASSERT_GE(child, 0);
        int status = WaitForChild(child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kFileSizeLimitUnavailable) {
            GTEST_SKIP() << "RLIMIT_FSIZE cannot be lowered here";
        }
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << c.name << ": 4 no short-write report, 5 mask changed, 6 pending set changed, "
            << "7 handler replaced or called";
        EXPECT_EQ(ReadFile(path), std::string(2000, 'o')) << c.name;
    }
}

TEST_F(FileWriterTest, FailingCloseAfterCompleteWriteIsReported) {
    std::string path = dir_.File("closed");
    failCloseIn = dir_.path();
    Write(path, "data", WRITE_MODE_APPEND);
    failCloseIn.clear();
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    ExpectMessage(logs[0], LOG_ERROR, "SaveDataToFile", "fclose file: %{public}s failed", {path});
}

TEST_F(FileWriterTest, FailingCloseAfterShortWriteLogsOnlyTheWrite) {
    std::string path = dir_.File("short");
    {
        FileSizeLimit limit(4096);
        if (!limit.ok()) {
            GTEST_SKIP() << "RLIMIT_FSIZE cannot be lowered here";
        }
        failCloseIn = dir_.path();
        Write(path, std::string(10000, 'x'), WRITE_MODE_OVERWRITE);
        failCloseIn.clear();
    }
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].format.find("fwrite file"), std::string::npos);
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
