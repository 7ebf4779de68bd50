// The base of the tests that run the tools: a scratch root of the running
// test's own (removed before and after it), the environment of a session
// whose dump and parameter directories lie below it, and the tools run in
// that session. The tools are the ones the test's registration names
// (kalvor_add_test's RUNS), each a macro of the command that starts it.
#ifndef KALVOR_TESTS_TOOL_TEST_H
#define KALVOR_TESTS_TOOL_TEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "ProcessSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {

class ToolTest : public ::testing::Test {
protected:
    // `prefix` names the scratch root ("clip-sim-" and the test's name);
    // `dumpDir` makes root/dump, the session's dump directory, at once.
    explicit ToolTest(std::string prefix, bool dumpDir = true)
        : prefix_(std::move(prefix)), dumpDir_(dumpDir) {}

    void SetUp() override {
        root_ = FreshScratchPath(prefix_);
        std::filesystem::create_directories(dumpDir_ ? root_ + "/dump" : root_);
    }
    void TearDown() override {
        if (!root_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }

    // Shell assignments for a quiet session below the root; ends in a space.
    virtual std::string Env() const { return QuietSessionEnvironment(root_); }
    std::string File(const std::string& name) const { return root_ + "/" + name; }
    std::string Dump(const std::string& name) const { return root_ + "/dump/" + name; }

#ifdef KALVOR_CODEC_SIM
    CommandResult Sim(const std::string& args) const {
        return RunCommand(Env() + KALVOR_CODEC_SIM + " " + args);
    }
#endif
#ifdef KALVOR_DUMP_TOOL
    CommandResult DumpTool(const std::string& args) const {
        return RunCommand(Env() + KALVOR_DUMP_TOOL + " " + args);
    }
#endif
#ifdef KALVOR_PARAM_TOOL
    CommandResult ParamTool(const std::string& args) const {
        return RunCommand(Env() + KALVOR_PARAM_TOOL + " " + args);
    }
#endif

    std::string root_;

private:
    std::string prefix_;
    bool dumpDir_;
};

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_TOOL_TEST_H
