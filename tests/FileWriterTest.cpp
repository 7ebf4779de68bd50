#include <dlfcn.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>

#include "DumpFileWriter.h"
#include "TestSupport.h"

using Vendor::Kalvor::DumpFileWriteMode;
using Vendor::Kalvor::SaveDataToFile;
using Vendor::Kalvor::WRITE_MODE_APPEND;
using Vendor::Kalvor::WRITE_MODE_OVERWRITE;

namespace {

// fclose interposed for this executable: with `failNextClose` set, the file
// is closed and EOF returned, as a close whose final flush failed would.
bool failNextClose = false;

}  // namespace

extern "C" int fclose(FILE* stream) {
    using Fclose = int (*)(FILE*);
    static Fclose realFclose = reinterpret_cast<Fclose>(dlsym(RTLD_NEXT, "fclose"));
    int ret = realFclose(stream);
    if (failNextClose) {
        failNextClose = false;
        errno = EIO;
        return EOF;
    }
    return ret;
}

namespace KalvorTest {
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

TEST_F(FileWriterTest, ShortWriteIsReportedAtTheWrite) {
    constexpr size_t kLimit = 16384;
    struct Case {
        const char* name;
        size_t existing;  // bytes already in the file
        size_t length;
    } cases[] = {
        {"many blocks", 0, 100000},
        {"a tail beyond the limit", 0, 20000},  // buffered, this would show only at fclose
        {"a small append to a full file", kLimit, 100},
    };
    for (const Case& c : cases) {
        std::string path = dir_.File(c.name);
        WriteFile(path, std::string(c.existing, 'o'));
        std::string data(c.length, 'x');
        TestPlatform::ClearLogs();
        {
            FileSizeLimit limit(kLimit);
            if (!limit.ok()) {
                GTEST_SKIP() << "RLIMIT_FSIZE cannot be lowered here";
            }
            Write(path, data, WRITE_MODE_APPEND);
        }
        auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), 1u) << c.name;
        const auto& record = logs[0];
        EXPECT_EQ(record.format,
                  "VIDEO:[%{public}s]:[%{public}d] fwrite file: %{public}s [write: %{public}d, "
                  "size; %{public}u]");
        ASSERT_EQ(record.args.size(), 5u);
        EXPECT_EQ(record.args[0], "SaveDataToFile");
        EXPECT_EQ(record.args[2], path);
        EXPECT_LT(std::stoul(record.args[3]), c.length) << c.name;
        EXPECT_EQ(record.args[4], std::to_string(c.length));
        // What was written stays; the file is whole up to the limit.
        EXPECT_EQ(ReadFile(path).size(), kLimit) << c.name;
    }
}

TEST_F(FileWriterTest, FailingCloseAfterCompleteWriteIsReported) {
    std::string path = dir_.File("closed");
    failNextClose = true;
    Write(path, "data", WRITE_MODE_APPEND);
    failNextClose = false;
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
        failNextClose = true;
        Write(path, std::string(10000, 'x'), WRITE_MODE_OVERWRITE);
        failNextClose = false;
    }
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].format.find("fwrite file"), std::string::npos);
}

}  // namespace
}  // namespace KalvorTest
