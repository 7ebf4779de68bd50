// A file written whole or not at all: the data goes to a temporary file
// beside it, which is renamed over it once complete. A reader of the path
// sees the old file or the new one, never a part of either, and a failed
// write leaves the old file as it was.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_REPLACE_FILE_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_REPLACE_FILE_H

#include <string>

namespace Vendor {
namespace Kalvor {
namespace Host {

// Writes `data` to `path` with mode 0600, through a temporary file named by
// `tempTemplate` (a mkstemp template in the same directory). 0 on success,
// else the errno of the step that failed; the temporary file is gone
// either way.
int ReplaceFile(const std::string& path, std::string tempTemplate, const std::string& data);

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_REPLACE_FILE_H
