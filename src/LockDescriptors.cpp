#include "LockDescriptors.h"

#include <unistd.h>

#include <atomic>

namespace Vendor {
namespace Kalvor {
namespace {

// One slot per write in flight: a codec thread holds one at a time, so
// this is far more than the channels of a device. Each slot holds its
// descriptor plus one, 0 while free; constant-initialised, so that it
// exists before the first write and outlives the last.
constexpr int kSlots = 64;
std::atomic<int> slots[kSlots];

}  // namespace

int NoteLockDescriptor(int fd) {
    if (fd < 0) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        int free = 0;
        if (slots[i].compare_exchange_strong(free, fd + 1, std::memory_order_acq_rel)) {
            return i;
        }
    }
    return -1;
}

void ForgetLockDescriptor(int slot) {
    if (slot >= 0 && slot < kSlots) {
        slots[slot].store(0, std::memory_order_release);
    }
}

void CloseLockDescriptorsInChild() {
    for (std::atomic<int>& slot : slots) {
        const int noted = slot.exchange(0, std::memory_order_acq_rel);
        if (noted > 0) {
            (void)close(noted - 1);
        }
    }
}

}  // namespace Kalvor
}  // namespace Vendor
