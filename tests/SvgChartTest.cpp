// The report's SVG line charts: one bad value among thousands, gaps,
// identical frames in a band of their own, axes that do not magnify noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "dump/report/SvgChart.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using namespace Vendor::Kalvor::Testing;

// The y of every point of the chart's polylines.
std::vector<double> PointYs(const std::string& svg) {
    std::vector<double> ys;
    // The text searched for is eight characters long, so at + 8 is the first coordinate, and the
    // next search starts at at + 1 so that the same attribute is not found again.
    for (size_t at = svg.find("points=\""); at != std::string::npos;
         at = svg.find("points=\"", at + 1)) {
        const size_t end = svg.find('"', at + 8);
        const std::string points = svg.substr(at + 8, end - at - 8);
        // Each comma is taken as the middle of an "x,y" pair, and atof stops at the first
        // character that cannot belong to the number: "10,20 30,40" gives 20 and 40.
        for (size_t comma = points.find(','); comma != std::string::npos;
             comma = points.find(',', comma + 1)) {
            ys.push_back(std::atof(points.c_str() + comma + 1));
        }
    }
    return ys;
}

TEST(SvgChartTest, OneBadValueAmongThousandsShowsAndGapsAndInfinitiesDraw) {
    Chart chart;
    chart.title = "PSNR <per> frame";
    chart.xLabel = "frame";
    chart.unit = "dB";
    chart.yLabel = "PSNR";
    std::vector<double> values(20000, 40.0);
    // The odd index matters: a chart thinned by keeping every tenth value would step from 12340 to
    // 12350 and lose this dip.
    values[12345] = 20.0;
    chart.series = {{"Y", "#000", values}};
    const std::string svg = SvgLineChart(chart);
    EXPECT_NE(svg.find("PSNR &lt;per&gt; frame"), std::string::npos);
    EXPECT_NE(svg.find(">PSNR (dB)</text>"), std::string::npos) << "the value axis' title";
    EXPECT_NE(svg.find(">15000</text>"), std::string::npos) << "round frame ticks";
    const std::vector<double> ys = PointYs(svg);
    ASSERT_FALSE(ys.empty());
    EXPECT_LT(ys.size(), 2000u) << "a point or two per pixel column, not one per value";
    // SVG's y grows downwards, so the largest y is the lowest point drawn, and the difference
    // below is positive when the dip is visible.
    const double lowest = *std::max_element(ys.begin(), ys.end());
    const double highest = *std::min_element(ys.begin(), ys.end());
    EXPECT_GT(lowest - highest, 100) << "the one bad frame reaches the chart's bottom";

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Identical frames: a band of their own above the finite axis, whose
    // top tick is a round value of the finite range, not "identical".
    chart.series = {{"Y", "#000", {30, 31, nan, 33, inf, inf, 34, 26.6}}};
    const std::string gapped = SvgLineChart(chart);
    // The NaN and each change between finite and infinite values end a line. That leaves 30-31,
    // then 33 with no neighbour to join, then the two infinities, then 34-26.6: three lines and
    // one dot.
    EXPECT_EQ(Occurrences(gapped, "<polyline"), 3u) << "30-31, the identical run, 34-26.6";
    EXPECT_EQ(Occurrences(gapped, "<circle class=\"lone\""), 1u) << "33, alone between them";
    const size_t band = gapped.find("<rect class=\"identical-band\"");
    ASSERT_NE(band, std::string::npos);
    EXPECT_NE(gapped.find(">identical</text>"), std::string::npos);
    const double bandY = std::atof(gapped.c_str() + gapped.find("y=\"", band) + 3);
    const double bandHeight = std::atof(gapped.c_str() + gapped.find("height=\"", band) + 8);
    const size_t run = gapped.find("<polyline class=\"identical\"");
    ASSERT_NE(run, std::string::npos);
    // Only this one element is handed to PointYs, from its opening tag to its "/>", so no finite
    // point is held to the band's limits.
    for (double y : PointYs(gapped.substr(run, gapped.find("/>", run) - run))) {
        EXPECT_GT(y, bandY);
        EXPECT_LT(y, bandY + bandHeight) << "in the band";
    }
    // The same chart with the identical run's element cut out, so that every y still found belongs
    // to a finite value. The lone dot has no points attribute and is not among them.
    const std::string finite = gapped.substr(0, run) + gapped.substr(gapped.find("/>", run));
    for (double y : PointYs(finite)) {
        EXPECT_GT(y, bandY + bandHeight) << "finite values below the band";
    }
    EXPECT_NE(gapped.find(">34</text>"), std::string::npos) << "26.6 to 34: ticks of 2";
    EXPECT_EQ(gapped.find(">34.0000"), std::string::npos);

    chart.series = {{"Y", "#000", {}}};
    EXPECT_NE(SvgLineChart(chart).find("no values"), std::string::npos);
}

