#include "ParamStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "UserDirs.h"

namespace Vendor {
namespace Kalvor {
namespace HostPlatform {

std::string ParameterDir() {
    const char* dir = std::getenv("KALVOR_PARAM_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        return WithoutTrailingSlashes(dir);
    }
    std::string state = DefaultKalvorStateDir();
    return state.empty() ? state : state + "/param";
}

bool IsValidParameterName(const std::string& name) {
    if (name.empty() || name.size() > kMaxParameterNameLength || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool ReadParameter(const std::string& dir, const std::string& name, std::string& value) {
    if (dir.empty() || !IsValidParameterName(name)) {
        return false;
    }
    std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // One byte more than the limit tells an oversized file from a full one.
    char buffer[kMaxParameterValueLength + 1];
    size_t length = 0;
    bool failed = false;
    while (length < sizeof(buffer)) {
        ssize_t n = read(fd, buffer + length, sizeof(buffer) - length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        length += static_cast<size_t>(n);
    }
    close(fd);
    if (failed || length > kMaxParameterValueLength) {
        return false;  // not written by a setter that keeps the limit
    }
    value.assign(buffer, length);
    return true;
}

}  // namespace HostPlatform
}  // namespace Kalvor
}  // namespace Vendor
