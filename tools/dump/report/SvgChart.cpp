/*
 * Builds a line chart as one string of SVG markup. SvgLineChart first scans the series for the
 * number of x values and for +infinity, since both decide the layout; ValueTicks then gives the
 * range of the finite axis, and Frame says where that axis stands. These are handed to Polylines,
 * which maps each series to coordinates by the same formulas as the gridlines. The order of
 * appending is the order of painting, so the plot's background and gridlines come first and the
 * series last, on top.
 */
#include "dump/report/SvgChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "dump/report/ChartTicks.h"
#include "dump/report/HtmlText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// The plot is what the margins leave: 836 - 78 - 70 = 688 units wide and 230 - 30 - 40 = 160 high.
// Changing the width or a side margin means changing kChartColumns too, or the assertion below
// fails.
constexpr double kWidth = 836;
constexpr double kHeight = 230;
constexpr double kLeft = 78;   // room for the ticks and the value axis' title
constexpr double kRight = 70;  // room for a right-hand axis
constexpr double kTop = 30;
constexpr double kBottom = 40;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
static_assert(kPlotWidth == kChartColumns, "a summary is as wide as the chart");
// Identical (infinite) values get a band of their own above the finite
// axis: on it, a 26.6 dB frame among identical ones would be a hairline.
constexpr double kBand = 22;
constexpr double kBandGap = 6;

