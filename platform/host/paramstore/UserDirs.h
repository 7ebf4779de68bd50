// Per-user directories of the host platform. Defaults live below the user's
// own state directory, never in a shared, world-writable place such as /tmp,
// where another user could plant a directory or link to aim the writes.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_USER_DIRS_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_USER_DIRS_H

#include <string>

namespace Vendor {
namespace Kalvor {
namespace Host {

// `$XDG_STATE_HOME/kalvor`, else `$HOME/.local/state/kalvor`, else the same
// below the home directory of the password database.
std::string DefaultKalvorStateDir();

// Creates `path` and its missing parents with `mode`; true when it is a
// directory afterwards.
bool MakeDirectories(const std::string& path, unsigned int mode);

// `value` without trailing "/" characters ("/" itself becomes "").
std::string WithoutTrailingSlashes(std::string value);

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_USER_DIRS_H
