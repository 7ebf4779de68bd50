// The one look at a dump directory that listing, reading a per-image capture
// and summing up a run all take: each regular file with its size, its
// modification time and what its name says.
#ifndef KALVOR_TOOLS_FORMATS_DIRECTORY_SCAN_H
#define KALVOR_TOOLS_FORMATS_DIRECTORY_SCAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "DumpName.h"
#include "Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

struct ScannedFile {
    std::string name;  // the file name, without the directory
    uint64_t bytes = 0;
    int64_t modifiedNs = 0;  // nanoseconds since the epoch
    bool isDump = false;     // the name is one the library writes
    DumpName dump;           // what the name says, where isDump
};

// The regular files of `dir` (links followed, as a viewer would open them),
// sorted by name; a failure naming the directory when it cannot be read.
// Files that vanish during the scan are left out.
Status ScanDirectory(const std::string& dir, std::vector<ScannedFile>& files);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_DIRECTORY_SCAN_H
