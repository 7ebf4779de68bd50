#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CommonUtils.h"
#include "ParamStore.h"

using Vendor::Kalvor::CommonUtils;

namespace {

class HostCommonTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = ::testing::TempDir() + "common-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        unsetenv("KALVOR_DUMP_DIR");
        unsetenv("KALVOR_PARAM_DIR");
        unsetenv("XDG_STATE_HOME");
        const char* home = getenv("HOME");
        savedHome_ = home != nullptr ? home : "";
        setenv("HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        setenv("HOME", savedHome_.c_str(), 1);
        unsetenv("KALVOR_DUMP_DIR");
        unsetenv("KALVOR_PARAM_DIR");
        std::filesystem::remove_all(root_);
    }
    void SetParam(const std::string& name, const std::string& value) {
        std::string tmp = root_ + "/param/." + name + ".tmp";
        std::ofstream(tmp, std::ios::binary | std::ios::trunc) << value;
        std::rename(tmp.c_str(), (root_ + "/param/" + name).c_str());
    }
    std::string root_;
    std::string savedHome_;
};

TEST_F(HostCommonTest, DumpDirectoryFromTheEnvironmentWithoutTrailingSlashes) {
    struct Case {
        const char* value;
        const char* path;
    } cases[] = {{"/data/dump", "/data/dump"},
                 {"/data/dump/", "/data/dump"},
                 {"/data/dump///", "/data/dump"},
                 {"/", ""},
                 {"relative/dir", "relative/dir"}};
    for (const Case& c : cases) {
        setenv("KALVOR_DUMP_DIR", c.value, 1);
        EXPECT_EQ(CommonUtils::DumpDataPath(), c.path) << c.value;
    }
    EXPECT_FALSE(std::filesystem::exists("/data/dump")) << "a named directory is not created";
}

TEST_F(HostCommonTest, DefaultDumpDirectoryIsPrivateToTheUser) {
    std::string expected = root_ + "/.local/state/kalvor/dump";
    EXPECT_EQ(CommonUtils::DumpDataPath(), expected);
    struct stat st;
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    setenv("XDG_STATE_HOME", (root_ + "/state/").c_str(), 1);
    EXPECT_EQ(CommonUtils::DumpDataPath(), root_ + "/state/kalvor/dump");
    unsetenv("XDG_STATE_HOME");
}

TEST_F(HostCommonTest, ParametersReadFromTheStore) {
    setenv("KALVOR_PARAM_DIR", (root_ + "/param").c_str(), 1);
    EXPECT_EQ(CommonUtils::GetPropertyValue("vendor.video.mntn", "unset"), "unset")
        << "a missing store reads as unset";
    std::filesystem::create_directories(root_ + "/param");
    EXPECT_EQ(CommonUtils::GetPropertyValue("vendor.video.mntn", "unset"), "unset");
    SetParam("vendor.video.mntn", "setsave,1,2,3");
    EXPECT_EQ(CommonUtils::GetPropertyValue("vendor.video.mntn", ""), "setsave,1,2,3");
    SetParam("vendor.video.mntn", "");
    EXPECT_EQ(CommonUtils::GetPropertyValue("vendor.video.mntn", "unset"), "") << "set to empty";
    SetParam("vendor.video.mntn", std::string(96, 'v'));
    EXPECT_EQ(CommonUtils::GetPropertyValue("vendor.video.mntn", ""), std::string(96, 'v'));
    SetParam("vendor.video.mntn", std::string(97, 'v'));
    EXPECT_EQ(CommonUtils::GetPropertyValue("vendor.video.mntn", "unset"), "unset")
        << "a value over the limit is not the parameter's";
}

TEST_F(HostCommonTest, NamesOutsideTheAllowedSetAreUnset) {
    setenv("KALVOR_PARAM_DIR", (root_ + "/param").c_str(), 1);
    std::filesystem::create_directories(root_ + "/param");
    std::ofstream(root_ + "/outside") << "leaked";
    for (const char* name : {"../outside", "", ".hidden", "a/b", "name with space"}) {
        EXPECT_EQ(CommonUtils::GetPropertyValue(name, "unset"), "unset") << name;
    }
    EXPECT_TRUE(Vendor::Kalvor::HostPlatform::IsValidParameterName(std::string(96, 'n')));
    EXPECT_FALSE(Vendor::Kalvor::HostPlatform::IsValidParameterName(std::string(97, 'n')));
}

TEST_F(HostCommonTest, ValuesAreNeverReadTorn) {
    setenv("KALVOR_PARAM_DIR", (root_ + "/param").c_str(), 1);
    std::filesystem::create_directories(root_ + "/param");
    const std::string a(90, 'a');
    const std::string b(60, 'b');
    SetParam("p", a);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (int i = 0; !stop.load(); ++i) {
            SetParam("p", i % 2 == 0 ? b : a);
        }
    });
    for (int i = 0; i < 5000; ++i) {
        std::string value = CommonUtils::GetPropertyValue("p", "unset");
        ASSERT_TRUE(value == a || value == b) << value;
    }
    stop = true;
    setter.join();
}

}  // namespace
