// The base of every test that runs the tools: a scratch root of the running
// test's own (removed before and after it), the environment of a session
// whose dump and parameter directories lie below it, the tools run in that
// session, and the one probe of ffmpeg. The tools are the ones the test's
// registration names (kalvor_add_test's RUNS), each a macro of the command
// that starts it.
#ifndef KALVOR_TESTS_TOOL_TEST_H
#define KALVOR_TESTS_TOOL_TEST_H

#include <gtest/gtest.h>
#include <sys/resource.h>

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

    // Whether ffmpeg (and ffprobe, when asked) runs here; probed once.
    static bool HaveFfmpeg(bool withFfprobe = false) {
        static const bool ffmpeg = RunCommand("ffmpeg -version").status == 0;
        static const bool ffprobe = RunCommand("ffprobe -version").status == 0;
        return ffmpeg && (!withFfprobe || ffprobe);
    }
    // Skips the running test, saying why, unless HaveFfmpeg(withFfprobe);
    // returns whether the test goes on. A skip in SetUp stops the test
    // before its body; a body returns at once when this is false.
    static bool RequireFfmpeg(bool withFfprobe = false) {
        if (HaveFfmpeg(withFfprobe)) {
            return true;
        }
        [withFfprobe] {
            GTEST_SKIP() << (withFfprobe ? "ffmpeg and ffprobe are" : "ffmpeg is")
                         << " needed to make or read the media of this test, and not installed "
                            "(./scripts/install-deps.sh installs them)";
        }();
        return false;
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
    // The largest resident size (KiB) of this test's children so far, after
    // a run of the dump tool that reads nothing: what the tool holds whatever
    // its input (its libraries, FFmpeg's among them, and a sanitizer's
    // runtime). What an input costs is measured above it.
    static long ToolFloorKiB() {
        (void)RunCommand(std::string(KALVOR_DUMP_TOOL) + " --version");
        struct rusage usage;
        return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : 0;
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
