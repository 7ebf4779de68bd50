/*
 * Polls for an exclusive flock on a lock file and turns a failure into a Status whose text names
 * the path and the cause. Take only builds the path; TakeFile does the rest, keeping the
 * descriptor in fd_ on success and closing it itself on failure. The kernel's lock table is read
 * only once the wait has run out.
 */
#include "SetterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Vendor {
namespace Kalvor {
namespace Host {
namespace {

constexpr char kLockFileName[] = "parameters.lock";

// The process that holds a flock on `inode`, from the kernel's lock table,
// as "process PID (NAME)"; empty when it cannot be told.
std::string LockHolder(ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // In "1: FLOCK ADVISORY WRITE 4242 08:01:1234 0 EOF", 4242 is the process and 1234, after
        // the last colon, is compared with the inode.
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid, device;
        fields >> number >> kind;
        if (kind == "->") {
            continue;  // a waiter, not the holder
        }
        fields >> advisory >> access >> pid >> device;
        size_t colon = device.rfind(':');
        if (kind != "FLOCK" || colon == std::string::npos ||
            device.substr(colon + 1) != std::to_string(inode)) {
            continue;
        }
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        std::getline(comm, name);
        return "process " + pid + (name.empty() ? "" : " (" + name + ")");
    }
    return std::string();
}

}  // namespace

SetterLock::~SetterLock() {
    Release();
}

void SetterLock::Release() {
    if (fd_ >= 0) {
        // The flock belongs to the open file, so closing its descriptor drops it; the -1 below
        // makes a second call, such as the destructor's, do nothing.
        close(fd_);
        fd_ = -1;
    }
}

Status SetterLock::Take(const std::string& dir, int timeoutMs) {
    return TakeFile(dir + "/" + kLockFileName, timeoutMs, "another setter holds the lock");
}

Status SetterLock::TakeFile(const std::string& path, int timeoutMs, const std::string& held) {
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and the lock with
    // it; O_NOFOLLOW refuses a symbolic link as the last part of the path.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        std::string what = fd < 0 ? std::strerror(errno) : "lock file not a file of the user's";
        if (fd >= 0) {
            close(fd);
        }
        return Status(StoreStatus::kIoError, path + ": " + what);
    }
    const struct timespec pause = {0, 5 * 1000 * 1000};
    // Counts pauses, not the clock: given 10 ms, the lock is tried at 0, 5 and 10; given 0, once.
    for (int waited = 0;; waited += 5) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return Status();
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        if (waited >= timeoutMs) {
            // Replaces EWOULDBLOCK, so that the message below takes `held` and looks up the
            // holder.
            errno = ETIMEDOUT;
            break;
        }
        nanosleep(&pause, nullptr);
    }
    const bool timedOut = errno == ETIMEDOUT;
    std::string message = path + ": " + (timedOut ? held : std::strerror(errno));
    if (timedOut) {
        std::string holder = LockHolder(st.st_ino);
        message += (timeoutMs > 0 ? " after " + std::to_string(timeoutMs) + " ms" : "") +
                   (holder.empty() ? "" : ": " + holder);
    }
    close(fd);
    return Status(StoreStatus::kIoError, message);
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor
