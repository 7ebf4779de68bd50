#include "SvgChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "HtmlText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

constexpr double kWidth = 760;
constexpr double kHeight = 230;
constexpr double kLeft = 60;
constexpr double kRight = 12;
constexpr double kTop = 30;
constexpr double kBottom = 34;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
static_assert(kPlotWidth == kChartColumns, "a summary is as wide as the chart");

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

std::string Coordinate(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

struct Range {
    double low = 0;
    double high = 1;
};

Range ValueRange(const Chart& chart) {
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
    if (!(low <= high)) {
        return Range{};
    }
    if (low == high) {
        return Range{low - 1, high + 1};
    }
    const double margin = (high - low) * 0.05;
    return Range{low - margin, high + margin};
}

// The series' points, a pixel column at a time when it has more values
// than columns; NaN ends a run of points. `count` x values in all, `per`
// of them to a value.
std::string Polylines(const ChartSeries& series, const Range& range, uint64_t count, uint64_t per) {
    auto x = [&](double index) {
        return kLeft +
               (count > 1 ? index * kPlotWidth / static_cast<double>(count - 1) : kPlotWidth / 2);
    };
    auto y = [&](double value) {
        if (std::isinf(value)) {
            return value > 0 ? kTop : kTop + kPlotHeight;
        }
        return kTop + (range.high - value) * kPlotHeight / (range.high - range.low);
    };
    // A summary keeps up to two values a column: each is drawn, so that no
    // column is left out.
    const size_t columns = static_cast<size_t>(kPlotWidth) * (series.highs.empty() ? 1 : 2);
    const size_t perColumn = std::max<size_t>(1, (series.values.size() + columns - 1) / columns);
    std::string out;
    std::string points;
    auto flush = [&] {
        if (!points.empty()) {
            out += "<polyline fill=\"none\" stroke=\"" + std::string(series.colour) +
                   "\" stroke-width=\"1.5\" points=\"" + points + "\"/>";
            points.clear();
        }
    };
    for (size_t first = 0; first < series.values.size(); first += perColumn) {
        const size_t last = std::min(series.values.size(), first + perColumn);
        double low = std::numeric_limits<double>::quiet_NaN();
        double high = low;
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
        const uint64_t lastX = std::min<uint64_t>(count, uint64_t{last} * per) - 1;
        const double at = static_cast<double>(uint64_t{first} * per + lastX) / 2;
        points += Coordinate(x(at)) + "," + Coordinate(y(low)) + " ";
        if (high != low) {
            points += Coordinate(x(at)) + "," + Coordinate(y(high)) + " ";
        }
    }
    flush();
    return out;
}

std::string Text(double x, double y, const char* anchor, const std::string& text) {
    return "<text x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(y) + "\" text-anchor=\"" + anchor +
           "\">" + HtmlEscape(text) + "</text>";
}

}  // namespace

std::string SvgLineChart(const Chart& chart) {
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
    const Range range = ValueRange(chart);
    const std::string unit = chart.unit.empty() ? "" : " " + chart.unit;
    std::string svg = "<svg class=\"chart\" width=\"" + Number(kWidth) + "\" height=\"" +
                      Number(kHeight) + "\" viewBox=\"0 0 " + Number(kWidth) + " " +
                      Number(kHeight) + "\" role=\"img\" aria-label=\"" + HtmlEscape(chart.title) +
                      "\" font-family=\"sans-serif\" font-size=\"11\">";
    svg += "<title>" + HtmlEscape(chart.title) + "</title>";
    svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) + "\" width=\"" +
           Number(kPlotWidth) + "\" height=\"" + Number(kPlotHeight) +
           "\" fill=\"#fafafa\" stroke=\"#999\"/>";
    svg += "<g font-weight=\"bold\">" + Text(kLeft, 16, "start", chart.title) + "</g>";
    // The legend, right-aligned on the title's line.
    double legendX = kWidth - kRight;
    for (auto series = chart.series.rbegin(); series != chart.series.rend(); ++series) {
        // Text widths are guessed: about 7 units a character at this size.
        const double textWidth = 7.0 * static_cast<double>(series->name.size());
        svg += Text(legendX, 16, "end", series->name);
        svg += "<rect x=\"" + Coordinate(legendX - textWidth - 14) +
               "\" y=\"7\" width=\"10\" height=\"10\" fill=\"" + series->colour + "\"/>";
        legendX -= textWidth + 26;
    }
    svg += Text(kLeft - 4, kTop + 4, "end", Number(range.high) + unit);
    svg += Text(kLeft - 4, kTop + kPlotHeight, "end", Number(range.low) + unit);
    svg += Text(kLeft, kHeight - 18, "start", chart.xLabel + " " + std::to_string(chart.firstX));
    if (count > 1) {
        svg += Text(kLeft + kPlotWidth, kHeight - 18, "end",
                    chart.xLabel + " " + std::to_string(chart.firstX + count - 1));
    }
    if (anyInfinite) {
        svg += Text(kLeft + kPlotWidth / 2, kHeight - 4, "middle",
                    "identical (infinite) values on the top edge");
    }
    if (count == 0) {
        svg += Text(kLeft + kPlotWidth / 2, kTop + kPlotHeight / 2, "middle", "no values");
    }
    for (const ChartSeries& series : chart.series) {
        svg += Polylines(series, range, count, per);
    }
    return svg + "</svg>";
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
