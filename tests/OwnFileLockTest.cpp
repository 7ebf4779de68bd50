// Where nobody but the user can open a dump file, its appends lock a byte of
// the file itself, on the appender's own descriptor, and the append's close
// lets it go: no unlock of its own. Elsewhere the lock stays a byte of the
// user's lock file. Such a lock must neither outlive the append in a forked
// child nor need a lock directory to exclude other processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "BusyFiles.h"
#include "DumpFileWriter.h"
#include "TestSupport.h"
#include "WriteHooks.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

bool Append(const std::string& path, const std::string& data) {
    return SaveDataToFile(path.c_str(), data.data(), static_cast<uint32_t>(data.size()),
                          WRITE_MODE_APPEND);
}

// Makes the file at `path` with exactly `mode`, whatever the umask.
void MakeFile(const std::string& path, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(fchmod(fd, mode), 0) << path;
    close(fd);
}

class OwnFileLockTest : public ::testing::Test {
protected:
    void SetUp() override { TestPlatform::Reset(); }
    void TearDown() override { SetBeforeWriteHook(nullptr); }
    TempDir dir_;
};

TEST_F(OwnFileLockTest, FileNobodyElseCanOpenIsLockedOnItsOwnByte) {
    const struct {
        mode_t mode;
        bool ownByte;
    } cases[] = {
        {0600, true},
        {0700, true},
        // The group, or under an ACL any named entry, may read or write it.
        {0640, false},
        {0620, false},
        {0604, false},
        {0602, false},
        {0644, false},
        {0666, false},
    };
    const std::string frame(kLockedAppendBytes, 'f');
    for (const auto& c : cases) {
        const std::string path = dir_.File("mode " + std::to_string(c.mode));
        MakeFile(path, c.mode);
        const unsigned own = LocksTaken(WriteLockForm::OWN_FILE);
        const unsigned shared = LocksTaken(WriteLockForm::LOCK_FILE);
        const unsigned unlocks = LockFileUnlocks();
        EXPECT_TRUE(Append(path, frame)) << std::oct << c.mode;
        EXPECT_EQ(LocksTaken(WriteLockForm::OWN_FILE) - own, c.ownByte ? 1u : 0u)
            << std::oct << c.mode;
        EXPECT_EQ(LocksTaken(WriteLockForm::LOCK_FILE) - shared, c.ownByte ? 0u : 1u)
            << std::oct << c.mode;
        // The own byte goes with the close: open, fstat, lock, limit, write,
        // close; the lock file's takes an unlock besides.
        EXPECT_EQ(LockFileUnlocks() - unlocks, c.ownByte ? 0u : 1u) << std::oct << c.mode;
        EXPECT_EQ(ReadFile(path), frame) << std::oct << c.mode;
    }
}

// Another process of ours that holds the lock of `path` as an appender does.
class Holder : public HeldByChild {
public:
    explicit Holder(const std::string& path)
        : HeldByChild([&] {
              auto* lock = new WriteLock;  // kept, with its descriptor, for the child's life
              const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
              return fd >= 0 && LockAsAppender(fd, *lock);
          }) {}
};

// Without a lock directory of the user's own there is no lock file, but a
// private file's own byte still keeps another process's append out: it is
// given up after the bounded wait rather than put in the middle of the
// holder's write, and goes in once the holder lets go.
TEST_F(OwnFileLockTest, PrivateFileIsLockedWithoutALockDirectory) {
    const std::string unusable = dir_.File("tmp");
    ASSERT_EQ(mkdir(unusable.c_str(), 0700), 0);
    const std::string planted = unusable + "/kalvordfx-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
    ScratchTmpDir tmp(unusable);
    const std::string path = dir_.File("private");
    MakeFile(path, 0600);
    Holder holder(path);
    ASSERT_TRUE(holder.held());
    const std::string frame(kLockedAppendBytes, 'f');
    EXPECT_FALSE(Append(path, frame));
    EXPECT_EQ(ReadFile(path), "");
    holder.Release();
    // Past the back-off period that the refusal started.
    std::this_thread::sleep_for(std::chrono::nanoseconds(kBusyBackOffNs + 100LL * 1000 * 1000));
    EXPECT_TRUE(Append(path, frame));
    EXPECT_EQ(ReadFile(path), frame);
}

int inAppend[2] = {-1, -1};
int forked[2] = {-1, -1};

// Holds an append under its lock until the test has forked.
bool WaitForTheFork(const char*) {
    char byte;
    return write(inAppend[1], "a", 1) == 1 && read(forked[0], &byte, 1) == 1;
}

// A child forked while a thread holds a private file's lock, which then
// sleeps without exec, shares the thread's open file description: were it
// kept, the lock would stay until the child ends. It is closed in the child
// as the child starts, so the parent's next append takes the lock (after a
// moment's wait, should it come before the child first runs).
TEST_F(OwnFileLockTest, ChildForkedDuringAnAppendDoesNotKeepItsLock) {
    const std::string path = dir_.File("private");
    MakeFile(path, 0600);
    ASSERT_EQ(pipe(inAppend), 0);
    ASSERT_EQ(pipe(forked), 0);
    const std::string frame(kLockedAppendBytes, 'f');
    SetBeforeWriteHook(WaitForTheFork);
    bool first = false;
    std::thread appender([&] { first = Append(path, frame); });
    char byte;
    ASSERT_EQ(read(inAppend[0], &byte, 1), 1);
    const pid_t child = fork();
    if (child == 0) {
        sleep(30);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(write(forked[1], "f", 1), 1);
    appender.join();
    SetBeforeWriteHook(nullptr);
    EXPECT_TRUE(first);

    const unsigned own = LocksTaken(WriteLockForm::OWN_FILE);
    EXPECT_TRUE(Append(path, frame)) << "the child kept the lock";
    EXPECT_EQ(LocksTaken(WriteLockForm::OWN_FILE) - own, 1u);
    EXPECT_EQ(ReadFile(path), frame + frame);
    kill(child, SIGKILL);
    (void)WaitForChild(child);
    for (int fd : {inAppend[0], inAppend[1], forked[0], forked[1]}) {
        close(fd);
    }
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
