// The HDR log's HDR10+ records as charts over the record number, for the
// report page: window 0's maxscl and average maxRGB, the targeted system
// display's maximum luminance, and window 0's distribution percentiles.
// maxRGB values are shown linear (the code / 100000, as FFmpeg reads them)
// with their luminance for PQ content beside, the targeted luminance in
// cd/m².
#ifndef KALVOR_TOOLS_HDR_HDR_CHARTS_H
#define KALVOR_TOOLS_HDR_HDR_CHARTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/report/SvgChart.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct HdrCharts {
    std::vector<Chart> charts;
    uint64_t lines = 0;    // lines of the log
    uint64_t records = 0;  // of them, HDR10+ records
    // The lines that are no record ("line 7: cut short at byte 12: ..."),
    // the first kHdrProblemsKept of them.
    std::vector<std::string> problems;
    // The order along the charts: call order, or display order where the
    // run's decoder-input stream beside the log gives it (HdrOrder.h).
    std::string order;
};

constexpr size_t kHdrProblemsKept = 20;

// Reads the log at `path` a line at a time: a line that is no HDR10+
// record is a gap in the charts and a problem named. A failure only when
// the log cannot be read, or is a FIFO, a device or a symbolic link (the
// log is found in a shared directory: a link there is not followed).
Tools::Status ChartHdrLog(const std::string& path, HdrCharts& out);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_HDR_HDR_CHARTS_H
