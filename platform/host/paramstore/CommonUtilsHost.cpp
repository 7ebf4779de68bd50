// Host libkalvorcommon: the dump directory and the system parameters of a
// Linux host.
#include <cstdlib>

#include "CommonUtils.h"
#include "ParameterCache.h"
#include "UserDirs.h"

namespace Vendor {
namespace Kalvor {
namespace {

// Where dumps go when there is no usable directory: a path under /proc, where
// nobody can create anything, named so that every "fopen file" log line says
// what is missing. Never "" or "/": dumps must not land in the root.
constexpr char kNoDumpDirectory[] = "/proc/no-dump-directory-set-KALVOR_DUMP_DIR-or-HOME";

}  // namespace

// From the store every process of the user shares; ParameterCache says how.
std::string CommonUtils::GetPropertyValue(const std::string& key, const std::string& defaultValue) {
    return Host::ParameterCache::Instance().Get(key, defaultValue);
}

// KALVOR_DUMP_DIR names the directory; unset, a per-user default is created
// with mode 0700. The directory named by the variable is used as it is: the
// library neither creates nor checks it, so a missing one shows as the
// writer's open failure.
std::string CommonUtils::DumpDataPath() {
    const char* dir = std::getenv("KALVOR_DUMP_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        std::string named = Host::WithoutTrailingSlashes(dir);
        return named.empty() ? kNoDumpDirectory : named;
    }
    std::string state = Host::DefaultKalvorStateDir();
    if (state.empty()) {
        return kNoDumpDirectory;
    }
    std::string path = state + "/dump";
    Host::MakeDirectories(path, 0700);
    return path;
}

}  // namespace Kalvor
}  // namespace Vendor
