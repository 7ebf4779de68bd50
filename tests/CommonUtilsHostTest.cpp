// The host's CommonUtils: the dump directory from the environment, and its
// default private to the user.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "CommonUtils.h"
#include "ProcessSupport.h"

using Vendor::Kalvor::CommonUtils;
using Vendor::Kalvor::Testing::FreshScratchPath;

namespace {

// Checks where CommonUtils::DumpDataPath points as the environment changes between calls:
// KALVOR_DUMP_DIR first, else a default under XDG_STATE_HOME or HOME. A directory named by the
// variable is returned without being created, while the default under HOME is created for its
// owner alone. The tests edit the process's own environment, and the default shows only while
// KALVOR_DUMP_DIR is unset.
TEST(HostDumpDirTest, FromTheEnvironmentWithoutTrailingSlashes) {
    struct Case {
        const char* value;
        const char* path;
    } cases[] = {{"/data/dump", "/data/dump"},
                 {"/data/dump/", "/data/dump"},
                 {"/data/dump///", "/data/dump"},
                 {"/", "/proc/no-dump-directory-set-KALVOR_DUMP_DIR-or-HOME"},
                 {"///", "/proc/no-dump-directory-set-KALVOR_DUMP_DIR-or-HOME"},
                 {"relative/dir", "relative/dir"}};
    for (const Case& c : cases) {
        setenv("KALVOR_DUMP_DIR", c.value, 1);
        EXPECT_EQ(CommonUtils::DumpDataPath(), c.path) << c.value;
    }
    unsetenv("KALVOR_DUMP_DIR");
    EXPECT_FALSE(std::filesystem::exists("/data/dump")) << "a named directory is not created";
}

TEST(HostDumpDirTest, DefaultIsPrivateToTheUser) {
    const std::string home = FreshScratchPath("common-utils-home-");
    const char* savedHome = getenv("HOME");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    std::string saved = savedHome != nullptr ? savedHome : "";
    setenv("HOME", home.c_str(), 1);
    // XDG_STATE_HOME wins over HOME, so it must be gone for the HOME path to show.
    unsetenv("XDG_STATE_HOME");
    std::string expected = home + "/.local/state/kalvor/dump";
    EXPECT_EQ(CommonUtils::DumpDataPath(), expected);
    struct stat st;
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    setenv("XDG_STATE_HOME", (home + "/state/").c_str(), 1);
    EXPECT_EQ(CommonUtils::DumpDataPath(), home + "/state/kalvor/dump");
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", saved.c_str(), 1);
    std::filesystem::remove_all(home);
}

}  // namespace
