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
#ifndef KALVOR_PLATFORM_HOST_COMMON_PARAMETER_CACHE_H
#define KALVOR_PLATFORM_HOST_COMMON_PARAMETER_CACHE_H

#include <sys/stat.h>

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
    static ParameterCache& Instance();

    // The value of `key`, or `defaultValue` while it is unset. Between looks
    // at the store file a read makes no system call.
    std::string Get(const std::string& key, const std::string& defaultValue);

private:
    ParameterCache() = default;

    // How often the cache looks whether the store appeared, vanished or was
    // replaced. Between looks a read costs no system call at all.
    static constexpr int64_t kRecheckMilliseconds = 20;
    static int64_t CoarseMilliseconds();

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

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_COMMON_PARAMETER_CACHE_H
