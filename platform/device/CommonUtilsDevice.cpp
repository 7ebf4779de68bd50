// A codec common library for a device tree that lacks the vendor's: the
// parameter's value from init's parameter service, and one fixed dump
// directory (KALVORDFX_DUMP_DIR, given by the build), which the component's
// init configuration creates at boot.
#include <cstring>

#include "CommonUtils.h"
#include "parameter.h"

#ifndef KALVORDFX_DUMP_DIR
#error "KALVORDFX_DUMP_DIR must name the dump directory"
#endif

namespace Vendor {
namespace Kalvor {

namespace {
// A writable parameter's value holds at most 95 bytes and its terminator.
constexpr unsigned kValueBytes = 96;
}  // namespace

std::string CommonUtils::GetPropertyValue(const std::string& key, const std::string& defaultValue) {
    char value[kValueBytes] = {};
    const int length = GetParameter(key.c_str(), defaultValue.c_str(), value, sizeof(value));
    if (length < 0) {
        // The service could not give a value: the parameter counts as unset,
        // which leaves dumping off.
        return defaultValue;
    }
    // The text up to its terminator, whatever length was returned.
    return std::string(value, strnlen(value, sizeof(value)));
}

std::string CommonUtils::DumpDataPath() {
    return KALVORDFX_DUMP_DIR;
}

}  // namespace Kalvor
}  // namespace Vendor
