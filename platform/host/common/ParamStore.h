// The host's store of system parameters: one file per parameter, named after
// it, in one directory. A value is replaced by writing a new file and renaming
// it over the old one, so a reader sees the old or the new value, never a mix.
#ifndef KALVOR_PLATFORM_HOST_COMMON_PARAM_STORE_H
#define KALVOR_PLATFORM_HOST_COMMON_PARAM_STORE_H

#include <cstddef>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace HostPlatform {

// The platform's limits on a parameter's name and value.
constexpr size_t kMaxParameterNameLength = 96;
constexpr size_t kMaxParameterValueLength = 96;

// KALVOR_PARAM_DIR, else the per-user default.
std::string ParameterDir();

// Names of 1 to 96 characters from [A-Za-z0-9._-], not starting with ".".
bool IsValidParameterName(const std::string& name);

// True and the value when the parameter is set; false when it is unset, its
// name is invalid or the store cannot be read.
bool ReadParameter(const std::string& dir, const std::string& name, std::string& value);

}  // namespace HostPlatform
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_COMMON_PARAM_STORE_H
