#include "ParameterCache.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "StoreReader.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

// A setter changed the store since the copy was made: brought up to date,
// unless another thread is at it.
void ParameterCache::CatchUp() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && current_.load(std::memory_order_relaxed) == &live_) {
        Refill(false);
    }
}

bool ParameterCache::Reserve() {
    if (region_ != nullptr) {
        return true;
    }
    void* region = mmap(nullptr, kStoreFileSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* copy =
        mmap(nullptr, kStoreFileSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED || copy == MAP_FAILED) {
        if (region != MAP_FAILED) {
            munmap(region, kStoreFileSize);
        }
        if (copy != MAP_FAILED) {
            munmap(copy, kStoreFileSize);
        }
        return false;
    }
    region_ = static_cast<unsigned char*>(region);
    copyImage_ = static_cast<unsigned char*>(copy);
    FormatStoreImage(copyImage_);
    live_.View(region_);
    copy_.View(copyImage_);
    return true;
}

// Called with mutex_ held and current_ at the live store.
void ParameterCache::Refill(bool fresh) {
    uint32_t counter = live_.ChangeCounter();
    {
        Exclusive exclusive(generation_);
        RefillStoreImage(copyImage_, live_, fresh);
    }
    copyCounter_.store(counter, std::memory_order_relaxed);
    copyValid_.store(true, std::memory_order_release);
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor
