#include "SizeLimitedWrite.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

namespace Vendor {
namespace Kalvor {
namespace {

bool XfszPending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

// One write(2), continued only where the kernel stops a large write short
// of a full file (Linux writes at most 2 GiB - 4 KiB at a time), as fwrite
// continues it.
size_t WriteOnce(int fd, const void* data, uint32_t length) {
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < length) {
        const ssize_t n = write(fd, bytes + written, length - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    return written;
}

}  // namespace

rlim_t FileSizeLimit() {
    struct rlimit limit;
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

size_t WriteWithinSizeLimit(int fd, const void* data, uint32_t length, rlim_t limit) {
    if (length == 0) {
        return 0;
    }
    if (limit == RLIM_INFINITY) {
        return WriteOnce(fd, data, length);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return 0;
    }
    const off_t start = st.st_size;
    // The common case: every writer of ours under a file-size limit holds
    // the write lock, so from `start` it is known whether the buffer fits,
    // and a buffer that does not is never written in part. (A record of a
    // process of ours under no limit goes in without it, as another
    // program's append would, below.)
    if (static_cast<unsigned long long>(start) + length > limit) {
        return 0;
    }
    // Another program can still move the end between that check and the
    // write. So the write runs with SIGXFSZ blocked for this thread only, and
    // a SIGXFSZ that it raised is taken off the pending set before the mask
    // is restored. This is safe for the caller: the kernel sends the write's
    // SIGXFSZ to the writing thread, a SIGXFSZ that was already pending (one
    // the caller blocked and will handle) is left where it is, the signal's
    // disposition and any handler of the caller's are never touched, and the
    // mask goes back to exactly what it was. The failure shows as the short
    // count that the caller logs.
    sigset_t xfsz;
    sigset_t previous;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    if (pthread_sigmask(SIG_BLOCK, &xfsz, &previous) != 0) {
        return WriteOnce(fd, data, length);
    }
    const bool pendingBefore = XfszPending();
    size_t written = WriteOnce(fd, data, length);
    if (written != length && !pendingBefore && XfszPending()) {
        const timespec noWait{0, 0};
        (void)sigtimedwait(&xfsz, nullptr, &noWait);
    }
    (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

}  // namespace Kalvor
}  // namespace Vendor
