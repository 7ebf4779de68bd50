// Host libkalvorcommon: the dump directory and the system parameters of a
// Linux host.
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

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
//
// The store file is always mapped at one address: a new store is mapped over
// the old one, so no mapping is ever left behind, and the file of a replaced
// store is let go. Readers that were copying from the old store then see the
// generation move and read again. Beside it the reader keeps a copy of its
// own of the last store it used, brought up to date after any read that
// finds the store changed; while the store is refused (made writable by
// others, shrunk or grown in place, not openable for a moment) the copy
// answers, so a passing refusal never reads as "unset" and back, which the
// dump switch would take for two changes.
class ParameterReader {
public:
    // The store to read, or nullptr while there is none; `generation` is the
    // one to hand to Unchanged after reading.
    const StoreReader* Current(uint32_t* generation) {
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

    // True when nothing was remapped or refilled since `generation`. The
    // store's loads are acquire loads, so this one comes after all of them.
    bool Unchanged(uint32_t generation) const {
        return generation_.load(std::memory_order_relaxed) == generation;
    }

    const StoreReader* Copy() const {
        return copyValid_.load(std::memory_order_acquire) ? &copy_ : nullptr;
    }
    bool IsLive(const StoreReader* store) const { return store == &live_; }

    // After a read of the live store: brings the copy up to date when a
    // setter changed the store since it was made.
    void AfterLiveRead() {
        if (live_.ChangeCounter() == copyCounter_.load(std::memory_order_relaxed)) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (lock.owns_lock() && current_.load(std::memory_order_relaxed) == &live_) {
            Refill(false);
        }
    }

private:
    // Mapping and refilling change what readers look at: both run with the
    // generation odd, between an acquire and a release.
    struct Exclusive {
        explicit Exclusive(std::atomic<uint32_t>& g) : generation(g) {
            generation.fetch_add(1, std::memory_order_acq_rel);
        }
        ~Exclusive() { generation.fetch_add(1, std::memory_order_release); }
        std::atomic<uint32_t>& generation;
    };

    bool Reserve() {
        if (region_ != nullptr) {
            return true;
        }
        void* region = mmap(nullptr, HostPlatform::kStoreFileSize, PROT_READ,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        void* copy = mmap(nullptr, HostPlatform::kStoreFileSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED || copy == MAP_FAILED) {
            if (region != MAP_FAILED) {
                munmap(region, HostPlatform::kStoreFileSize);
            }
            if (copy != MAP_FAILED) {
                munmap(copy, HostPlatform::kStoreFileSize);
            }
            return false;
        }
        region_ = static_cast<unsigned char*>(region);
        copyImage_ = static_cast<unsigned char*>(copy);
        HostPlatform::FormatStoreImage(copyImage_);
        live_.View(region_);
        copy_.View(copyImage_);
        return true;
    }

    // Called with mutex_ held and current_ at the live store.
    void Refill(bool fresh) {
        uint32_t counter = live_.ChangeCounter();
        {
            Exclusive exclusive(generation_);
            HostPlatform::RefillStoreImage(copyImage_, live_, fresh);
        }
        copyCounter_.store(counter, std::memory_order_relaxed);
        copyValid_.store(true, std::memory_order_release);
    }

    // The region goes back to plain memory: the store file is let go.
    void Release() {
        Exclusive exclusive(generation_);
        mmap(region_, HostPlatform::kStoreFileSize, PROT_READ,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        mappedDevice_ = 0;
        mappedInode_ = 0;
    }

    // No store: every parameter is unset, and nothing is kept.
    void Missing() {
        current_.store(nullptr, std::memory_order_release);
        copyValid_.store(false, std::memory_order_release);
        if (mappedInode_ != 0) {
            Release();
        }
    }

    // A store there that cannot be used now. The last values stay, from the
    // copy, when there were any; the file is let go.
    void Refused(StoreStatus status, const std::string& detail) {
        bool keep = Copy() != nullptr && current_.load(std::memory_order_relaxed) != nullptr;
        current_.store(keep ? &copy_ : nullptr, std::memory_order_release);
        if (mappedInode_ != 0) {
            Release();
        }
        if (!reported_) {
            reported_ = true;
            const char* what =
                detail.empty() ? HostPlatform::DescribeStatus(status) : detail.c_str();
            if (keep) {
                HiLogPrint(LOG_CORE, LOG_ERROR, kPlatformLogDomain, kPlatformLogTag,
                           "parameter store refused, parameters keep their last values: %{public}s",
                           what);
            } else {
                HiLogPrint(LOG_CORE, LOG_ERROR, kPlatformLogDomain, kPlatformLogTag,
                           "parameter store refused, every parameter reads as unset: %{public}s",
                           what);
            }
        }
    }

    void Accept(int fd, const struct stat& st) {
        bool mapped;
        {
            Exclusive exclusive(generation_);
            mapped = mmap(region_, HostPlatform::kStoreFileSize, PROT_READ, MAP_SHARED | MAP_FIXED,
                          fd, 0) != MAP_FAILED;
        }
        if (!mapped) {
            Release();  // a failed MAP_FIXED may have unmapped the range
            Refused(StoreStatus::kIoError, "");
            return;
        }
        bool fresh = st.st_dev != copyDevice_ || st.st_ino != copyInode_ || Copy() == nullptr;
        mappedDevice_ = copyDevice_ = st.st_dev;
        mappedInode_ = copyInode_ = st.st_ino;
        current_.store(&live_, std::memory_order_release);
        Refill(fresh);
        reported_ = false;
    }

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
        if (Reserve()) {
            Look();
        }
        nextCheck_.store(CoarseMilliseconds() + kRecheckMilliseconds, std::memory_order_relaxed);
        looked_.store(true, std::memory_order_release);
    }

    void Look() {
        std::string dir = HostPlatform::ParameterDir();
        std::string path = dir.empty() ? dir : HostPlatform::StorePath(dir);
        bool moved = path != path_;
        if (moved) {
            // A store elsewhere: nothing of the old one counts. What this look
            // finds is published as a whole, so that no reader sees "unset"
            // in between.
            path_ = path;
            copyValid_.store(false, std::memory_order_release);
            reported_ = false;
        }
        struct stat st;
        if (path_.empty() || stat(path_.c_str(), &st) != 0) {
            if (path_.empty() || errno == ENOENT || errno == ENOTDIR) {
                Missing();
            }
            return;  // any other failure may pass: keep what there is
        }
        // The store in use, unchanged and still private, is read on; one
        // replaced, opened up to others, or shrunk or grown in place is
        // looked at anew before its mapping is touched again.
        bool same = !moved && current_.load(std::memory_order_relaxed) == &live_ &&
                    st.st_dev == mappedDevice_ && st.st_ino == mappedInode_ &&
                    S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0 &&
                    static_cast<size_t>(st.st_size) == HostPlatform::kStoreFileSize;
        if (same) {
            return;
        }
        int fd = -1;
        struct stat opened;
        std::string detail;
        StoreStatus status = HostPlatform::OpenStoreFile(path_, &fd, &opened, &detail);
        if (status == StoreStatus::kOk) {
            Accept(fd, opened);
            close(fd);
        } else if (status == StoreStatus::kMissing) {
            Missing();
        } else {
            Refused(status, detail);
        }
    }

    std::mutex mutex_;
    std::atomic<int64_t> nextCheck_{0};
    std::atomic<bool> looked_{false};
    std::atomic<uint32_t> generation_{0};
    std::atomic<const StoreReader*> current_{nullptr};
    std::atomic<bool> copyValid_{false};
    std::atomic<uint32_t> copyCounter_{0};
    unsigned char* region_ = nullptr;
    unsigned char* copyImage_ = nullptr;
    StoreReader live_;
    StoreReader copy_;
    uint64_t mappedDevice_ = 0;
    uint64_t mappedInode_ = 0;  // 0 while the region holds no store file
    uint64_t copyDevice_ = 0;
    uint64_t copyInode_ = 0;
    std::string path_;
    bool reported_ = false;
};

ParameterReader& Reader() {
    // Never destroyed: codec threads may read parameters while the process exits.
    static ParameterReader* reader = new ParameterReader();
    return *reader;
}

}  // namespace

std::string CommonUtils::GetPropertyValue(const std::string& key, const std::string& defaultValue) {
    ParameterReader& reader = Reader();
    // Where the name was found last; any thread's guess serves, a wrong one
    // only costs a search.
    static std::atomic<uint32_t> slotHint{0};
    char value[HostPlatform::kMaxParameterValueLength];
    size_t length = 0;
    for (;;) {
        uint32_t generation = 0;
        const StoreReader* store = reader.Current(&generation);
        if (store == nullptr) {
            return defaultValue;
        }
        const uint32_t guess = slotHint.load(std::memory_order_relaxed);
        uint32_t hint = guess;
        bool unstable = false;
        bool found = store->Read(key.data(), key.size(), value, &length, &hint, &unstable);
        if (unstable && reader.IsLive(store) && reader.Copy() != nullptr) {
            // Setters kept the value moving through every retry: the last
            // whole value stands.
            hint = guess;
            found = reader.Copy()->Read(key.data(), key.size(), value, &length, &hint);
        }
        if (!reader.Unchanged(generation)) {
            continue;  // the store was remapped or its copy refilled under the read
        }
        if (hint != guess) {
            slotHint.store(hint, std::memory_order_relaxed);  // written only when it moves
        }
        if (reader.IsLive(store)) {
            reader.AfterLiveRead();
        }
        return found ? std::string(value, length) : defaultValue;
    }
}

// Where dumps go when there is no usable directory: a path under /proc, where
// nobody can create anything, named so that every "fopen file" log line says
// what is missing. Never "" or "/": dumps must not land in the root.
constexpr char kNoDumpDirectory[] = "/proc/no-dump-directory-set-KALVOR_DUMP_DIR-or-HOME";

// KALVOR_DUMP_DIR names the directory; unset, a per-user default is created
// with mode 0700. The directory named by the variable is used as it is: the
// library neither creates nor checks it, so a missing one shows as the
// writer's open failure.
std::string CommonUtils::DumpDataPath() {
    const char* dir = std::getenv("KALVOR_DUMP_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        std::string named = HostPlatform::WithoutTrailingSlashes(dir);
        return named.empty() ? kNoDumpDirectory : named;
    }
    std::string state = HostPlatform::DefaultKalvorStateDir();
    if (state.empty()) {
        return kNoDumpDirectory;
    }
    std::string path = state + "/dump";
    HostPlatform::MakeDirectories(path, 0700);
    return path;
}

}  // namespace Kalvor
}  // namespace Vendor
