// The directory the library writes dumps to, found the library's way
// (KALVOR_DUMP_DIR, else ~/.local/state/kalvor/dump) but never created:
// looking at dumps must not leave a directory behind.
#ifndef KALVOR_TOOLS_DUMP_COMMANDS_DUMP_DIRECTORY_H
#define KALVOR_TOOLS_DUMP_COMMANDS_DUMP_DIRECTORY_H

#include <string>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Sets `dir`; a failure that says what to set or name when there is none.
Tools::Status DefaultDumpDirectory(std::string& dir);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMMANDS_DUMP_DIRECTORY_H