// The labels of the value axis, in order.
std::vector<std::string> ValueTicks(const std::string& svg) {
    std::vector<std::string> labels;
    const size_t group = svg.find("<g class=\"y-ticks\">");
    const size_t end = svg.find("</g>", group);
    // Comparing with end keeps the search inside the group. It also stops the loop when no label
    // is left, as npos is the largest size_t. If the group itself is missing, the list comes back
    // empty and the caller's size check fails.
    for (size_t at = svg.find("<text", group); at < end; at = svg.find("<text", at + 1)) {
        const size_t open = svg.find('>', at) + 1;
        labels.push_back(svg.substr(open, svg.find("</text>", open) - open));
    }
    return labels;
}

TEST(SvgChartTest, AFiniteAxisSpansItsMinimumInTheDecimalsPrintedElsewhere) {
    struct Case {
        const char* what;
        std::vector<double> values;
        // The cases with 0 here and -1 below show the chart without either limit.
        double minimumSpan;
        int mostDecimals;
        double low;  // the axis' ends: its first and last labels
        double high;
        size_t decimals;  // of every label
    } cases[] = {
        {"three altered frames within 0.015 dB, PSNR's 1 dB and two decimals",
         {32.510, 32.525, 32.515},
         1,
         2,
         32.0,
         33.5,
         1},
        {"the same without a minimum: the noise fills the chart",
         {32.510, 32.525, 32.515},
         0,
         -1,
         32.510,
         32.525,
         3},
        {"two decimals alone keep the ticks to them",
         {32.510, 32.525, 32.515},
         0,
         2,
         32.49,
         32.55,
         2},
        {"a span above the minimum is drawn as it is", {20, 35, 48}, 1, 2, 20, 50, 0},
        {"whole cd/m2 for a luminance that never moves", {1000, 1000}, 10, 0, 995, 1005, 0},
    };
    for (const Case& c : cases) {
        // A new chart for each case, so no limit carries over from the case before.
        Chart chart;
        chart.title = "PSNR per frame";
        chart.xLabel = "frame";
        chart.unit = "dB";
        chart.series = {{"Y", "#2c3e50", c.values}};
        chart.minimumSpan = c.minimumSpan;
        chart.mostDecimals = c.mostDecimals;
        const std::vector<std::string> labels = ValueTicks(SvgLineChart(chart));
        // This must stop the test, not just record a failure: front() and back() on an empty list
        // are undefined.
        ASSERT_GE(labels.size(), 2u) << c.what;
        // In the first case the values have their middle at 32.5175, so 1 dB around it runs from
        // 32.0175 to 33.0175. Rounded outwards to halves, that is the expected 32.0 to 33.5.
        EXPECT_NEAR(std::atof(labels.front().c_str()), c.low, 1e-9) << c.what;
        EXPECT_NEAR(std::atof(labels.back().c_str()), c.high, 1e-9) << c.what;
        for (const std::string& label : labels) {
            const size_t dot = label.find('.');
            // Counts the characters after the point: "32.0" has size 4 and its point at 2, which
            // leaves 1. A label without a point has no decimals.
            EXPECT_EQ(dot == std::string::npos ? 0 : label.size() - dot - 1, c.decimals)
                << c.what << ": " << label;
        }
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
