// The decoder's CRC log as one command holds it: read at the first question
// and kept for the others, so that the buffer found for a capture, its
// check and the report's page all rest on one reading of the log, under one
// link policy, however many captures lie beside it.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_CRC_LOGS_H
#define KALVOR_TOOLS_DUMP_PICTURES_CRC_LOGS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"
#include "formats/CrcLog.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct HeldCrcLog {
    std::string path;
    // Nothing at the path at all; `status` then says so by name.
    bool missing = false;
    // Why it could not be read, or success.
    Tools::Status status;
    std::vector<LogFrame> frames;
    uint64_t ignored = 0;  // lines that are no CRC line

    // It was read and holds at least one frame.
    bool Usable() const { return status.ok() && !frames.empty(); }
    // Whether some frame of the log has `crc`.
    bool Holds(const FrameCrc& crc) const { return Positions().count(CrcKey(crc)) != 0; }
    // Where each pair is in the log, made at the first question and kept
    // for every capture set against it.
    const CrcPositions& Positions() const {
        if (!indexed_) {
            positions_ = PositionsOf(frames);
            indexed_ = true;
        }
        return positions_;
    }

private:
    mutable CrcPositions positions_;
    mutable bool indexed_ = false;
};

class CrcLogs {
public:
    // The log at `path`, read the first time it is asked for. `link` says
    // whether a final symbolic link is followed (a log the user named) or
    // refused (one found beside a capture, in a directory others may
    // share); the answer is kept for each path and policy.
    const HeldCrcLog& Get(const std::string& path, Tools::FinalLink link);

private:
    std::map<std::pair<std::string, Tools::FinalLink>, std::unique_ptr<HeldCrcLog>> held_;
};

// Where the CRC log of a capture in `directory` is: `named` when the user
// gave one (--log), followed as named; else the log beside it, whose link
// is refused.
struct CrcLogPlace {
    std::string path;
    Tools::FinalLink link = Tools::FinalLink::kRefuse;
};
CrcLogPlace CrcLogOf(const std::string& named, const std::string& directory);

// A log to be read only if something asks for it: most files need none.
class CrcLogRef {
public:
    CrcLogRef() = default;
    CrcLogRef(CrcLogs* logs, CrcLogPlace place) : logs_(logs), place_(std::move(place)) {}
    // The log, read at the first call; null where there is no place for one.
    const HeldCrcLog* get() const {
        return logs_ == nullptr ? nullptr : &logs_->Get(place_.path, place_.link);
    }
    const CrcLogPlace& place() const { return place_; }

private:
    CrcLogs* logs_ = nullptr;
    CrcLogPlace place_;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_CRC_LOGS_H