// The vertical layout. The defaults are a chart without a band; with one, top becomes 30 + 22 + 6
// = 58, height 160 - 22 - 6 = 132 and bandY 30 + 11 = 41. The axis ends at 190 either way, so the
// x labels can stay put.
struct Frame {
    double top = kTop;  // of the finite axis
    double height = kPlotHeight;
    double bandY = 0;  // the middle of the identical band
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

// One decimal, a tenth of a unit, bounds the text that each point of a long series adds.
std::string Coordinate(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

// Takes the range over the finite entries of values and highs, so that a summary's greatest values
// fit as well. Without one finite entry, low and high reach RoundTicks as +infinity and -infinity.
AxisTicks ValueTicks(const Chart& chart) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const ChartSeries& series : chart.series) {
        for (const std::vector<double>* values : {&series.values, &series.highs}) {
            for (double value : *values) {
                if (std::isfinite(value)) {
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
            }
        }
    }
    // A step of 10^-mostDecimals needs no more decimals; five of them span
    // an axis of six ticks at most.
    double span = chart.minimumSpan;
    if (chart.mostDecimals >= 0) {
        // Two decimals ask for a span of at least 5 * 0.01 = 0.05; the larger of this and
        // minimumSpan counts.
        span = std::max(span, 5 * std::pow(10.0, -chart.mostDecimals));
    }
    // Widens evenly about the middle: values from 32.51 to 32.53 with a span of 1 become 32.02 to
    // 33.02. The test of low keeps out the case of no finite value, where the middle would be
    // infinity minus infinity, a NaN.
    if (std::isfinite(low) && high - low < span) {
        const double middle = (low + high) / 2;
        low = middle - span / 2;
        high = middle + span / 2;
    }
    return RoundTicks(low, high);
}

// The series' points, a pixel column at a time when it has more values
// than columns; NaN ends a run of points. `count` x values in all, `per`
// of them to a value.
std::string Polylines(const ChartSeries& series, const AxisTicks& range, const Frame& frame,
                      uint64_t count, uint64_t per) {
    // The index counts x values from 0, without chart.firstX, which shifts only the labels. A
    // single x value stands in the middle, at 78 + 344 = 422, which also avoids a division by
    // zero.
    auto x = [&](double index) {
        return kLeft +
               (count > 1 ? index * kPlotWidth / static_cast<double>(count - 1) : kPlotWidth / 2);
    };
    // The infinities are placed before the formula, which has no finite result for them: +infinity
    // in the band, -infinity on the floor of the finite axis. range.high lands on frame.top and
    // range.low on the bottom edge.
    auto y = [&](double value) {
        if (std::isinf(value)) {
            return value > 0 ? frame.bandY : frame.top + frame.height;
        }
        return frame.top + (range.high - value) * frame.height / (range.high - range.low);
    };
    // A summary keeps up to two values a column: each is drawn, so that no
    // column is left out.
    const size_t columns = static_cast<size_t>(kPlotWidth) * (series.highs.empty() ? 1 : 2);
    // Rounded up, so that the groups never outnumber the columns: 2000 values without highs give
    // 2687 / 688 = 3 to a group, 667 groups in all.
    const size_t perColumn = std::max<size_t>(1, (series.values.size() + columns - 1) / columns);
    std::string out;
    std::string points;
    bool inBand = false;  // the points are identical values, in their band
    size_t pointCount = 0;
    // Ends the current run and empties its points. It reads inBand, so a change between band and
    // axis must flush before inBand is set. Band dashes leave pointCount at 0 and come out as a
    // polyline.
    auto flush = [&] {
        if (pointCount == 1 && !inBand) {
            // A lone value between gaps or identical ones: a dot, which a
            // line of one point would not draw.
            const size_t comma = points.find(',');
            // points holds a single "x,y " here: cutting at the comma and at the space gives the
            // circle's centre. It is cleared afterwards so that no polyline follows for the same
            // point.
            out += "<circle class=\"lone\" cx=\"" + points.substr(0, comma) + "\" cy=\"" +
                   points.substr(comma + 1, points.find(' ') - comma - 1) + "\" r=\"2.5\" fill=\"" +
                   series.colour + "\"/>";
            points.clear();
        }
        pointCount = 0;
        if (!points.empty()) {
            out += "<polyline" + std::string(inBand ? " class=\"identical\"" : "") +
                   " fill=\"none\" stroke=\"" + series.colour +
                   "\" stroke-width=\"1.5\" points=\"" + points + "\"/>";
            points.clear();
        }
    };
    for (size_t first = 0; first < series.values.size(); first += perColumn) {
        const size_t last = std::min(series.values.size(), first + perColumn);
        double low = std::numeric_limits<double>::quiet_NaN();
        double high = low;
        // NaN entries are passed over, so a gap shows only where the whole group is NaN. A finite
        // value wins over +infinity in low, so low is +infinity only when every number in the
        // group is.
        for (size_t i = first; i < last; ++i) {
            const double value = series.values[i];
            if (std::isnan(value)) {
                continue;
            }
            const double greatest = series.highs.empty() ? value : series.highs[i];
            low = std::isnan(low) ? value : std::min(low, value);
            high = std::isnan(high) ? greatest : std::max(high, greatest);
        }
        if (std::isnan(low)) {
            flush();
            continue;
        }
        // The last x the group covers, cut at count because the last value may stand for fewer.
        // With per 10, count 95 and the tenth value alone, the x values run from 90 to 94 and the
        // point stands at 92.
        const uint64_t lastX = std::min<uint64_t>(count, uint64_t{last} * per) - 1;
        const double at = static_cast<double>(uint64_t{first} * per + lastX) / 2;
        const bool band = std::isinf(low) && low > 0;
        if (band != inBand) {
            flush();
            inBand = band;
        }
        if (band) {
            // A dash a column wide, so that a lone identical frame shows.
            points += Coordinate(x(at) - 1.5) + "," + Coordinate(y(low)) + " " +
                      Coordinate(x(at) + 1.5) + "," + Coordinate(y(low)) + " ";
            continue;
        }
        // A group that mixes finite and identical values is drawn at its low only; a stroke to an
        // infinite high would run up into the band.
        const bool highInBand = std::isinf(high) && high > 0;
        points += Coordinate(x(at)) + "," + Coordinate(y(low)) + " ";
        ++pointCount;
        // Two points at one x make a vertical stroke from least to greatest, and count as two so
        // that flush does not take them for a lone dot.
        if (high != low && !highInBand) {
            points += Coordinate(x(at)) + "," + Coordinate(y(high)) + " ";
            ++pointCount;
        }
    }
    flush();
    return out;
}

// Only the text is escaped; anchor goes in as it is. y is the baseline, hence the 4 units callers
// add to centre a label on a tick.
std::string Text(double x, double y, const char* anchor, const std::string& text) {
    return "<text x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(y) + "\" text-anchor=\"" + anchor +
           "\">" + HtmlEscape(text) + "</text>";
}

}  // namespace

