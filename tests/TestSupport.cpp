/*
 * Gives the tests scratch directories, a temporary TMPDIR, write-lock helpers, directory listings
 * and checks of captured log records. The scoped types do their work in the constructor and undo
 * it in the destructor, so a test that returns early still cleans up. DumpTest builds on them:
 * SetUp resets the test platform, makes a TempDir, points the platform's dump directory at it and
 * then creates the instance. The two message checks share one helper for the fields common to
 * both.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "WriteLock.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {

TempDir::TempDir() {
    // Numbered, so that a test may hold several.
    static std::atomic<unsigned> made{0};
    // The counter belongs to the process, so two TempDirs alive at once get different prefixes,
    // "kalvor-test-0-" and then "kalvor-test-1-".
    path_ = FreshScratchPath("kalvor-test-" + std::to_string(made++) + "-");
    std::error_code error;
    // create_directories also returns false when the directory already exists, so a leftover of
    // the same name is reported as a failure too.
    if (!std::filesystem::create_directories(path_, error)) {
        ADD_FAILURE() << path_ << ": " << error.message();
    }
    // The user's alone, as mkdtemp(3) makes a directory.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScratchTmpDir::ScratchTmpDir(const std::string& path) {
    const char* previous = std::getenv("TMPDIR");
    hadPrevious_ = previous != nullptr;
    // Copied into a string, since setenv may invalidate what getenv returned; the flag keeps
    // "unset" apart from "set but empty".
    previous_ = hadPrevious_ ? previous : "";
    setenv("TMPDIR", path.c_str(), 1);
}

ScratchTmpDir::~ScratchTmpDir() {
    if (hadPrevious_) {
        setenv("TMPDIR", previous_.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

void PassThroughWriteLock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        ADD_FAILURE() << path << ": cannot be made";
    } else {
        // The block ends the lock's life before the descriptor is closed below.
        WriteLock lock;
        EXPECT_EQ(LockForWrite(st, lock, 1), WriteLockResult::LOCKED) << path;
    }
    if (fd >= 0) {
        close(fd);
    }
}

std::string DumpFileKindName(const ::testing::TestParamInfo<mode_t>& kind) {
    return kind.param == 077 ? "Private" : "OthersMayOpen";
}

bool LockAsAppender(int fd, WriteLock& lock, uint32_t length) {
    struct stat st;
    return fstat(fd, &st) == 0 && LockForWrite(st, lock, length, fd) == WriteLockResult::LOCKED;
}

bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link exists here.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // A directory that cannot be opened yields the end iterator, and so an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Type LOG_CORE, the library's domain and tag, the logging function's name
// and a source line.
void ExpectCommonFields(const TestPlatform::LogRecord& record, int level,
                        const std::string& function) {
    EXPECT_EQ(record.type, 3);
    EXPECT_EQ(record.level, level);
    EXPECT_EQ(record.domain, 0xD002B90u);
    EXPECT_EQ(record.tag, "KALVOR");
    ASSERT_GE(record.args.size(), 2u) << record.text;
    EXPECT_EQ(record.args[0], function);
    EXPECT_GT(std::stoi(record.args[1]), 0) << "a source line";
}

}  // namespace

void ExpectCheckMessage(const TestPlatform::LogRecord& record, const std::string& function,
                        const std::string& condition) {
    ExpectCommonFields(record, 6, function);
    EXPECT_EQ(record.format, kCheckFormat);
    ASSERT_EQ(record.args.size(), 5u) << record.text;
    EXPECT_EQ(record.args[2], "DataDump.cpp");
    EXPECT_EQ(record.args[3], record.args[1]) << "the line appears twice";
    EXPECT_EQ(record.args[4], condition);
}

void ExpectMessage(const TestPlatform::LogRecord& record, int level, const std::string& function,
                   const std::string& format, const std::vector<std::string>& args) {
    ExpectCommonFields(record, level, function);
    EXPECT_EQ(record.format, "VIDEO:[%{public}s]:[%{public}d] " + format);
    // An ASSERT in ExpectCommonFields ends just that function, so the size is checked again before
    // begin() + 2.
    ASSERT_GE(record.args.size(), 2u) << record.text;
    EXPECT_EQ(std::vector<std::string>(record.args.begin() + 2, record.args.end()), args)
        << record.text;
}

void DumpTest::SetUp() {
    TestPlatform::Reset();
    dir_ = std::make_unique<TempDir>();
    TestPlatform::SetDumpDir(dir_->path());
    dump_ = Vendor::Kalvor::DataDumpTestPeer::Create();
}

void DumpTest::TearDown() {
    // The instance goes first, while its dump directory still exists.
    dump_.reset();
    dir_.reset();
    TestPlatform::Reset();
}

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
