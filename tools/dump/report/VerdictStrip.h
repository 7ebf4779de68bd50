// check's verdict on each captured frame drawn as one strip of SVG cells,
// for the report page.
#ifndef KALVOR_TOOLS_DUMP_REPORT_VERDICT_STRIP_H
#define KALVOR_TOOLS_DUMP_REPORT_VERDICT_STRIP_H

#include <string>
#include <vector>

#include "CrcCheck.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// The verdict of each captured frame as a strip of cells at most 760 units
// wide: runs of one verdict drawn as one cell with the frames it spans in
// its title; where frames outnumber the columns, each column shows the
// weightiest verdict of its frames, so a single mismatch among thousands
// still shows.
std::string VerdictStrip(const std::vector<CheckStep::Kind>& verdicts);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_VERDICT_STRIP_H
