// The codec common library (libkalvorcommon.so), as this library calls it.
#ifndef KALVOR_PLATFORM_COMMON_UTILS_H
#define KALVOR_PLATFORM_COMMON_UTILS_H

#include <string>

namespace Vendor {
namespace Kalvor {

class __attribute__((visibility("default"))) CommonUtils {
public:
    // The current text of system parameter `key`, or `defaultValue` while it
    // is unset. Every call reflects the latest value set, by this or any other
    // process; a value is never returned torn or mixed with an earlier one.
    // Never fails: a store that cannot be read counts as every parameter
    // unset. Safe to call from any thread.
    static std::string GetPropertyValue(const std::string& key, const std::string& defaultValue);

    // The directory that dumps go to, without a trailing "/". Fetched anew on
    // every call; callers neither cache it nor expect it to exist. Safe to
    // call from any thread.
    static std::string DumpDataPath();
};

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_COMMON_UTILS_H
