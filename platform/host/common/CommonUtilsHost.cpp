// Host libkalvorcommon: the dump directory and the system parameters of a
// Linux host.
#include <cstdlib>

#include "CommonUtils.h"
#include "ParamStore.h"
#include "UserDirs.h"

namespace Vendor {
namespace Kalvor {

std::string CommonUtils::GetPropertyValue(const std::string& key, const std::string& defaultValue) {
    std::string value;
    if (HostPlatform::ReadParameter(HostPlatform::ParameterDir(), key, value)) {
        return value;
    }
    return defaultValue;
}

// KALVOR_DUMP_DIR names the directory; unset, a per-user default is created
// with mode 0700. The directory named by the variable is used as it is: the
// library neither creates nor checks it, so a missing one shows as the
// writer's open failure.
std::string CommonUtils::DumpDataPath() {
    const char* dir = std::getenv("KALVOR_DUMP_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        return HostPlatform::WithoutTrailingSlashes(dir);
    }
    std::string state = HostPlatform::DefaultKalvorStateDir();
    if (state.empty()) {
        return state;
    }
    std::string path = state + "/dump";
    HostPlatform::MakeDirectories(path, 0700);
    return path;
}

}  // namespace Kalvor
}  // namespace Vendor
