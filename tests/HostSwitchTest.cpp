// The library on the host platform, as a codec process has them: the dump
// switch read from the shared parameter store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "CommonUtils.h"

#include "DataDump.h"
#include "ParamStore.h"
#include "ProcessSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

using Vendor::Kalvor::DataDump;
using Vendor::Kalvor::Host::Parameter;
using Vendor::Kalvor::Host::RestoreParameters;
using Vendor::Kalvor::Host::SetParameter;
using Vendor::Kalvor::Host::StorePath;
using Vendor::Kalvor::Host::StoreStatus;

// Longer than the reader's pause between looks at the store file.
void AfterRecheck() {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void Frame(const std::string& bytes) {
    Vendor::Kalvor::SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<Vendor::Kalvor::MntnDataModuleIdType>(1);
    parameter.size = bytes.size();
    parameter.width = 4;
    parameter.height = 2;
    DataDump::GetInstance().SaveFrameData(bytes.data(), "DECODER_OUTPUT", parameter);
}

// A parameter directory and a dump directory of the test's own, which the
// library takes up at its next look; removed afterwards.
struct Scratch {
    Scratch()
        : root(FreshScratchPath("host-switch-")), param(root + "/param"), dump(root + "/dump") {
        std::filesystem::create_directories(dump);
        setenv("KALVOR_PARAM_DIR", param.c_str(), 1);
        setenv("KALVOR_DUMP_DIR", dump.c_str(), 1);
        setenv("KALVOR_LOG_LEVEL", "F", 1);
    }
    ~Scratch() { std::filesystem::remove_all(root); }
    const std::string root;
    const std::string param;
    const std::string dump;
};

// A finished per-image capture stays as it is when the store is refused for
// a moment: the switch reads the same text throughout, so nothing re-arms
// the module and no image is overwritten.
TEST(HostSwitchTest, PassingRefusalDoesNotRearmAFinishedCapture) {
    const Scratch scratch;
    const std::string& param = scratch.param;
    const std::string& dump = scratch.dump;
    ASSERT_EQ(SetParameter(param, "vendor.video.mntn", "setsave,1,2,0"), StoreStatus::kOk);
    AfterRecheck();
    Frame("first");
    Frame("second");  // the capture is complete
    const std::string store = StorePath(param);
    chmod(store.c_str(), 0660);
    AfterRecheck();
    Frame("while refused");
    chmod(store.c_str(), 0600);
    AfterRecheck();
    Frame("after");
    Frame("after again");
    EXPECT_EQ(ReadFile(dump + "/mntn_usr_001_img_[4x2]_0001_DECODER_OUTPUT.yuv"), "first");
    EXPECT_EQ(ReadFile(dump + "/mntn_usr_001_img_[4x2]_0002_DECODER_OUTPUT.yuv"), "second");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dump)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

// Backups restored again and again while four codec threads dump: the store
// is replaced whole each time (a copy over it in place faults readers with
// SIGBUS), so no thread ever reads a store shorter than its mapping, and
// every restored switch is taken up.
TEST(HostSwitchTest, RestoreWhileFourThreadsDump) {
    const Scratch scratch;
    const std::string& param = scratch.param;
    const std::string& dump = scratch.dump;
    std::vector<Parameter> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back({"filler." + std::to_string(i), std::string(90, 'f')});
    }
    ASSERT_EQ(RestoreParameters(param, many), StoreStatus::kOk);
    AfterRecheck();
    std::atomic<bool> stop{false};
    std::atomic<long> frames{0};
    std::vector<std::thread> codecs;
    for (int t = 0; t < 4; ++t) {
        codecs.emplace_back([&] {
            while (!stop.load()) {
                Frame("12345678");
                frames.fetch_add(1);
            }
        });
    }
    for (int run = 0; run < 20; ++run) {
        // A big store and a small one in turn, the switch on and off.
        const std::string value =
            run % 2 == 0 ? "setsave,1,1000000,1" : "off " + std::to_string(run);
        std::vector<Parameter> backup = run % 2 == 0 ? many : std::vector<Parameter>{};
        backup.push_back({"vendor.video.mntn", value});
        ASSERT_EQ(RestoreParameters(param, backup), StoreStatus::kOk);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (Vendor::Kalvor::CommonUtils::GetPropertyValue("vendor.video.mntn", "") != value &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(Vendor::Kalvor::CommonUtils::GetPropertyValue("vendor.video.mntn", ""), value)
            << "restore " << run << " taken up";
    }
    stop = true;
    for (auto& codec : codecs) {
        codec.join();
    }
    EXPECT_GT(frames.load(), 0);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dump)) {
        EXPECT_EQ(std::filesystem::file_size(entry.path()) % 8, 0u) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0u) << "frames were dumped while the switch was on";
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
