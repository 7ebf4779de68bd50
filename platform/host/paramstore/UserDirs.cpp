/*
 * Finds the directory for a user's state and creates directory chains. The lookup accepts an
 * environment variable only when it holds an absolute path, and gives an empty string when no
 * source names a home, which callers must check before use. It creates nothing itself; that is
 * left to the separate recursive function.
 */
#include "UserDirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Vendor {
namespace Kalvor {
namespace Host {

std::string DefaultKalvorStateDir() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return WithoutTrailingSlashes(state) + "/kalvor";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        struct passwd entry;
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr) {
            return WithoutTrailingSlashes(found->pw_dir) + "/.local/state/kalvor";
        }
        return std::string();
    }
    return WithoutTrailingSlashes(home) + "/.local/state/kalvor";
}

bool MakeDirectories(const std::string& path, unsigned int mode) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash), mode)) {
        return false;
    }
    // EEXIST counts as success because for "a/b/" the recursion has just made "a/b", which this
    // call then finds in place.
    return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST;
}

std::string WithoutTrailingSlashes(std::string value) {
    while (!value.empty() && value.back() == '/') {
        value.pop_back();
    }
    return value;
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor
