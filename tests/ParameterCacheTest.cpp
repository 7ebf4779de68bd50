// The per-process parameter cache behind CommonUtils::GetPropertyValue,
// against a store that kalvor-param and other processes change under it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "CommonUtils.h"
#include "ParamStore.h"
#include "ProcessSupport.h"
#include "ToolTest.h"

using Vendor::Kalvor::CommonUtils;
using Vendor::Kalvor::Host::kStoreFileSize;
using Vendor::Kalvor::Host::RestoreParameters;
using Vendor::Kalvor::Host::SetParameter;
using Vendor::Kalvor::Host::StorePath;
using Vendor::Kalvor::Host::StoreStatus;
using Vendor::Kalvor::Host::UnsetParameter;

namespace {

// Longer than the reader's pause between looks at the store file.
void AfterRecheck() {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// A parameter directory and a log file of the test's own, taken up by the
// reader at its next look.
class HostParameterTest : public Vendor::Kalvor::Testing::ToolTest {
protected:
    HostParameterTest() : ToolTest("common-utils-", false) {}
    void SetUp() override {
        ToolTest::SetUp();
        paramDir_ = root_ + "/param";
        logFile_ = root_ + "/log";
        setenv("KALVOR_PARAM_DIR", paramDir_.c_str(), 1);
        setenv("KALVOR_LOG_FILE", logFile_.c_str(), 1);
        AfterRecheck();
    }
    void Set(const std::string& value, const std::string& name = "vendor.video.mntn") {
        ASSERT_EQ(SetParameter(paramDir_, name, value), StoreStatus::kOk);
    }
    std::string LogText() const {
        std::ifstream in(logFile_);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string StoreFile() const { return StorePath(paramDir_); }

    std::string paramDir_;
    std::string logFile_;
};

std::string Read(const std::string& name = "vendor.video.mntn") {
    return CommonUtils::GetPropertyValue(name, "<unset>");
}

// The tool runs with this process's environment, so on the test's store.
int Tool(const std::string& args) {
    int status =
        std::system((std::string(KALVOR_PARAM_TOOL) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HostParameterTest, ReaderFollowsTheStoreThroughItsLife) {
    EXPECT_EQ(Read(), "<unset>") << "a missing store reads as unset";

    Set("setsave,1,2,3");
    AfterRecheck();
    EXPECT_EQ(Read(), "setsave,1,2,3") << "a store made after the first read is found";

    Set("setsave,4,5,6");
    EXPECT_EQ(Read(), "setsave,4,5,6") << "a set is seen by the very next read";
    ASSERT_EQ(Tool("set vendor.video.mntn from-another-process"), 0);
    EXPECT_EQ(Read(), "from-another-process");
    EXPECT_EQ(Read("never.set"), "<unset>");

    // Removed and made anew: the new store counts.
    std::filesystem::remove(StoreFile());
    AfterRecheck();
    EXPECT_EQ(Read(), "<unset>");
    Set("new store");
    AfterRecheck();
    EXPECT_EQ(Read(), "new store");

    // Opened up to others: refused, with one log line however often it is
    // read. The values read last stay, whatever is written into the file
    // meanwhile: reading "unset" and then the value again would look like
    // two changes of the dump switch.
    chmod(StoreFile().c_str(), 0622);
    AfterRecheck();
    EXPECT_EQ(Read(), "new store");
    ASSERT_EQ(Tool("get"), 1) << "the tool refuses it";
    {
        // A write by someone the mode lets in: another store's bytes over it.
        const std::string forged = paramDir_ + "-forged";
        ASSERT_EQ(SetParameter(forged, "vendor.video.mntn", "forged"), StoreStatus::kOk);
        std::ifstream in(StorePath(forged), std::ios::binary);
        std::fstream out(StoreFile(), std::ios::binary | std::ios::in | std::ios::out);
        out << in.rdbuf();
        std::filesystem::remove_all(forged);
    }
    AfterRecheck();
    EXPECT_EQ(Read(), "new store");
    std::string log = LogText();
    EXPECT_NE(log.find(" E C02b00/KALVOR_PARAM: parameter store refused, parameters keep their "
                       "last values: " +
                       StoreFile() + ": writable by group or others\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("refused"), log.rfind("refused")) << "logged once";

    // The setter replaces a store it cannot use, so the switch can always be set.
    Set("repaired");
    AfterRecheck();
    EXPECT_EQ(Read(), "repaired");
}

// What a passing refusal must not do: read as "unset" and then as the old
// value again. A store made writable by others for a moment, a store that
// cannot be opened for want of descriptors, and a store shrunk in place and
// restored with cp all keep the value that was read before.
TEST_F(HostParameterTest, PassingRefusalsKeepTheLastValue) {
    Set("setsave,1,2,0");
    Set("kept too", "other.name");
    AfterRecheck();
    ASSERT_EQ(Read(), "setsave,1,2,0");
    const std::string backup = paramDir_ + "-backup";
    std::filesystem::copy_file(StoreFile(), backup,
                               std::filesystem::copy_options::overwrite_existing);

    chmod(StoreFile().c_str(), 0660);
    AfterRecheck();
    EXPECT_EQ(Read(), "setsave,1,2,0") << "made writable by others";
    chmod(StoreFile().c_str(), 0600);
    AfterRecheck();
    EXPECT_EQ(Read(), "setsave,1,2,0") << "and private again";

    // Replaced while no descriptor can be opened: the old value until the
    // new store can be taken up.
    const std::string other = paramDir_ + "-other";
    std::filesystem::remove_all(other);
    ASSERT_EQ(SetParameter(other, "vendor.video.mntn", "replaced"), StoreStatus::kOk);
    ASSERT_EQ(std::rename(StorePath(other).c_str(), StoreFile().c_str()), 0);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit tight = Vendor::Kalvor::Testing::NoDescriptorLeft(saved);
    AfterRecheck();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::string during = Read();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(during, "setsave,1,2,0") << "no descriptor to open the new store";
    AfterRecheck();
    EXPECT_EQ(Read(), "replaced");
    EXPECT_EQ(Read("other.name"), "<unset>") << "the new store's own parameters only";

    // Shrunk in place, then restored from the backup with cp, which
    // truncates and rewrites the same file: the reader does not touch the
    // short mapping, and keeps the last values meanwhile.
    std::filesystem::resize_file(StoreFile(), 100);
    AfterRecheck();
    EXPECT_EQ(Read(), "replaced") << "shrunk in place";
    ASSERT_EQ(std::system(("cp '" + backup + "' '" + StoreFile() + "'").c_str()), 0);
    AfterRecheck();
    EXPECT_EQ(Read(), "setsave,1,2,0") << "restored in place";
    EXPECT_EQ(Read("other.name"), "kept too");
    std::filesystem::remove(backup);
    std::filesystem::remove_all(other);
}

// An unset is seen by the very next read, and the process's own copy of
// the store, which answers while the store is refused, forgets the name
// too: a refusal must not bring an unset switch back. A name set again in
// the freed slot is read as itself.
TEST_F(HostParameterTest, UnsetIsSeenAtOnceAndByTheKeptCopy) {
    Set("setsave,1,2,0");
    Set("kept", "other.name");
    AfterRecheck();
    ASSERT_EQ(Read(), "setsave,1,2,0");
    ASSERT_EQ(UnsetParameter(paramDir_, "vendor.video.mntn"), StoreStatus::kOk);
    EXPECT_EQ(Read(), "<unset>");
    Set("took the slot", "new.name");
    EXPECT_EQ(Read("new.name"), "took the slot");
    EXPECT_EQ(Read(), "<unset>");
    chmod(StoreFile().c_str(), 0660);
    AfterRecheck();
    EXPECT_EQ(Read(), "<unset>") << "refused: the copy answers, without the unset name";
    EXPECT_EQ(Read("other.name"), "kept");
    EXPECT_EQ(Read("new.name"), "took the slot");
    chmod(StoreFile().c_str(), 0600);
    AfterRecheck();
    EXPECT_EQ(Read(), "<unset>");
}

// A restore renames a new store into place: taken up at the next look, with
// no read of a half-made or shrunk store in between.
TEST_F(HostParameterTest, RestoredStoreIsTakenUp) {
    Set("before");
    Set("gone after the restore", "other.name");
    AfterRecheck();
    ASSERT_EQ(Read(), "before");
    ASSERT_EQ(RestoreParameters(paramDir_, {{"vendor.video.mntn", "restored"}}), StoreStatus::kOk);
    AfterRecheck();
    EXPECT_EQ(Read(), "restored");
    EXPECT_EQ(Read("other.name"), "<unset>");
    chmod(StoreFile().c_str(), 0660);
    AfterRecheck();
    EXPECT_EQ(Read(), "restored") << "the copy holds the restored store";
    EXPECT_EQ(Read("other.name"), "<unset>");
}

// Grown in place: readers stop using it at their next look, and the setter
// replaces it with a store of the right size that keeps its parameters.
TEST_F(HostParameterTest, StoreGrownInPlaceIsRepairedBySetting) {
    Set("setsave,1,2,0");
    Set("carried over", "other.name");
    AfterRecheck();
    ASSERT_EQ(Read(), "setsave,1,2,0");
    std::ofstream(StoreFile(), std::ios::app) << "extra";
    AfterRecheck();
    EXPECT_EQ(Read(), "setsave,1,2,0");
    EXPECT_EQ(Tool("get"), 1) << "refused by the tool";
    EXPECT_EQ(Tool("set vendor.video.mntn off"), 0) << "but it can still turn dumping off";
    AfterRecheck();
    EXPECT_EQ(Read(), "off");
    EXPECT_EQ(Read("other.name"), "carried over");
    EXPECT_EQ(std::filesystem::file_size(StoreFile()), kStoreFileSize);
}

// A FIFO at the store's path neither blocks a reader nor the tool.
TEST_F(HostParameterTest, FifoAtTheStorePathBlocksNothing) {
    Set("setsave,1,2,0");
    AfterRecheck();
    ASSERT_EQ(Read(), "setsave,1,2,0");
    std::filesystem::remove(StoreFile());
    ASSERT_EQ(mkfifo(StoreFile().c_str(), 0600), 0);
    alarm(30);  // a blocking open would hang here: fail loudly instead
    AfterRecheck();
    EXPECT_EQ(Read(), "setsave,1,2,0") << "not a store: the last value stays";
    EXPECT_EQ(Tool("get vendor.video.mntn"), 1);
    EXPECT_EQ(Tool("wait vendor.video.mntn x 0.2"), 1);
    EXPECT_EQ(Tool("set vendor.video.mntn after-the-fifo"), 0) << "the setter replaces it";
    alarm(0);
    AfterRecheck();
    EXPECT_EQ(Read(), "after-the-fifo");
}

// Mappings of store files, removed ones ("(deleted)") included.
int StoreMappingCount() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line)) {
        count += line.find("/parameters.store") != std::string::npos ? 1 : 0;
    }
    return count;
}

// Each store taken up is mapped over the last one: replacing the store again
// and again leaves one mapping of a store, and no removed store's file held.
TEST_F(HostParameterTest, ReplacedStoresLeaveNoMappingBehind) {
    Set("0");
    AfterRecheck();
    ASSERT_EQ(Read(), "0");
    const std::string other = paramDir_ + "-other";
    EXPECT_EQ(StoreMappingCount(), 1);
    for (int i = 1; i <= 20; ++i) {
        std::filesystem::remove_all(other);
        ASSERT_EQ(SetParameter(other, "vendor.video.mntn", std::to_string(i)), StoreStatus::kOk);
        ASSERT_EQ(std::rename(StorePath(other).c_str(), StoreFile().c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_EQ(Read(), std::to_string(i));
    }
    EXPECT_EQ(StoreMappingCount(), 1) << "only the store in use is mapped";
    std::filesystem::remove_all(other);
}

// Replaced by renaming another store over it, while this process and
// another one read: both take up the new store.
TEST_F(HostParameterTest, StoreReplacedWhileProcessesRead) {
    Set("before");
    AfterRecheck();
    ASSERT_EQ(Read(), "before");
    const std::string other = paramDir_ + "-other";
    std::filesystem::remove_all(other);
    ASSERT_EQ(SetParameter(other, "vendor.video.mntn", "after"), StoreStatus::kOk);
    FILE* waiter =
        popen((std::string(KALVOR_PARAM_TOOL) + " wait vendor.video.mntn after 10").c_str(), "r");
    ASSERT_NE(waiter, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the waiter is reading
    ASSERT_EQ(std::rename(StorePath(other).c_str(), StoreFile().c_str()), 0);
    AfterRecheck();
    EXPECT_EQ(Read(), "after");
    // Read to the end before closing: a slow waiter that prints after the
    // pipe was closed would die of SIGPIPE and look as if it never saw it.
    std::string said;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), waiter)) > 0;) {
        said.append(buffer, n);
    }
    int status = pclose(waiter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the waiting process saw it too (status " << status << ")";
    EXPECT_EQ(said, "vendor.video.mntn = after\n");
    Set("set into the new store");
    EXPECT_EQ(Read(), "set into the new store");
    std::filesystem::remove_all(other);
}

// A letter repeated as often as its place in the alphabet says: a mix of
// two values shows.
bool IsPattern(const std::string& value) {
    return !value.empty() && value[0] >= 'a' && value[0] <= 'z' &&
           value == std::string(static_cast<size_t>(value[0] - 'a') * 3 + 1, value[0]);
}

TEST_F(HostParameterTest, SettingProcessesAndReadingThreadsAtOnce) {
    Set("a", "shared");
    // std::system runs /bin/sh; its "wait" returns 0 whatever the children did,
    // so the values below tell whether every set arrived.
    AfterRecheck();
    // Taken up before the threads start: the first look after the test's
    // own directory was named is this thread's.
    ASSERT_EQ(Read("shared"), "a");
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::string value = Read("shared");
                ASSERT_TRUE(IsPattern(value)) << value;
                reads.fetch_add(1);
            }
        });
    }
    // Three setter processes, each setting the shared name and one of its own.
    std::string script;
    for (int p = 0; p < 3; ++p) {
        script += "(";
        for (int i = 0; i < 26; ++i) {
            std::string pattern(static_cast<size_t>(i) * 3 + 1, static_cast<char>('a' + i));
            script += std::string(KALVOR_PARAM_TOOL) + " set shared " + pattern + " && " +
                      KALVOR_PARAM_TOOL + " set own" + std::to_string(p) + " " + std::to_string(i) +
                      " && ";
        }
        script += "true) >/dev/null & ";
    }
    script += "wait";
    int status = std::system(script.c_str());
    stop = true;
    for (auto& thread : readers) {
        thread.join();
    }
    EXPECT_EQ(status, 0);
    EXPECT_GT(reads.load(), 0);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(Read("own" + std::to_string(p)), "25");
    }
    EXPECT_EQ(Tool("get"), 0) << "the store is whole";
}

}  // namespace
