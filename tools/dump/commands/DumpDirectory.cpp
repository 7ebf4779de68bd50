/*
 * Finds the dump directory from the environment, else under the state directory, and succeeds only
 * where it already exists.
 */
#include "dump/commands/DumpDirectory.h"

#include <sys/stat.h>

#include <cstdlib>

#include "UserDirs.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

Tools::Status DefaultDumpDirectory(std::string& dir) {
    const char* named = std::getenv("KALVOR_DUMP_DIR");
    // A variable set to nothing counts as not set.
    if (named != nullptr && named[0] != '\0') {
        dir = Host::WithoutTrailingSlashes(named);
    } else {
        const std::string state = Host::DefaultKalvorStateDir();
        // An empty state directory stays empty, or the result would be /dump at the root.
        dir = state.empty() ? std::string() : state + "/dump";
    }
    if (dir.empty()) {
        return Tools::Status::Failure(
            "no dump directory: set KALVOR_DUMP_DIR or HOME, or name one");
    }
    struct stat st;
    // stat follows links, so a link to a directory is accepted.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Tools::Status::Failure(
            Tools::TerminalText(dir) +
            ": no such directory (nothing dumped here yet; KALVOR_DUMP_DIR or an argument names "
            "another)");
    }
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
