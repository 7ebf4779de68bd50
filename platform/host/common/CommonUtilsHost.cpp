// Host libkalvorcommon: the dump directory and the system parameters of a
// Linux host.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "CommonUtils.h"
#include "ParamStore.h"
#include "UserDirs.h"
#include "hilog/log.h"

namespace Vendor {
namespace Kalvor {
namespace {

using HostPlatform::StoreReader;
using HostPlatform::StoreStatus;

constexpr unsigned int kPlatformLogDomain = 0xD002B00;
constexpr const char* kPlatformLogTag = "KALVOR_PARAM";
// How often a reader looks whether the store appeared, vanished or was
// replaced. Between looks a read costs no system call at all.
constexpr int64_t kRecheckMilliseconds = 20;

int64_t CoarseMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);  // served without entering the kernel
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The process's view of the parameter store, looked at anew every
// kRecheckMilliseconds: the environment's choice of directory, and the file.
class ParameterReader {
public:
    const StoreReader* Current() {
        if (CoarseMilliseconds() >= nextCheck_.load(std::memory_order_relaxed)) {
            Recheck();
        }
        return current_.load(std::memory_order_acquire);
    }

private:
    void Recheck() {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            // Another thread is looking. Until the first look is done there is
            // nothing to use yet: an "unset" now would read as a change.
            if (!looked_.load(std::memory_order_acquire)) {
                lock.lock();
            }
            return;
        }
        std::string dir = HostPlatform::ParameterDir();
        std::string path = dir.empty() ? dir : HostPlatform::StorePath(dir);
        const StoreReader* current = current_.load(std::memory_order_relaxed);
        if (path != path_) {
            path_ = path;
            current = nullptr;  // a store elsewhere: look at it afresh
            reported_ = false;
        }
        struct stat st;
        bool present = !path_.empty() && stat(path_.c_str(), &st) == 0;
        // A store replaced, or opened up to others since it was mapped, is
        // looked at anew.
        bool same = present && current != nullptr && current->Device() == st.st_dev &&
                    current->Inode() == st.st_ino && st.st_uid == geteuid() &&
                    (st.st_mode & 022) == 0;
        if (!same) {
            auto reader = std::make_unique<StoreReader>();
            std::string detail;
            StoreStatus status = present ? reader->Open(path_, &detail) : StoreStatus::kMissing;
            if (status == StoreStatus::kOk) {
                current_.store(reader.get(), std::memory_order_release);
                readers_.push_back(std::move(reader));
                reported_ = false;
            } else {
                current_.store(nullptr, std::memory_order_release);
                if (status != StoreStatus::kMissing && !reported_) {
                    reported_ = true;
                    HiLogPrint(
                        LOG_CORE, LOG_ERROR, kPlatformLogDomain, kPlatformLogTag,
                        "parameter store refused, every parameter reads as unset: "
                        "%{public}s",
                        detail.empty() ? HostPlatform::DescribeStatus(status) : detail.c_str());
                }
            }
        }
        nextCheck_.store(CoarseMilliseconds() + kRecheckMilliseconds, std::memory_order_relaxed);
        looked_.store(true, std::memory_order_release);
    }

    std::mutex mutex_;
    std::atomic<int64_t> nextCheck_{0};
    std::atomic<bool> looked_{false};
    std::atomic<const StoreReader*> current_{nullptr};
    std::string path_;
    bool reported_ = false;
    // Other threads may still be reading a replaced mapping; stores are
    // replaced rarely, so earlier mappings simply stay.
    std::vector<std::unique_ptr<StoreReader>> readers_;
};

ParameterReader& Reader() {
    // Never destroyed: codec threads may read parameters while the process exits.
    static ParameterReader* reader = new ParameterReader();
    return *reader;
}

}  // namespace

std::string CommonUtils::GetPropertyValue(const std::string& key, const std::string& defaultValue) {
    const StoreReader* store = Reader().Current();
    if (store == nullptr) {
        return defaultValue;
    }
    // Where the name was found last; any thread's guess serves, a wrong one
    // only costs a search.
    static std::atomic<uint32_t> slotHint{0};
    const uint32_t guess = slotHint.load(std::memory_order_relaxed);
    uint32_t hint = guess;
    char value[HostPlatform::kMaxParameterValueLength];
    size_t length = 0;
    bool found = store->Read(key.data(), key.size(), value, &length, &hint);
    if (hint != guess) {
        slotHint.store(hint, std::memory_order_relaxed);  // written only when it moves
    }
    return found ? std::string(value, length) : defaultValue;
}

// KALVOR_DUMP_DIR names the directory; unset, a per-user default is created
// with mode 0700. The directory named by the variable is used as it is: the
// library neither creates nor checks it, so a missing one shows as the
// writer's open failure.
std::string CommonUtils::DumpDataPath() {
    const char* dir = std::getenv("KALVOR_DUMP_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        return HostPlatform::WithoutTrailingSlashes(dir);
    }
    std::string state = HostPlatform::DefaultKalvorStateDir();
    if (state.empty()) {
        return state;
    }
    std::string path = state + "/dump";
    HostPlatform::MakeDirectories(path, 0700);
    return path;
}

}  // namespace Kalvor
}  // namespace Vendor
