/*
 * Reads each CRC log at most once per path and link policy, holding a failure as firmly as a
 * success, and tells which log goes with a capture.
 */
#include "dump/pictures/CrcLogs.h"

#include <sys/stat.h>

#include <cerrno>

#include "cli/LibraryNames.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

const HeldCrcLog& CrcLogs::Get(const std::string& path, Tools::FinalLink link) {
    // A first request leaves a null pointer here, which marks a log not yet read.
    std::unique_ptr<HeldCrcLog>& held = held_[{path, link}];
    if (held != nullptr) {
        return *held;
    }
    held = std::make_unique<HeldCrcLog>();
    held->path = path;
    struct stat st;
    // lstat looks at the link itself, so a dangling link is not counted as missing but goes on to
    // ReadCrcLog.
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        held->missing = true;
        held->status = Tools::Status::Failure(Tools::TerminalText(path) + ": no CRC log there");
        return *held;
    }
    held->status = ReadCrcLog(path, held->frames, held->ignored, link);
    return *held;
}

CrcLogPlace CrcLogOf(const std::string& named, const std::string& directory) {
    if (!named.empty()) {
        return {named, Tools::FinalLink::kFollow};
    }
    return {directory + "/" + Tools::kCrcLogName, Tools::FinalLink::kRefuse};
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
