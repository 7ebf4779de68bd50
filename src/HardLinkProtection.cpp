#include "HardLinkProtection.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>

#include "Clocks.h"
#include "testing/AppendCheckSeam.h"

namespace Vendor {
namespace Kalvor {
namespace {

constexpr int64_t kKeptNs = 1000LL * 1000 * 1000;

// Guarded by `mutex`; constant-initialised, so there before the first dump.
pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
bool known = false;
int64_t knownUntilNs = 0;
unsigned knownState = 0;  // the seam's state the answer was read under

bool ReadFromKernel() {
    const int fd = open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[4];
    const ssize_t n = read(fd, text, sizeof(text));
    (void)close(fd);
    return (n == 1 || (n == 2 && text[1] == '\n')) && text[0] == '1';
}

}  // namespace

bool HardLinksProtected() {
    const unsigned state = HardLinkSettingState();
    if ((state & 1u) != 0) {
        return false;
    }
    const int64_t now = CoarseMonotonicNs();
    pthread_mutex_lock(&mutex);
    if (now < knownUntilNs && state == knownState) {
        const bool answer = known;
        pthread_mutex_unlock(&mutex);
        return answer;
    }
    pthread_mutex_unlock(&mutex);
    const bool answer = ReadFromKernel();
    pthread_mutex_lock(&mutex);
    known = answer;
    knownUntilNs = now + kKeptNs;
    knownState = state;
    pthread_mutex_unlock(&mutex);
    return answer;
}

}  // namespace Kalvor
}  // namespace Vendor
