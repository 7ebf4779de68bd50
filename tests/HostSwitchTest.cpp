// The library on the host platform, as a codec process has them: the dump
// switch read from the shared parameter store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "DataDump.h"
#include "ParamStore.h"
#include "ProcessSupport.h"

namespace KalvorTest {
namespace {

using Vendor::Kalvor::DataDump;
using Vendor::Kalvor::HostPlatform::SetParameter;
using Vendor::Kalvor::HostPlatform::StorePath;
using Vendor::Kalvor::HostPlatform::StoreStatus;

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

// A finished per-image capture stays as it is when the store is refused for
// a moment: the switch reads the same text throughout, so nothing re-arms
// the module and no image is overwritten.
TEST(HostSwitchTest, PassingRefusalDoesNotRearmAFinishedCapture) {
    const std::string scratch = FreshScratchPath("host-switch-");
    const std::string param = scratch + "/param";
    const std::string dump = scratch + "/dump";
    std::filesystem::create_directories(dump);
    setenv("KALVOR_PARAM_DIR", param.c_str(), 1);
    setenv("KALVOR_DUMP_DIR", dump.c_str(), 1);
    setenv("KALVOR_LOG_LEVEL", "F", 1);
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
    std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace KalvorTest
