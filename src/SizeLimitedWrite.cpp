#include "SizeLimitedWrite.h"

#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <ctime>

namespace Vendor {
namespace Kalvor {
namespace {

bool XfszPending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

}  // namespace

size_t WriteWithinSizeLimit(FILE* file, const void* data, uint32_t length, off_t start) {
    struct rlimit limit;
    if (length == 0 || getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::fwrite(data, 1, length, file);
    }
    // The common case: every writer of ours holds the write lock, so from
    // `start` it is known whether the buffer fits, and a buffer that does not
    // is never written in part.
    if (static_cast<unsigned long long>(start) + length > limit.rlim_cur) {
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
        return std::fwrite(data, 1, length, file);
    }
    const bool pendingBefore = XfszPending();
    size_t written = std::fwrite(data, 1, length, file);
    if (written != length && !pendingBefore && XfszPending()) {
        const timespec noWait{0, 0};
        (void)sigtimedwait(&xfsz, nullptr, &noWait);
    }
    (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

}  // namespace Kalvor
}  // namespace Vendor
