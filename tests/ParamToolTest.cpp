// kalvor-param as a user runs it: exit statuses, output and messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ParamStore.h"
#include "ProcessSupport.h"

namespace KalvorTest {
namespace {

class ParamToolTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = FreshScratchPath("tool-"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    CommandResult Run(const std::string& args) {
        return RunCommand("KALVOR_PARAM_DIR='" + dir_ + "' " + KALVOR_PARAM_TOOL + " " + args);
    }
    std::string dir_;
};

TEST_F(ParamToolTest, CommandsAndTheirResults) {
    struct Case {
        std::string args;
        int status;
        std::string output;  // expected whole output
    } cases[] = {
        {"get vendor.video.mntn", 1, "kalvor-param: vendor.video.mntn: not set\n"},
        {"get", 0, ""},
        {"set vendor.video.mntn setsave,0,1,30,1", 0, "vendor.video.mntn = setsave,0,1,30,1\n"},
        {"get vendor.video.mntn", 0, "setsave,0,1,30,1\n"},
        {"set debug.level ''", 0, "debug.level = \n"},
        {"get debug.level", 0, "\n"},
        {"ls vendor.", 0, "vendor.video.mntn = setsave,0,1,30,1\n"},
        {"ls", 0, "vendor.video.mntn = setsave,0,1,30,1\ndebug.level = \n"},
        {"get", 0, "vendor.video.mntn = setsave,0,1,30,1\ndebug.level = \n"},
        {"wait vendor.video.mntn", 0, "vendor.video.mntn = setsave,0,1,30,1\n"},
        {"wait vendor.video.mntn setsave,0,1,30,1 5", 0, "vendor.video.mntn = setsave,0,1,30,1\n"},
        {"wait vendor.video.mntn off 0.2", 1,
         "kalvor-param: timed out after 0.2 s waiting for vendor.video.mntn\n"},
        // "--" ends the options; what follows is a value even if it looks like one.
        {"set debug.level -- --help", 0, "debug.level = --help\n"},
        {"get -- debug.level", 0, "--help\n"},
        // Control bytes in values are shown escaped, never sent to the terminal.
        {"set debug.level \"$(printf 'a\\nb\\033[2Jc\\t')\"", 0,
         "debug.level = a\\nb\\x1b[2Jc\\t\n"},
        {"get debug.level", 0, "a\\nb\\x1b[2Jc\\t\n"},
        {"ls debug", 0, "debug.level = a\\nb\\x1b[2Jc\\t\n"},
    };
    for (const Case& c : cases) {
        CommandResult result = Run(c.args);
        EXPECT_EQ(result.status, c.status) << c.args;
        EXPECT_EQ(result.output, c.output) << c.args;
    }
}

TEST_F(ParamToolTest, BadUsageExitsWithTwoAndSaysWhatWasWrong) {
    struct Case {
        std::string args;
        std::string message;  // expected first line
    } cases[] = {
        {"", "usage: kalvor-param COMMAND [ARGS]"},
        {"frob", "kalvor-param: unknown command 'frob' (try 'kalvor-param --help')"},
        {"set onlyname", "kalvor-param: usage: kalvor-param set NAME VALUE"},
        {"get a b", "kalvor-param: usage: kalvor-param get [NAME]"},
        {"set bad/name x",
         "kalvor-param: 'bad/name': invalid name: 1 to 96 characters of A-Z a-z 0-9 . _ -"},
        {"set name " + std::string(97, 'v'),
         "kalvor-param: name: value longer than 96 bytes (97 bytes)"},
        {"set " + std::string(97, 'n') + " v", "kalvor-param: '" + std::string(97, 'n') +
                                                   "': invalid name: 1 to 96 characters of A-Z "
                                                   "a-z 0-9 . _ -"},
        {"wait name value soon",
         "kalvor-param: 'soon': the timeout is a number of seconds above 0"},
        {"wait name value 0", "kalvor-param: '0': the timeout is a number of seconds above 0"},
    };
    for (const Case& c : cases) {
        CommandResult result = Run(c.args);
        EXPECT_EQ(result.status, 2) << c.args;
        EXPECT_EQ(result.output.substr(0, result.output.find('\n')), c.message) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_)) << "refused sets create nothing";
}

TEST_F(ParamToolTest, HelpOnEachCommand) {
    for (const char* args : {"--help", "-h", "get --help", "set --help", "ls -h", "wait --help"}) {
        CommandResult result = Run(args);
        EXPECT_EQ(result.status, 0) << args;
        EXPECT_EQ(result.output.rfind("usage: kalvor-param", 0), 0u)
            << args << ": " << result.output;
    }
}

TEST_F(ParamToolTest, WaitReturnsWhenAnotherProcessSetsTheValue) {
    std::string later = "(sleep 0.3; KALVOR_PARAM_DIR='" + dir_ + "' " + KALVOR_PARAM_TOOL +
                        " set vendor.video.mntn armed >/dev/null) &";
    ASSERT_EQ(std::system(later.c_str()), 0);
    CommandResult result = Run("wait vendor.video.mntn armed 10");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "vendor.video.mntn = armed\n");
}

TEST_F(ParamToolTest, UnusableStoresAreNamedWithWhatIsWrong) {
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    const std::string store = Vendor::Kalvor::HostPlatform::StorePath(dir_);
    std::ofstream(store) << "not a store";
    for (const char* args : {"get", "get vendor.video.mntn", "ls"}) {
        CommandResult result = Run(args);
        EXPECT_EQ(result.status, 1) << args;
        EXPECT_EQ(result.output, "kalvor-param: " + store + ": not a parameter store\n") << args;
    }
    // A store that cannot be used is replaced by the setter.
    CommandResult set = Run("set vendor.video.mntn x");
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(Run("get vendor.video.mntn").output, "x\n");
    std::filesystem::permissions(dir_, std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    CommandResult result = Run("get");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "kalvor-param: " + dir_ + ": directory writable by group or others\n");
}

}  // namespace
}  // namespace KalvorTest
