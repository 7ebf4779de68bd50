#include "ParameterCache.h"

#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "StoreReader.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

int64_t ParameterCache::CoarseMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);  // served without entering the kernel
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

ParameterCache& ParameterCache::Instance() {
    static ParameterCache* cache = new ParameterCache();
    return *cache;
}

std::string ParameterCache::Get(const std::string& key, const std::string& defaultValue) {
    char value[kMaxParameterValueLength];
    size_t length = 0;
    for (;;) {
        uint32_t generation = 0;
        const StoreView* store = Current(&generation);
        if (store == nullptr) {
            return defaultValue;
        }
        // Where the name was found last; any thread's guess serves, a wrong
        // one only costs a search.
        const uint32_t guess = slotHint_.load(std::memory_order_relaxed);
        uint32_t hint = guess;
        bool unstable = false;
        bool found = store->Read(key.data(), key.size(), value, &length, &hint, &unstable);
        if (unstable && IsLive(store) && Copy() != nullptr) {
            // Setters kept the value moving through every retry: the last
            // whole value stands.
            hint = guess;
            found = Copy()->Read(key.data(), key.size(), value, &length, &hint);
        }
        if (!Unchanged(generation)) {
            continue;  // the store was remapped or its copy refilled under the read
        }
        if (hint != guess) {
            slotHint_.store(hint, std::memory_order_relaxed);  // written only when it moves
        }
        if (IsLive(store)) {
            AfterLiveRead();
        }
        return found ? std::string(value, length) : defaultValue;
    }
}

// The store to read, or nullptr while there is none; `generation` is the one
// to hand to Unchanged after reading.
const StoreView* ParameterCache::Current(uint32_t* generation) {
    if (CoarseMilliseconds() >= nextCheck_.load(std::memory_order_relaxed)) {
        Recheck();
    }
    for (;;) {
        *generation = generation_.load(std::memory_order_acquire);
        if ((*generation & 1) == 0) {
            return current_.load(std::memory_order_acquire);
        }
        sched_yield();  // another thread is mapping a store: a system call or two
    }
}

// True when nothing was remapped or refilled since `generation`. The store's
// loads are acquire loads, so this one comes after all of them.
bool ParameterCache::Unchanged(uint32_t generation) const {
    return generation_.load(std::memory_order_relaxed) == generation;
}

const StoreView* ParameterCache::Copy() const {
    return copyValid_.load(std::memory_order_acquire) ? &copy_ : nullptr;
}

// After a read of the live store: brings the copy up to date when a setter
// changed the store since it was made.
void ParameterCache::AfterLiveRead() {
    if (live_.ChangeCounter() == copyCounter_.load(std::memory_order_relaxed)) {
        return;
    }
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
