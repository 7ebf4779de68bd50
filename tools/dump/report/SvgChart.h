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
    // PSNR) is drawn in a band of its own above the finite axis, labelled
    // "identical".
    std::vector<double> values;
    // Empty, or one per value for a summary (Chart::xPerValue): each value
    // is then the least of its x values and `highs` holds the greatest.
    std::vector<double> highs = {};
};

// The chart's pixel columns: a series longer than this is drawn a column
// at a time, so a summary of about twice as many values shows all there is.
constexpr size_t kChartColumns = 688;

struct Chart {
    std::string title;
    std::string xLabel;   // "frame", "record"
    std::string unit;     // of the values: "dB", "cd/m²"
    uint64_t firstX = 0;  // the x of the first value
    std::vector<ChartSeries> series;
    // A summary of a long run: each value stands for this many x values
    // (the last for the rest), xCount of them in all.
    uint64_t xPerValue = 1;
    uint64_t xCount = 0;      // 0: one x per value
    std::string yLabel = {};  // what the values are: "PSNR"; the unit is added
    // A second value axis on the right, each tick the left one's times
    // rightScale (0: none), titled rightTitle: luminance beside a linear
    // value.
    double rightScale = 0;
    std::string rightTitle = {};
    // The least span the finite axis shows, in the values' unit, so that
    // noise is not drawn as a swing: 1 dB for PSNR, where three frames at
    // 32.51 to 32.53 dB would otherwise fill the chart's height. 0: none.
    double minimumSpan = 0;
    // The decimals the values are printed with elsewhere (compare's two
    // for PSNR): no tick label carries more. -1: as the ticks need.
    int mostDecimals = -1;
};

// The chart as an <svg> element. The series' names, the title, both axes'
// titles and their round ticks (light gridlines across) are text in it. A series longer than the
// chart is wide is drawn as each pixel column's least and greatest value, so that a single bad
// frame among thousands still shows.
std::string SvgLineChart(const Chart& chart);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_SVG_CHART_H
