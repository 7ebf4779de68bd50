/*
 * Runs commands and forked children for the tests and gathers their output and the way they ended.
 * Output comes back through a pipe that is read to its end before the child is waited for, so a
 * child with much to write can't block on a full pipe. A held child works over two pipes: one
 * brings its answer, the other keeps it waiting until the parent closes its end. The rest reads
 * and writes files, finds limits and makes scratch paths.
 */
#include "ProcessSupport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Vendor {
namespace Kalvor {
namespace Testing {

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        result.output.append(buffer, n);
    }
    int status = pclose(pipe);
    // A shell ended by a signal has no exit status and reads as -1, the same as a pipe that could
    // not be opened.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

pid_t ForkUnderFileSizeLimit(rlim_t bytes, const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        // An ignored signal stays ignored across fork, and then a write past the limit would fail
        // with EFBIG instead of killing the child.
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit;
        // Read first so that the hard limit goes back unchanged.
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        if (bytes != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(kFileSizeLimitUnavailable);
        }
        // _exit leaves out the exit handlers and the flushing of stdio buffers copied from the
        // parent, which would print pending test output twice.
        _exit(body());
    }
    return child;
}

int WaitForChild(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// When a pipe or the fork fails, held() stays false and pid_ is not positive, so Release() has
// nothing to do.
HeldByChild::HeldByChild(const std::function<bool()>& take) {
    int ready[2];
    if (pipe(ready) != 0) {
        return;
    }
    if (pipe(release_) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        // With its own copy of the write end open, the child would never see the end of file that
        // lets it go.
        close(release_[1]);
        const bool held = take();
        (void)!write(ready[1], held ? "y" : "n", 1);
        char byte;
        (void)!read(release_[0], &byte, 1);  // returns when the test lets go
        _exit(0);
    }
    // Closed before reading, so that a child that dies without answering gives an end of file, and
    // held_ false, rather than an endless wait.
    close(ready[1]);
    close(release_[0]);
    char answer = 0;
    held_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
}

// Waiting for the child means that what it held is given up by the time this returns. Resetting
// pid_ makes a second call, such as the destructor's, do nothing.
void HeldByChild::Release() {
    if (pid_ > 0) {
        close(release_[1]);
        WaitForChild(pid_);
        pid_ = -1;
    }
}

CommandResult RunWithFileSizeLimit(const std::string& command, rlim_t bytes) {
    CommandResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return result;
    }
    pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        struct rlimit limit;
        limit.rlim_cur = bytes;
        limit.rlim_max = bytes;
        // Both an ignored and a blocked signal survive exec, so the action and the mask are each
        // put right here.
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGXFSZ);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || sigaction(SIGXFSZ, &dfl, nullptr) != 0 ||
            sigprocmask(SIG_UNBLOCK, &set, nullptr) != 0) {
            _exit(126);
        }
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The read loop below ends only once every write end is closed, the parent's included.
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            result.output.append(buffer, static_cast<size_t>(n));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

std::string QuietSessionEnvironment(const std::string& root) {
    // The single quotes keep a `root` with spaces in one word; `root` itself must hold no single
    // quote.
    return "KALVOR_DUMP_DIR='" + root + "/dump' KALVOR_PARAM_DIR='" + root +
           "/param' KALVOR_LOG_LEVEL=F ";
}

std::string ReadFile(const std::string& path) {
    // A file that can't be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// dup takes the lowest free number, and the limit is one above the highest number allowed: with 0
// to 2 open it gives 3, and a limit of 3 leaves none free.
struct rlimit NoDescriptorLeft(const struct rlimit& current) {
    int lowest = dup(0);
    if (lowest >= 0) {
        close(lowest);
    }
    struct rlimit tight = current;
    tight.rlim_cur = static_cast<rlim_t>(lowest < 0 ? 0 : lowest);
    return tight;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    // Moving on by one finds overlaps: "aa" is in "aaa" twice.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

std::string FreshScratchPath(const std::string& prefix) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // TMPDIR is the build's own (every test is registered with it), so that
    // two builds testing at once never share a scratch folder; GoogleTest's
    // TempDir() is /tmp for all of them.
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string base =
        tmpdir != nullptr && tmpdir[0] == '/' ? std::string(tmpdir) + "/" : ::testing::TempDir();
    // Only the test's name goes in, not its suite's, so same-named tests of two suites need
    // different prefixes. The path is cleared but not created.
    std::string path = base + prefix + (test != nullptr ? test->name() : "no-test");
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    return path;
}

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
