// The cache's look at the store file, every kRecheckMilliseconds: the store
// taken up, let go, or refused, and the process's copy kept meanwhile.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "ParameterCache.h"
#include "StoreReader.h"
#include "hilog/log.h"

namespace Vendor {
namespace Kalvor {
namespace Host {
namespace {

constexpr unsigned int kPlatformLogDomain = 0xD002B00;
constexpr const char* kPlatformLogTag = "KALVOR_PARAM";

#if defined(__SANITIZE_THREAD__)
#define KALVOR_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KALVOR_TSAN 1
#endif
#endif

#ifdef KALVOR_TSAN
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

// Puts a new mapping over the region in one step. Readers may be copying
// from the region meanwhile: the kernel swaps it whole (never unmapped in
// between), and the generation, odd around the swap, makes them drop what
// they read, so the swap is the writer of a sequence lock. ThreadSanitizer
// takes it for a plain write of every byte, racing the readers' atomic
// loads; with this thread's writes ignored it forgets the region's history
// instead, and every other access is still checked.
bool SwapMapping(void* region, int flags, int fd) {
#ifdef KALVOR_TSAN
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
    const bool mapped =
        mmap(region, kStoreFileSize, PROT_READ, flags | MAP_FIXED, fd, 0) != MAP_FAILED;
#ifdef KALVOR_TSAN
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
#endif
    return mapped;
}

}  // namespace

// The region goes back to plain memory: the store file is let go.
void ParameterCache::Release() {
    Exclusive exclusive(generation_);
    SwapMapping(region_, MAP_PRIVATE | MAP_ANONYMOUS, -1);
    mappedDevice_ = 0;
    mappedInode_ = 0;
}

// No store: every parameter is unset, and nothing is kept.
void ParameterCache::Missing() {
    current_.store(nullptr, std::memory_order_release);
    copyValid_.store(false, std::memory_order_release);
    if (mappedInode_ != 0) {
        Release();
    }
}

// A store there that cannot be used now. The last values stay, from the
// copy, when there were any; the file is let go.
void ParameterCache::Refused(const Status& status) {
    bool keep = Copy() != nullptr && current_.load(std::memory_order_relaxed) != nullptr;
    current_.store(keep ? &copy_ : nullptr, std::memory_order_release);
    if (mappedInode_ != 0) {
        Release();
    }
    if (!reported_) {
        reported_ = true;
        const std::string what = status.message();
        if (keep) {
            HiLogPrint(LOG_CORE, LOG_ERROR, kPlatformLogDomain, kPlatformLogTag,
                       "parameter store refused, parameters keep their last values: %{public}s",
                       what.c_str());
        } else {
            HiLogPrint(LOG_CORE, LOG_ERROR, kPlatformLogDomain, kPlatformLogTag,
                       "parameter store refused, every parameter reads as unset: %{public}s",
                       what.c_str());
        }
    }
}

void ParameterCache::Accept(int fd, const struct stat& st) {
    bool mapped;
    {
        Exclusive exclusive(generation_);
        mapped = SwapMapping(region_, MAP_SHARED, fd);
    }
    if (!mapped) {
        Release();  // a failed MAP_FIXED may have unmapped the range
        Refused(StoreStatus::kIoError);
        return;
    }
    bool fresh = st.st_dev != copyDevice_ || st.st_ino != copyInode_ || Copy() == nullptr;
    mappedDevice_ = copyDevice_ = st.st_dev;
    mappedInode_ = copyInode_ = st.st_ino;
    current_.store(&live_, std::memory_order_release);
    Refill(fresh);
    reported_ = false;
}

void ParameterCache::Recheck() {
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

void ParameterCache::Look() {
    std::string dir = ParameterDir();
    std::string path = dir.empty() ? dir : StorePath(dir);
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
                st.st_dev == mappedDevice_ && st.st_ino == mappedInode_ && S_ISREG(st.st_mode) &&
                st.st_uid == geteuid() && (st.st_mode & 022) == 0 &&
                static_cast<size_t>(st.st_size) == kStoreFileSize;
    if (same) {
        return;
    }
    int fd = -1;
    struct stat opened;
    Status status = OpenStoreFile(path_, &fd, &opened);
    if (status.ok()) {
        Accept(fd, opened);
        close(fd);
    } else if (status == StoreStatus::kMissing) {
        Missing();
    } else {
        Refused(status);
    }
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor
