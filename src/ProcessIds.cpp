#include "ProcessIds.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace Vendor {
namespace Kalvor {
namespace {

// 0: not asked yet. Plain atomics with constant initialisers: there before
// the first call, never destroyed under a thread that dumps at exit.
std::atomic<pid_t> pid{0};
std::atomic<uint32_t> user{~0u};
std::atomic<bool> userKnown{false};
thread_local uint32_t tid = 0;

void ForgetInChild() {
    pid.store(0, std::memory_order_relaxed);
    // Only the forking thread lives on in the child, with a new id.
    tid = 0;
}

void WatchForks() {
    static const bool registered = pthread_atfork(nullptr, nullptr, ForgetInChild) == 0;
    (void)registered;
}

}  // namespace

pid_t ProcessId() {
    pid_t known = pid.load(std::memory_order_relaxed);
    if (known == 0) {
        WatchForks();
        known = getpid();
        pid.store(known, std::memory_order_relaxed);
    }
    return known;
}

uint32_t ThreadId() {
    if (tid == 0) {
        WatchForks();
        tid = static_cast<uint32_t>(syscall(SYS_gettid));
    }
    return tid;
}

uid_t EffectiveUser() {
    if (!userKnown.load(std::memory_order_acquire)) {
        user.store(geteuid(), std::memory_order_relaxed);
        userKnown.store(true, std::memory_order_release);
    }
    return user.load(std::memory_order_relaxed);
}

bool IsEffectiveUser(uid_t owner) {
    if (EffectiveUser() == owner) {
        return true;
    }
    const uid_t now = geteuid();
    user.store(now, std::memory_order_relaxed);
    return now == owner;
}

}  // namespace Kalvor
}  // namespace Vendor
