// kalvor-dump y4m --follow: a whole-video dump read while it is written, by
// the simulator or by the test a step at a time (a frame partly written, a
// frame the writer cuts back, the file cut, removed, replaced or rewritten
// in place), ended by
// --idle or SIGINT. Waits are bounded generously; nothing is timed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Testing::CommandResult;
using Testing::ReadFile;
using Testing::RunCommand;
using Testing::WriteFile;

constexpr size_t kFrameBytes = 4 * 2 * 3 / 2;  // 4x2 NV12
const char kDumpName[] = "mntn_usr_video_001_[4x2]_8bit_DECODER_OUTPUT_chan_0.yuv";
constexpr int kBoundSeconds = 60;  // against a hang, never a measure

std::string Frame(int n) {
    return std::string(kFrameBytes, static_cast<char>('a' + n));
}

// What a whole .y4m of these frames holds.
std::string Y4m(const std::string& frames) {
    std::string out = "YUV4MPEG2 W4 H2 F30:1 Ip A1:1 C420mpeg2 XYSCSS=420MPEG2\n";
    for (size_t at = 0; at + kFrameBytes <= frames.size(); at += kFrameBytes) {
        // NV12 to planar: Y, then U and V taken apart.
        const std::string f = frames.substr(at, kFrameBytes);
        out += "FRAME\n" + f.substr(0, 8) + f[8] + f[10] + f[9] + f[11];
    }
    return out;
}

bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kBoundSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class DumpFollowTest : public Testing::ToolTest {
protected:
    DumpFollowTest() : ToolTest("dump-follow-") {}
    void SetUp() override {
        ToolTest::SetUp();
        dump_ = root_ + "/dump/" + kDumpName;
        out_ = root_ + "/out.y4m";
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) {
            close(terminal_);
        }
        ToolTest::TearDown();
    }
    // Starts the follow in the foreground's signal state (a shell's '&'
    // would have it ignore SIGINT), its report in `report_`, its standard
    // error where `errors` says (a shell redirection's target).
    void StartFollow(const std::string& idle, const std::string& errors = "&1") {
        const std::string command = std::string("exec ") + KALVOR_DUMP_TOOL + " y4m '" + dump_ +
                                    "' --follow --idle " + idle + " -o '" + out_ + "' >'" + root_ +
                                    "/report' 2>" + errors;
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            signal(SIGINT, SIG_DFL);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Starts the follow with its standard error on a terminal, where it
    // says that it waits for the file, and returns once it has said so. A
    // Ctrl-C sent before the tool is up (a slow start under an emulator)
    // would end it by the signal's default action, before its handler is
    // set, and tell nothing about the wait.
    void StartFollowSeenWaiting(const std::string& idle) {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal_, 0);
        ASSERT_EQ(grantpt(terminal_), 0);
        ASSERT_EQ(unlockpt(terminal_), 0);
        StartFollow(idle, "'" + std::string(ptsname(terminal_)) + "'");
        ASSERT_TRUE(WaitFor([&] {
            return Said().find("kalvor-dump: waiting for ") != std::string::npos;
        })) << Said();
    }
    // What the follow wrote on its terminal so far.
    const std::string& Said() {
        char buffer[512];
        for (;;) {
            struct pollfd ready = {terminal_, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) {
                break;
            }
            const ssize_t n = read(terminal_, buffer, sizeof(buffer));
            if (n <= 0) {
                break;  // EIO once the tool has closed its side
            }
            said_.append(buffer, static_cast<size_t>(n));
        }
        return said_;
    }
    // The follow's exit status, once it has ended by itself.
    int Finish() {
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        EXPECT_TRUE(ended) << "the follow did not end within " << kBoundSeconds << " s";
        if (!ended) {
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool OutHolds(size_t frames) {
        return WaitFor([&] {
            return std::filesystem::exists(out_) &&
                   std::filesystem::file_size(out_) >=
                       Y4m(std::string(frames * kFrameBytes, 'x')).size();
        });
    }
    void Append(const std::string& bytes) {
        FILE* file = std::fopen(dump_.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string Report() { return ReadFile(root_ + "/report"); }

    int terminal_ = -1;
    std::string said_;
    std::string dump_;
    std::string out_;
    pid_t pid_ = -1;
};

// The simulator dumps 40 frames at 20 a second; the follow starts at its
// first and ends by itself once it is done: every frame, as the finished
// file converts.
TEST_F(DumpFollowTest, FollowsTheSimulatorWhileItDumps) {
    const std::string env = "KALVOR_DUMP_DIR='" + root_ + "/dump' KALVOR_PARAM_DIR='" + root_ +
                            "/param' KALVOR_LOG_FILE='" + root_ + "/log' ";
    const std::string file =
        root_ + "/dump/mntn_usr_video_001_[64x48]_8bit_DECODER_OUTPUT_chan_0.yuv";
    CommandResult run = RunCommand(
        env + KALVOR_CODEC_SIM +
        " --size 64x48 --frames 40 --fps 20 --set setsave,1,40,1 --quiet & " +
        "sim=$!; i=0; while [ ! -e '" + file +
        "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); " +
        "done; kill -0 $sim 2>/dev/null && echo 'dumping when the follow began'; timeout " +
        std::to_string(kBoundSeconds) + " " + KALVOR_DUMP_TOOL + " y4m '" + file +
        "' --follow --idle 2 -o '" + out_ + "'; echo \"follow: $?\"; wait $sim");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("dumping when the follow began"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(out_ + ": 40 frames, 64x48 4:2:0 8-bit, followed until idle\n"
                                     "follow: 0"),
              std::string::npos)
        << run.output;
    CommandResult whole = RunCommand(std::string(KALVOR_DUMP_TOOL) + " y4m '" + file + "' -o '" +
                                     root_ + "/whole.y4m'");
    ASSERT_EQ(whole.status, 0) << whole.output;
    EXPECT_TRUE(ReadFile(out_) == ReadFile(root_ + "/whole.y4m")) << "every frame, whole";
    if (HaveFfmpeg(true)) {
        EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -show_entries "
                             "stream=nb_read_frames -of csv=p=0 '" +
                             out_ + "'")
                      .output,
                  "40\n");
    }
}

// A frame partly written is waited for; one the writer takes back (a full
// disk) is no fault; the part of a frame left at the end is named.
TEST_F(DumpFollowTest, PartFramesAreWaitedForNeverGivenOut) {
    WriteFile(dump_, Frame(0) + Frame(1).substr(0, 5));
    StartFollow("3");
    ASSERT_TRUE(OutHolds(1));
    std::filesystem::resize_file(dump_, kFrameBytes);  // the cut-back part
    Append(Frame(1).substr(0, 7));
    Append(Frame(1).substr(7) + Frame(2) + Frame(3).substr(0, 4));
    EXPECT_EQ(Finish(), 0) << Report();
    EXPECT_EQ(ReadFile(out_), Y4m(Frame(0) + Frame(1) + Frame(2)));
    EXPECT_NE(Report().find(out_ + ": 3 frames, 4x2 4:2:0 8-bit, followed until idle\n"),
              std::string::npos)
        << Report();
    EXPECT_NE(Report().find("kalvor-dump: warning: " + dump_ +
                            ": 4 bytes of a frame not yet whole left out"),
              std::string::npos)
        << Report();
}

TEST_F(DumpFollowTest, FileCutRemovedReplacedOrRewrittenStopsWithAFailure) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
        const char* message;
    } cases[] = {
        {"cut", [](const std::string& path) { std::filesystem::resize_file(path, kFrameBytes); },
         ": cut to 12 bytes, below the 2 frames read: stopped"},
        {"removed", [](const std::string& path) { std::filesystem::remove(path); },
         ": No such file or directory while followed, after 2 frames: stopped"},
        {"replaced",
         [](const std::string& path) {
             WriteFile(path + ".new", Frame(5) + Frame(6) + Frame(7));
             std::filesystem::rename(path + ".new", path);
         },
         ": replaced by another file while followed, after 2 frames: stopped"},
        // Other pictures over the frames read, in one write that leaves the
        // file larger, never shorter: only its bytes tell.
        {"rewritten in place, larger",
         [](const std::string& path) {
             const std::string frames = Frame(5) + Frame(6) + Frame(7);
             const int fd = open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, frames.data(), frames.size(), 0),
                       static_cast<ssize_t>(frames.size()));
             close(fd);
         },
         ": rewritten while followed, after 2 frames: stopped"},
        // The first frame changed, the last one read kept: the frames read
        // are read again in turn while the follow waits.
        {"rewritten in place, the last frame read kept",
         [](const std::string& path) {
             const std::string frame = Frame(5);
             const int fd = open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, frame.data(), frame.size(), 0),
                       static_cast<ssize_t>(frame.size()));
             close(fd);
         },
         ": rewritten while followed, after 2 frames: stopped"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(out_);
        WriteFile(dump_, Frame(0) + Frame(1));
        StartFollow("30");
        ASSERT_TRUE(OutHolds(2)) << c.what;
        c.change(dump_);
        EXPECT_EQ(Finish(), 1) << c.what << "\n" << Report();
        EXPECT_NE(Report().find("kalvor-dump: " + dump_ + c.message), std::string::npos)
            << c.what << "\n"
            << Report();
        EXPECT_EQ(ReadFile(out_), Y4m(Frame(0) + Frame(1))) << c.what << ": what was read, whole";
    }
}

