// Helpers for tests that run the project's programs and look at the files
// they leave: running a command, reading and writing whole files, and a
// scratch path of the running test's own.
#ifndef KALVOR_TESTS_PROCESS_SUPPORT_H
#define KALVOR_TESTS_PROCESS_SUPPORT_H

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace Testing {

struct CommandResult {
    int status = -1;     // the exit status, -1 when the command did not exit normally
    std::string output;  // standard output and standard error together
    int signal = 0;      // the signal that ended the command, when one did
};

// Runs `command` with /bin/sh.
CommandResult RunCommand(const std::string& command);

// Shell assignments to put before a command: a session whose dump and
// parameter directories lie below `root` (root/dump, root/param), with its
// log lines left out (KALVOR_LOG_LEVEL=F). Ends in a space.
std::string QuietSessionEnvironment(const std::string& root);

// Runs `command` with /bin/sh (which should `exec` the program under test)
// in a child whose file-size limit is `bytes`, as `ulimit -f` sets it, and
// whose SIGXFSZ is at its default action, unblocked: a write past the limit
// kills it unless the program itself takes care.
CommandResult RunWithFileSizeLimit(const std::string& command, rlim_t bytes);

// Exit status of a child of ForkUnderFileSizeLimit that could not lower the
// limit: the caller skips.
constexpr int kFileSizeLimitUnavailable = 3;

// Forks a child that runs `body` with SIGXFSZ at its default action (which
// kills a process that writes past the limit) and, unless `bytes` is
// RLIM_INFINITY, the soft file-size limit at `bytes`; the child exits with
// what `body` returns. Returns the child's pid, -1 when fork fails.
pid_t ForkUnderFileSizeLimit(rlim_t bytes, const std::function<int()>& body);

// Waits for `child`, through interruptions; its wait status.
int WaitForChild(pid_t child);

// A child process that runs `take` (takes a lock, say) and, when `take` says
// it holds what it took, keeps it, and every descriptor it opened, until the
// object is released or destroyed.
class HeldByChild {
public:
    explicit HeldByChild(const std::function<bool()>& take);
    ~HeldByChild() { Release(); }
    HeldByChild(const HeldByChild&) = delete;
    HeldByChild& operator=(const HeldByChild&) = delete;
    bool held() const { return held_; }
    void Release();

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

std::string ReadFile(const std::string& path);
// How often `what` appears in `text`, overlapping ones counted.
size_t Occurrences(const std::string& text, const std::string& what);
void WriteFile(const std::string& path, const std::string& content);

// `current` with its soft limit lowered to the lowest free descriptor number,
// so that under it no further descriptor can be opened. Only the soft limit:
// root cannot raise a hard one again here.
struct rlimit NoDescriptorLeft(const struct rlimit& current);

// TMPDIR (or the system's temporary directory) / `prefix` and the running
// test's name; removed first, so each test starts clean.
std::string FreshScratchPath(const std::string& prefix);

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_PROCESS_SUPPORT_H
