// The one look at a dump directory that listing, reading a per-image capture
// and summing up a run all take: each regular file with its size, its
// modification time and what its name says.
#ifndef KALVOR_TOOLS_FORMATS_DIRECTORY_SCAN_H
#define KALVOR_TOOLS_FORMATS_DIRECTORY_SCAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

struct ScannedFile {
    std::string name;  // the file name, without the directory
    uint64_t bytes = 0;
    int64_t modifiedNs = 0;  // nanoseconds since the epoch
    bool isDump = false;     // the name is one the library writes
    DumpName dump;           // what the name says, where isDump
    FileIdentity identity;
};

// A symbolic link of a dump directory: shown for what it is, never read
// through, since anyone who shares the directory could have planted it.
struct ScannedLink {
    std::string name;
    std::string target;  // what it points to, as the link holds it
};

// The regular files of `dir`, sorted by name; a failure naming the
// directory when it cannot be read. Files that vanish during the scan are
// left out; symbolic links are never among them, and go to `links` (sorted
// too) where the caller shows them.
Status ScanDirectory(const std::string& dir, std::vector<ScannedFile>& files,
                     std::vector<ScannedLink>* links = nullptr);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_DIRECTORY_SCAN_H
