// The setters' lock of a parameter directory: setters of every process take
// turns on flock of a lock file beside the store, which stays in place when
// the store itself is replaced. The wait is bounded, and a setter that gives
// up names the process that holds the lock.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_SETTER_LOCK_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_SETTER_LOCK_H

#include <string>

#include "StoreFormat.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

// How long a setter waits for another one before it gives up.
constexpr int kDefaultLockTimeoutMs = 5000;

class SetterLock {
public:
    SetterLock() = default;
    ~SetterLock();
    SetterLock(const SetterLock&) = delete;
    SetterLock& operator=(const SetterLock&) = delete;

    // Takes the lock of `dir`, waiting at most `timeoutMs`.
    Status Take(const std::string& dir, int timeoutMs);
    // Takes a lock of the same kind on the file `path` (a regular file of
    // the user's, made when missing), for what else processes of the user
    // take turns on; `held` says in the failure who holds it, followed by
    // the process where the kernel tells. 0 ms: refused at once.
    Status TakeFile(const std::string& path, int timeoutMs, const std::string& held);
    // Lets the lock go before the object does; nothing when it is not held.
    void Release();

private:
    int fd_ = -1;  // the lock goes with it
};

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_SETTER_LOCK_H
