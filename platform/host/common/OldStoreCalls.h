// The store's calls in the form they had before they returned a Status: the
// code, with the message through `detail`. For callers not yet moved (the
// codec stand-in, the benchmarks, older tests); new code takes the Status.
#ifndef KALVOR_PLATFORM_HOST_COMMON_OLD_STORE_CALLS_H
#define KALVOR_PLATFORM_HOST_COMMON_OLD_STORE_CALLS_H

#include <string>

#include "StoreReader.h"
#include "StoreSetter.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

inline StoreStatus WithDetail(const Status& status, std::string* detail) {
    if (!status.ok() && detail != nullptr) {
        *detail = status.message();
    }
    return status.code();
}

inline StoreStatus SetParameter(const std::string& dir, const std::string& name,
                                const std::string& value, std::string* detail,
                                int lockTimeoutMs = kDefaultLockTimeoutMs) {
    return WithDetail(SetParameter(dir, name, value, lockTimeoutMs), detail);
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_COMMON_OLD_STORE_CALLS_H
