// A whole new store put in place of the old one: built in memory, written
// under a temporary name and renamed over the store, so that no reader ever
// sees a store without its header or shorter than its mapping, and a failed
// write leaves the old store as it was. For the setters, under their lock.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_REPLACEMENT_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_REPLACEMENT_H

#include <cstdint>
#include <string>

#include "StoreFormat.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

// Puts the store image `image` (kStoreFileSize bytes) in place in `dir`.
Status PutStoreInPlace(const std::string& dir, const std::string& image);

// Replaces a store that cannot be used (of another layout, shrunk or grown
// in place, writable by others) with an empty one instead of refusing it
// for ever; with `carryOver`, the parameters the old file (`oldFd`) holds
// come along.
Status ReplaceStore(const std::string& dir, int oldFd, bool carryOver);

// Temporary stores left by setters that died while building one.
void RemoveStaleTemporaries(const std::string& dir);

// The change counter of the store at `path` when it is a usable one, else 0.
uint32_t ChangeCounterOf(const std::string& path);

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_REPLACEMENT_H
