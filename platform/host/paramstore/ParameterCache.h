// The process's view of the parameter store, looked at anew every
// kRecheckMilliseconds: the environment's choice of directory, and the file.
//
// The store file is always mapped at one address: a new store is mapped over
// the old one, so no mapping is ever left behind, and the file of a replaced
// store is let go. Readers that were copying from the old store then see the
// generation move and read again. Beside it the cache keeps a copy of its
// own of the last store it used, brought up to date after any read that
// finds the store changed; while the store is refused (made writable by
// others, shrunk or grown in place, not openable for a moment) the copy
// answers, so a passing refusal never reads as "unset" and back, which the
// dump switch would take for two changes.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_PARAMETER_CACHE_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_PARAMETER_CACHE_H

#include <sys/stat.h>
#include <time.h>

#include <sched.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "StoreFormat.h"
#include "StoreImage.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

class ParameterCache {
public:
    // The process's one cache, never destroyed: codec threads may read
    // parameters while the process exits.
    static ParameterCache& Instance() {
        static ParameterCache* cache = new ParameterCache();
        return *cache;
    }

    // The value of `key`, or `defaultValue` while it is unset. Between looks
    // at the store file a read makes no system call.
    std::string Get(const std::string& key, const std::string& defaultValue);

private:
    ParameterCache() = default;

    // How often the cache looks whether the store appeared, vanished or was
    // replaced. Between looks a read costs no system call at all.
    static constexpr int64_t kRecheckMilliseconds = 20;
    static int64_t CoarseMilliseconds() {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);  // served without entering the kernel
        return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    // Mapping and refilling change what readers look at: both run with the
    // generation odd, between an acquire and a release.
    struct Exclusive {
        explicit Exclusive(std::atomic<uint32_t>& g) : generation(g) {
            generation.fetch_add(1, std::memory_order_acq_rel);
        }
        ~Exclusive() { generation.fetch_add(1, std::memory_order_release); }
        std::atomic<uint32_t>& generation;
    };

    const StoreView* Current(uint32_t* generation);
    bool Unchanged(uint32_t generation) const;
    const StoreView* Copy() const;
    bool IsLive(const StoreView* store) const { return store == &live_; }
    void AfterLiveRead();
    void CatchUp();

    bool Reserve();
    void Refill(bool fresh);
    void Release();
    void Missing();
    void Refused(const Status& status);
    void Accept(int fd, const struct stat& st);
    void Recheck();
    void Look();

    std::mutex mutex_;
    std::atomic<int64_t> nextCheck_{0};
    std::atomic<bool> looked_{false};
    std::atomic<uint32_t> generation_{0};
    std::atomic<const StoreView*> current_{nullptr};
    std::atomic<bool> copyValid_{false};
    std::atomic<uint32_t> copyCounter_{0};
    unsigned char* region_ = nullptr;
    unsigned char* copyImage_ = nullptr;
    StoreView live_;
    StoreView copy_;
    uint64_t mappedDevice_ = 0;
    uint64_t mappedInode_ = 0;  // 0 while the region holds no store file
    uint64_t copyDevice_ = 0;
    uint64_t copyInode_ = 0;
    std::string path_;
    bool reported_ = false;
    std::atomic<uint32_t> slotHint_{0};
};

// The read path is inline: every frame of a codec reads the switch through
// it, and a call per helper costs as much as the read itself.
inline std::string ParameterCache::Get(const std::string& key, const std::string& defaultValue) {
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
inline const StoreView* ParameterCache::Current(uint32_t* generation) {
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
inline bool ParameterCache::Unchanged(uint32_t generation) const {
    return generation_.load(std::memory_order_relaxed) == generation;
}

inline const StoreView* ParameterCache::Copy() const {
    return copyValid_.load(std::memory_order_acquire) ? &copy_ : nullptr;
}

// After a read of the live store: brings the copy up to date when a setter
// changed the store since it was made.
inline void ParameterCache::AfterLiveRead() {
    if (live_.ChangeCounter() != copyCounter_.load(std::memory_order_relaxed)) {
        CatchUp();
    }
}
}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_PARAMETER_CACHE_H
