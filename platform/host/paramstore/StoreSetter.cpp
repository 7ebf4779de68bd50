#include "StoreSetter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "StoreImage.h"
#include "StoreLayout.h"
#include "StoreReader.h"
#include "StoreReplacement.h"
#include "UserDirs.h"

namespace Vendor {
namespace Kalvor {
namespace Host {
namespace {

// The directory made when `create`, checked, and the setters' lock taken.
Status PrepareToChange(const std::string& dir, bool create, int lockTimeoutMs, SetterLock& lock) {
    if (dir.empty()) {
        return Status(StoreStatus::kIoError, NoParameterDirText());
    }
    if (create && !MakeDirectories(dir, 0700)) {
        return Status(StoreStatus::kIoError, dir + ": cannot create the directory");
    }
    Status status = CheckStoreDirectory(dir);
    if (status.ok()) {
        status = lock.Take(dir, lockTimeoutMs);
    }
    if (status.ok()) {
        RemoveStaleTemporaries(dir);  // none is still being built: we hold the lock
    }
    return status;
}

// Opens the store for a change, the setters' lock held: a missing store is
// made when `create` (kMissing otherwise), one that cannot be used is
// replaced. A failure to open that may pass (descriptors, memory) replaces
// nothing. `*fd` is open when ok.
Status OpenForChange(const std::string& dir, bool create, int* fd) {
    const std::string path = StorePath(dir);
    *fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const int error = errno;
    if (*fd < 0 && error == ENOENT && !create) {
        return StoreStatus::kMissing;
    }
    if (*fd < 0 && error != ENOENT && error != ELOOP && error != EISDIR && error != ENXIO &&
        error != EACCES) {
        return Status(StoreStatus::kIoError, path + ": " + std::strerror(error));
    }
    struct stat st;
    Status status = *fd < 0 ? Status(StoreStatus::kMissing) : CheckStoreFile(*fd, path, st);
    if (status.ok() || status == StoreStatus::kIoError) {
        return status;
    }
    bool ours = *fd >= 0 && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
    status = ReplaceStore(dir, *fd, ours && status == StoreStatus::kTruncated);
    if (*fd >= 0) {
        close(*fd);
    }
    *fd = status.ok() ? open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW) : -1;
    if (*fd >= 0) {
        return CheckStoreFile(*fd, path, st);
    }
    return status.ok() ? Status(StoreStatus::kIoError, path + ": " + std::strerror(errno)) : status;
}

// Runs `change` on the store of `dir`, mapped writable, with the setters'
// lock held.
Status ChangeLocked(const std::string& dir, bool create,
                    const std::function<StoreStatus(unsigned char*)>& change) {
    int fd = -1;
    Status status = OpenForChange(dir, create, &fd);
    if (status.ok()) {
        void* mapped = mmap(nullptr, kStoreFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            status = Status(StoreStatus::kIoError, StorePath(dir) + ": " + std::strerror(errno));
        } else {
            status = change(static_cast<unsigned char*>(mapped));
            munmap(mapped, kStoreFileSize);
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    return status;
}

}  // namespace

Status SetParameter(const std::string& dir, const std::string& name, const std::string& value,
                    int lockTimeoutMs) {
    if (!IsValidParameterName(name)) {
        return StoreStatus::kInvalidName;
    }
    if (value.size() > kMaxSettableValueLength) {
        return StoreStatus::kValueTooLong;
    }
    SetterLock lock;
    Status status = PrepareToChange(dir, true, lockTimeoutMs, lock);
    if (!status.ok()) {
        return status;
    }
    return ChangeLocked(dir, true,
                        [&](unsigned char* base) { return SetInImage(base, name, value); });
}

Status UnsetParameter(const std::string& dir, const std::string& name, int lockTimeoutMs) {
    if (!IsValidParameterName(name)) {
        return StoreStatus::kInvalidName;
    }
    if (dir.empty()) {
        return Status(StoreStatus::kIoError, NoParameterDirText());
    }
    struct stat st;
    if (lstat(StorePath(dir).c_str(), &st) != 0 && errno == ENOENT) {
        return StoreStatus::kNotSet;  // no store: nothing is set, and nothing is made
    }
    SetterLock lock;
    Status status = PrepareToChange(dir, false, lockTimeoutMs, lock);
    if (status.ok()) {
        status =
            ChangeLocked(dir, false, [&](unsigned char* base) { return UnsetInImage(base, name); });
    }
    return status == StoreStatus::kMissing ? Status(StoreStatus::kNotSet) : status;
}

Status RestoreParameters(const std::string& dir, const std::vector<Parameter>& parameters,
                         int lockTimeoutMs) {
    // The whole new store is made in memory first: a parameter it cannot
    // take stops the restore before anything is touched.
    std::string image(kStoreFileSize, '\0');
    unsigned char* base = reinterpret_cast<unsigned char*>(&image[0]);
    FormatStoreImage(base);
    for (const Parameter& parameter : parameters) {
        StoreStatus code = !IsValidParameterName(parameter.name) ? StoreStatus::kInvalidName
                           : parameter.value.size() > kMaxSettableValueLength
                               ? StoreStatus::kValueTooLong
                               : SetInImage(base, parameter.name, parameter.value);
        if (code != StoreStatus::kOk) {
            return Status(code, parameter.name + ": " + DescribeStatus(code));
        }
    }
    SetterLock lock;
    Status status = PrepareToChange(dir, true, lockTimeoutMs, lock);
    if (!status.ok()) {
        return status;
    }
    // The counter goes on from the old store's, so that it never goes back.
    HeaderOf(base)->changeCounter = ChangeCounterOf(StorePath(dir)) + 1;
    return PutStoreInPlace(dir, image);
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor
