#include "TemporaryName.h"

#include <sys/random.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ProcessIds.h"

namespace Vendor {
namespace Kalvor {
namespace {

// Where the kernel has no random source yet (early boot) or none at all,
// the name still differs from every other of this process; it can then be
// guessed, which costs an image at worst, as O_EXCL opens nothing planted.
void Fallback(uint64_t (&bits)[2]) {
    static std::atomic<uint64_t> counter{0};
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits[0] =
        static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
    bits[1] = counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool TemporaryName(const char* path, char (&out)[PATH_MAX]) {
    uint64_t bits[2];
    if (getrandom(bits, sizeof(bits), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bits))) {
        Fallback(bits);
    }
    const char* slash = std::strrchr(path, '/');
    const int dirLength = slash == nullptr ? 0 : static_cast<int>(slash - path + 1);
    const int written =
        std::snprintf(out, sizeof(out), "%.*s.kalvordfx-%ld-%016llx%016llx.tmp", dirLength, path,
                      static_cast<long>(ProcessId()), static_cast<unsigned long long>(bits[0]),
                      static_cast<unsigned long long>(bits[1]));
    return written > 0 && static_cast<size_t>(written) < sizeof(out);
}

}  // namespace Kalvor
}  // namespace Vendor
