// Line charts as inline SVG, for the report page: one or more series over
// a running number (a frame, a record), drawn without any script.
#ifndef KALVOR_TOOLS_DUMP_REPORT_SVG_CHART_H
#define KALVOR_TOOLS_DUMP_REPORT_SVG_CHART_H

#include <cstdint>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct ChartSeries {
    std::string name;
    const char* colour;  // an SVG colour: "#c0392b"
    // One value per x; NaN leaves a gap, +infinity (an identical plane's
    // PSNR) is drawn on the chart's top edge.
    std::vector<double> values;
};

struct Chart {
    std::string title;
    std::string xLabel;   // "frame", "record"
    std::string unit;     // of the values: "dB", "cd/m²"
    uint64_t firstX = 0;  // the x of the first value
    std::vector<ChartSeries> series;
};

// The chart as an <svg> element. The series' names, the title and the
// ranges of both axes are text in it. A series longer than the chart is
// wide is drawn as each pixel column's least and greatest value, so that
// a single bad frame among thousands still shows.
std::string SvgLineChart(const Chart& chart);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_SVG_CHART_H
