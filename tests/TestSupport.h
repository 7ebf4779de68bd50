// Small helpers shared by the library's tests.
#ifndef KALVOR_TESTS_TEST_SUPPORT_H
#define KALVOR_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DataDumpTestPeer.h"
#include "ProcessSupport.h"
#include "TestPlatform.h"
#include "WriteLock.h"
#include "hilog/log.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {

// A directory of its own for one test, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool Exists(const std::string& path);

// TMPDIR pointed at a scratch directory for one test, and back: the lock
// directory, and the board in its lock file, are then the test's own.
class ScratchTmpDir {
public:
    explicit ScratchTmpDir(const std::string& path);
    ~ScratchTmpDir();
    ScratchTmpDir(const ScratchTmpDir&) = delete;
    ScratchTmpDir& operator=(const ScratchTmpDir&) = delete;

private:
    bool hadPrevious_ = false;
    std::string previous_;
};

// The length of an append that takes the write lock between processes
// whatever the file-size limit: one byte more than a page. Shorter ones
// take it only under a finite limit.
constexpr size_t kLockedAppendBytes = 4097;

// Takes the write lock of the file at `path` (made if missing) and lets it
// go, as a writer of a frame to that file does; its note passes through
// the file's rows of the board.
void PassThroughWriteLock(const std::string& path);

// The two kinds of dump file a writer locks differently: files others may
// open (made under umask 022; their lock is a byte of the user's lock
// file) and private ones (umask 077, as the device's services make them;
// their lock is a byte of the file itself). A fixture of writers that
// derives from this runs each of its tests for both.
class DumpFileKinds : public ::testing::TestWithParam<mode_t> {
protected:
    void SetUp() override { previousUmask_ = umask(GetParam()); }
    void TearDown() override { (void)umask(previousUmask_); }

private:
    mode_t previousUmask_ = 022;
};
// A test's name for the kind: "Private" or "OthersMayOpen".
std::string DumpFileKindName(const ::testing::TestParamInfo<mode_t>& kind);
// Runs the tests of `fixture` (a DumpFileKinds) for both kinds.
#define KALVOR_FOR_BOTH_DUMP_FILE_KINDS(fixture)                                              \
    INSTANTIATE_TEST_SUITE_P(DumpFiles, fixture, ::testing::Values(mode_t{022}, mode_t{077}), \
                             DumpFileKindName)

// Takes the write lock of the open file `fd` as an appender of it does (on
// the file's own byte where nobody else can open it), found by fstat.
bool LockAsAppender(int fd, WriteLock& lock, uint32_t length = 0);

// Names in `dir`, sorted; "." and ".." left out.
std::vector<std::string> ListDir(const std::string& dir);

constexpr const char* kCheckFormat =
    "VIDEO:[%{public}s]:[%{public}d] %{public}s:%{public}d check(%{public}s) error";

// Expects `record` to be the library's check message from `function` with
// `condition`, with the common arguments right.
void ExpectCheckMessage(const TestPlatform::LogRecord& record, const std::string& function,
                        const std::string& condition);

// Expects `record` to be logged by `function` at `level` with `format` (the
// text after the common prefix) and `args` after function name and line.
void ExpectMessage(const TestPlatform::LogRecord& record, int level, const std::string& function,
                   const std::string& format, const std::vector<std::string>& args);

// The test platform reset, a dump directory of its own, a fresh instance.
class DumpTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void SetSwitch(const std::string& value) {
        TestPlatform::SetParameter("vendor.video.mntn", value);
    }
    std::string DumpFile(const std::string& name) const { return dir_->File(name); }

    std::unique_ptr<TempDir> dir_;
    Vendor::Kalvor::DataDumpTestPeer::Instance dump_;
};

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_TEST_SUPPORT_H
