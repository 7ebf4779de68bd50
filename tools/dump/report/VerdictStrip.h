// check's verdict on each captured frame drawn as one strip of SVG cells,
// for the report page.
#ifndef KALVOR_TOOLS_DUMP_REPORT_VERDICT_STRIP_H
#define KALVOR_TOOLS_DUMP_REPORT_VERDICT_STRIP_H

#include <string>
#include <vector>

#include "dump/checks/CrcCheck.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// The verdict of each captured frame as a strip of cells at most 760 units
// wide: runs of one verdict drawn as one cell with the frames it spans in
// its title; where frames outnumber the columns, each column shows the
// weightiest verdict of its frames, so a single mismatch among thousands
// still shows.
std::string VerdictStrip(const std::vector<CheckStep::Kind>& verdicts);

// No log frame for a captured frame, in StripTicks' `logFrames`.
constexpr uint64_t kNoLogFrame = ~uint64_t{0};

// Frame-number ticks for the strip of `frames` captured frames, at round
// captured frames: the log's frame numbers above it (from `logFrames`, one
// per captured frame), the captured frames' below. Two <svg> rows, as wide
// as the strip and a row title.
struct StripTickRows {
    std::string logRow;
    std::string captureRow;
};
StripTickRows StripTicks(const std::vector<uint64_t>& logFrames);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_VERDICT_STRIP_H