// Started before the switch is flipped: the dump is waited for, as tail -F
// waits, and followed once it appears; Ctrl-C ends the wait.
TEST_F(DumpFollowTest, StartedBeforeTheFileExistsItWaitsForIt) {
    StartFollow("30");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    WriteFile(dump_ + ".new", Frame(0));
    std::filesystem::rename(dump_ + ".new", dump_);  // appears whole, with one frame
    ASSERT_TRUE(OutHolds(1)) << Report();
    Append(Frame(1));
    ASSERT_TRUE(OutHolds(2)) << Report();
    ASSERT_EQ(kill(pid_, SIGINT), 0);
    EXPECT_EQ(Finish(), 0) << Report();
    EXPECT_EQ(ReadFile(out_), Y4m(Frame(0) + Frame(1)));

    std::filesystem::remove(dump_);
    StartFollowSeenWaiting("600");
    ASSERT_EQ(kill(pid_, SIGINT), 0);
    EXPECT_EQ(Finish(), 1) << Said();
    EXPECT_NE(Said().find(dump_ + ": not there yet when interrupted"), std::string::npos) << Said();
}

// Ctrl-C ends the stream after a whole frame, as a success.
TEST_F(DumpFollowTest, InterruptEndsTheStreamCleanly) {
    WriteFile(dump_, Frame(0) + Frame(1));
    StartFollow("600");
    ASSERT_TRUE(OutHolds(2));
    ASSERT_EQ(kill(pid_, SIGINT), 0);
    EXPECT_EQ(Finish(), 0) << Report();
    EXPECT_EQ(ReadFile(out_), Y4m(Frame(0) + Frame(1)));
    EXPECT_NE(Report().find(": 2 frames, 4x2 4:2:0 8-bit, followed until interrupted\n"),
              std::string::npos)
        << Report();
}

TEST_F(DumpFollowTest, CommandLineOfTheFollow) {
    WriteFile(dump_, Frame(0));
    WriteFile(root_ + "/video_roi_data.txt", "1,2\n");
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"'" + dump_ + "' --idle 1", 2, "--idle goes with --follow"},
        {"'" + dump_ + "' '" + dump_ + "' --follow", 2, "--follow takes one whole-video dump"},
        {"'" + dump_ + "' --follow --idle 1x", 2, "bad value for --idle: '1x'"},
        {"'" + dump_ + "' --follow --idle -1", 2, "bad value for --idle: '-1'"},
        {"'" + root_ + "/video_roi_data.txt' --follow", 2,
         "video_roi_data.txt: not a whole-video dump"},
        {"'" + root_ + "/dump' --follow --size 4x2", 2,
         "/dump: a directory; --follow reads one whole-video dump"},
        {"'" + root_ + "/missing.yuv' --follow --size 4x2 --idle 0.2", 1,
         "missing.yuv: did not appear within 0.2 s"},
        {"'" + root_ + "/no-such-dir/x.yuv' --follow --size 4x2 --idle 0.2", 1,
         "x.yuv: did not appear within 0.2 s"},
        {"'" + root_ + "/empty.yuv' --follow --size 4x2 --idle 0.2", 1,
         "empty.yuv: no whole frame came within 0.2 s"},
    };
    WriteFile(root_ + "/empty.yuv", "");
    for (const auto& c : cases) {
        CommandResult result = RunCommand("cd '" + root_ + "' && " + KALVOR_DUMP_TOOL + " y4m " +
                                          c.args + " -o '" + out_ + "'");
        EXPECT_EQ(result.status, c.status) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.args << "\n"
                                                                    << result.output;
    }  // The dump itself as the output would be emptied before a frame is read.
    CommandResult self = RunCommand(std::string(KALVOR_DUMP_TOOL) + " y4m '" + dump_ +
                                    "' --follow -o '" + dump_ + "'");
    EXPECT_EQ(self.status, 1) << self.output;
    EXPECT_NE(self.output.find("is one of the inputs"), std::string::npos) << self.output;
    EXPECT_EQ(ReadFile(dump_), Frame(0));
    ASSERT_EQ(mkfifo((root_ + "/fifo.yuv").c_str(), 0600), 0);
    CommandResult fifo = RunCommand(std::string(KALVOR_DUMP_TOOL) + " y4m '" + root_ +
                                    "/fifo.yuv' --follow --size 4x2 -o '" + out_ + "'");
    EXPECT_EQ(fifo.status, 1) << fifo.output;
    EXPECT_NE(fifo.output.find("fifo.yuv: not a regular file (a FIFO)"), std::string::npos)
        << fifo.output;
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
