// The report page's sections of the side-data logs: the HDR10+ records as
// charts, the ROI log's lines.
#ifndef KALVOR_TOOLS_DUMP_REPORT_REPORT_LOG_SECTIONS_H
#define KALVOR_TOOLS_DUMP_REPORT_REPORT_LOG_SECTIONS_H

#include <string>

#include "cli/Status.h"
#include "dump/report/ReportPage.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Whether anything is at a log's name, a dangling link or a FIFO included:
// what cannot be read there is named on the page, never passed over.
bool LogPresent(const std::string& path);

// The HDR log's HDR10+ records as charts over the record number, and the
// lines that are no record named; nothing when there is no log.
Tools::Status HdrSection(Page& page, const std::string& path);

// The ROI log's lines as they are, escaped; a long log is cut with a count
// of what is left out, a long line likewise. Nothing when there is no log.
Tools::Status RoiSection(Page& page, const std::string& path);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_REPORT_LOG_SECTIONS_H
