// The name of a file written before it replaces a dump name.
#ifndef KALVOR_SRC_TEMPORARY_NAME_H
#define KALVOR_SRC_TEMPORARY_NAME_H

#include <climits>

namespace Vendor {
namespace Kalvor {

// A name beside `path` that nobody can guess: ".kalvordfx-<pid>-<32 hex
// digits>.tmp", the digits from the kernel's random source, so that names
// planted in a shared directory block nothing, and a temporary left by a
// crash names its process. False when it does not fit.
bool TemporaryName(const char* path, char (&out)[PATH_MAX]);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_TEMPORARY_NAME_H