std::string SvgLineChart(const Chart& chart) {
    // A given xCount stands. Otherwise the longest series sets the count, and a shorter one ends
    // early instead of being stretched.
    uint64_t count = chart.xCount;
    bool anyInfinite = false;
    for (const ChartSeries& series : chart.series) {
        if (chart.xCount == 0) {
            count = std::max<uint64_t>(count, series.values.size());
        }
        for (const std::vector<double>* values : {&series.values, &series.highs}) {
            for (double value : *values) {
                anyInfinite = anyInfinite || (std::isinf(value) && value > 0);
            }
        }
    }
    const uint64_t per = chart.xCount == 0 ? 1 : std::max<uint64_t>(chart.xPerValue, 1);
    const AxisTicks range = ValueTicks(chart);
    Frame frame;
    if (anyInfinite) {
        frame.bandY = kTop + kBand / 2;
        frame.top = kTop + kBand + kBandGap;
        frame.height = kPlotHeight - kBand - kBandGap;
    }
    const std::string unit = chart.unit.empty() ? "" : " (" + chart.unit + ")";
    std::string svg = "<svg class=\"chart\" width=\"" + Number(kWidth) + "\" height=\"" +
                      Number(kHeight) + "\" viewBox=\"0 0 " + Number(kWidth) + " " +
                      Number(kHeight) + "\" role=\"img\" aria-label=\"" + HtmlEscape(chart.title) +
                      "\" font-family=\"sans-serif\" font-size=\"11\">";
    svg += "<title>" + HtmlEscape(chart.title) + "</title>";
    svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Coordinate(frame.top) + "\" width=\"" +
           Number(kPlotWidth) + "\" height=\"" + Coordinate(frame.height) +
           "\" fill=\"#fafafa\" stroke=\"#999\"/>";
    if (anyInfinite) {
        svg += "<rect class=\"identical-band\" x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) +
               "\" width=\"" + Number(kPlotWidth) + "\" height=\"" + Number(kBand) +
               "\" fill=\"#eef6ee\" stroke=\"#999\"/>";
        svg += Text(kLeft - 4, frame.bandY + 4, "end", "identical");
    }
    svg += "<g font-weight=\"bold\">" + Text(kLeft, 16, "start", chart.title) + "</g>";
    // The legend, right-aligned on the title's line.
    double legendX = kLeft + kPlotWidth;
    // Goes backwards from the right edge, so that the names read in the series' order. A name of
    // four characters counts as 28 wide: ending at 766, it has its swatch at 766 - 28 - 14 = 724,
    // and the next name ends at 766 - 54 = 712.
    for (auto series = chart.series.rbegin(); series != chart.series.rend(); ++series) {
        // Text widths are guessed: about 7 units a character at this size.
        const double textWidth = 7.0 * static_cast<double>(series->name.size());
        svg += Text(legendX, 16, "end", series->name);
        svg += "<rect x=\"" + Coordinate(legendX - textWidth - 14) +
               "\" y=\"7\" width=\"10\" height=\"10\" fill=\"" + series->colour + "\"/>";
        legendX -= textWidth + 26;
    }
    // The value axis: round ticks with light gridlines, its title turned
    // along it.
    svg += "<g class=\"y-ticks\">";
    // The position must follow the same formula as y in Polylines, or the lines would not agree
    // with their labels.
    for (double value : range.values) {
        const double at =
            frame.top + (range.high - value) * frame.height / (range.high - range.low);
        svg += "<line x1=\"" + Number(kLeft) + "\" x2=\"" + Number(kLeft + kPlotWidth) +
               "\" y1=\"" + Coordinate(at) + "\" y2=\"" + Coordinate(at) +
               "\" stroke=\"#e3e3e3\"/>";
        svg += Text(kLeft - 4, at + 4, "end", TickText(range, value));
    }
    svg += "</g>";
    if (chart.rightScale > 0) {
        // The same ticks scaled, in the decimals the scaled step needs.
        AxisTicks right = range;
        // A scale of 100 takes two decimals away, and one of 0.05 adds two, its logarithm of about
        // -1.3 being rounded down to -2. Only the decimals of this copy differ; the positions stay
        // those of the left ticks.
        right.decimals = std::max(
            0, range.decimals - static_cast<int>(std::floor(std::log10(chart.rightScale))));
        svg += "<g class=\"right-ticks\">";
        for (double value : range.values) {
            const double at =
                frame.top + (range.high - value) * frame.height / (range.high - range.low);
            svg += Text(kLeft + kPlotWidth + 4, at + 4, "start",
                        TickText(right, value * chart.rightScale));
        }
        svg += "</g>";
        const double middle = frame.top + frame.height / 2;
        svg += "<text class=\"right-title\" x=\"" + Number(kWidth - 6) + "\" y=\"" +
               Coordinate(middle) + "\" text-anchor=\"middle\" transform=\"rotate(90 " +
               Number(kWidth - 6) + " " + Coordinate(middle) + ")\">" +
               HtmlEscape(chart.rightTitle) + "</text>";
    }
    const std::string yTitle = (chart.yLabel.empty() ? std::string("value") : chart.yLabel) + unit;
    svg += "<text class=\"y-title\" x=\"12\" y=\"" + Coordinate(frame.top + frame.height / 2) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 12 " +
           Coordinate(frame.top + frame.height / 2) + ")\">" + HtmlEscape(yTitle) + "</text>";
    // The running-number axis: whole numbers only.
    if (count > 0) {
        const double firstX = static_cast<double>(chart.firstX);
        const double lastX = static_cast<double>(chart.firstX + count - 1);
        AxisTicks xs = RoundTicks(firstX, count > 1 ? lastX : firstX);
        svg += "<g class=\"x-ticks\">";
        for (double value : xs.values) {
            // Round ticks may fall outside the data or between whole numbers, as 2.5 would; those
            // are skipped. The 1e-9 allows for rounding at both ends.
            if (value < firstX - 1e-9 || value > lastX + 1e-9 || value != std::floor(value)) {
                continue;
            }
            // A single x value is centred as in Polylines, since lastX - firstX is 0 then.
            const double at = kLeft + (count > 1 ? (value - firstX) * kPlotWidth / (lastX - firstX)
                                                 : kPlotWidth / 2);
            svg += "<line x1=\"" + Coordinate(at) + "\" x2=\"" + Coordinate(at) + "\" y1=\"" +
                   Coordinate(frame.top) + "\" y2=\"" + Coordinate(frame.top + frame.height + 4) +
                   "\" stroke=\"#e3e3e3\"/>";
            svg += Text(at, kTop + kPlotHeight + 15, "middle", Number(value));
        }
        svg += "</g>";
    }
    svg += Text(kLeft + kPlotWidth / 2, kHeight - 6, "middle", chart.xLabel);
    // Reached only when no xCount is given and no series holds a value.
    if (count == 0) {
        svg += Text(kLeft + kPlotWidth / 2, kTop + kPlotHeight / 2, "middle", "no values");
    }
    for (const ChartSeries& series : chart.series) {
        svg += Polylines(series, range, frame, count, per);
    }
    return svg + "</svg>";
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
