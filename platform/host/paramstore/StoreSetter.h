// Changing the store of a parameter directory: one setter at a time, of any
// process, under the setters' lock (SetterLock). The directory (mode 0700)
// and the store (mode 0600) are made when missing. A store that cannot be
// used (not a store, another layout, the wrong size, writable by others, a
// link) is replaced by a new one, with the parameters of a store of the
// user's own that only has the wrong size carried over, so that the dump
// switch can always be set, and turned off. Each waits at most
// `lockTimeoutMs` for another setter, and then names the process that holds
// the lock.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_SETTER_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_SETTER_H

#include <string>
#include <vector>

#include "SetterLock.h"
#include "StoreFormat.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

// Sets `name` to `value`; every process sees it at its next read.
Status SetParameter(const std::string& dir, const std::string& name, const std::string& value,
                    int lockTimeoutMs = kDefaultLockTimeoutMs);

// Removes `name` and frees its slot; readers see it unset at their next
// read. kNotSet when it is not set (a missing store is not created).
Status UnsetParameter(const std::string& dir, const std::string& name,
                      int lockTimeoutMs = kDefaultLockTimeoutMs);

// Replaces every parameter with `parameters` (names unique): a new store is
// built beside the old one and renamed over it under the setters' lock, so
// a reader sees either store whole, and the store it has mapped never
// shrinks under it. Nothing changes on failure.
Status RestoreParameters(const std::string& dir, const std::vector<Parameter>& parameters,
                         int lockTimeoutMs = kDefaultLockTimeoutMs);

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_SETTER_H
