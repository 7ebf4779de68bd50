// Small helpers shared by the library's tests.
#ifndef KALVOR_TESTS_TEST_SUPPORT_H
#define KALVOR_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataDumpTestPeer.h"
#include "ProcessSupport.h"
#include "TestPlatform.h"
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
