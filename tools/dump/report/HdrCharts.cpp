#include "dump/report/HdrCharts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "dump/commands/HdrOrder.h"
#include "hdr/Hdr10PlusRecord.h"
#include "hdr/HdrRecordReader.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

const double kGap = std::numeric_limits<double>::quiet_NaN();

// Colours told apart on a white page, for up to 15 percentiles.
const char* const kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf",
                                "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173"};

// A long log is summarised as it is read: each chart value stands for
// `per` lines, the least and the greatest of their values, and `per`
// doubles whenever the values would be more than twice the chart's
// columns (the chart draws each of them). Memory stays a few thousand
// values a series, whatever the log's length, and every line's values
// count towards what the chart shows.
struct Summary {
    uint64_t per = 1;    // lines to a value
    uint64_t lines = 0;  // read so far
    bool Full() const { return lines / per >= 2 * kChartColumns; }
    uint64_t Bin() const { return lines / per; }
    void Fold() { per *= 2; }
    void Next() { ++lines; }
};

struct SeriesBins {
    std::vector<double> lows;
    std::vector<double> highs;

    // Bins up to `bin`, the ones not reached yet gaps.
    void Reach(uint64_t bin) {
        if (lows.size() <= bin) {
            lows.resize(static_cast<size_t>(bin + 1), kGap);
            highs.resize(static_cast<size_t>(bin + 1), kGap);
        }
    }
    void Put(uint64_t bin, double value) {
        double& low = lows[static_cast<size_t>(bin)];
        double& high = highs[static_cast<size_t>(bin)];
        low = std::isnan(low) ? value : std::min(low, value);
        high = std::isnan(high) ? value : std::max(high, value);
    }
    // Two bins into one: a gap only where both were.
    void Fold() {
        const size_t folded = (lows.size() + 1) / 2;
        for (size_t i = 0; i < folded; ++i) {
            const size_t a = 2 * i;
            const size_t b = std::min(a + 1, lows.size() - 1);
            lows[i] = std::fmin(lows[a], lows[b]);
            highs[i] = std::fmax(highs[a], highs[b]);
        }
        lows.resize(folded);
        highs.resize(folded);
    }
    // As the chart's series: a bin for every line read, the last one's
    // included.
    void Into(const Summary& summary, ChartSeries& series) {
        if (summary.lines == 0) {
            lows.clear();
            highs.clear();
        } else {
            Reach((summary.lines - 1) / summary.per);
        }
        series.values = std::move(lows);
        if (summary.per > 1) {
            series.highs = std::move(highs);
        }
    }
};

// maxRGB codes (1/100000) as the linear values FFmpeg reads, with their
// luminance for PQ content on the right: linear 1.0 is 10000 cd/m².
void InLinearUnits(Chart& chart) {
    for (ChartSeries& series : chart.series) {
        for (std::vector<double>* values : {&series.values, &series.highs}) {
            for (double& value : *values) {
                value /= 100000;  // NaN, a gap, stays one
            }
        }
    }
    chart.unit = "linear";
    // hdr prints linear values in the five decimals the codes have; a
    // tenth of a percent of the range (10 cd/m² for PQ) is the least span
    // worth a chart's height.
    chart.mostDecimals = 5;
    chart.minimumSpan = 0.001;
    chart.rightScale = 10000;
    chart.rightTitle = "PQ luminance (cd/m²)";
}

}  // namespace

Tools::Status ChartHdrLog(const std::string& path, HdrCharts& out) {
    RecordReader reader(path);
    // The log is found by its name in the dump directory: a link planted
    // there is not read through.
    if (Tools::Status status = reader.Open(Tools::FinalLink::kRefuse); !status.ok()) {
        return status;
    }
    HdrOrder order;
    if (Tools::Status status = FindHdrOrder(path, Tools::FinalLink::kRefuse, order); !status.ok()) {
        return status;
    }
    out.order = order.Words();
    const char* axis = order.display ? "picture (display order)" : "record (call order)";
    // A line's bin is that of its place: folding two bins into one keeps
    // the places of the lines already put.
    Summary summary;
    Chart maxscl{"maxscl, window 0",
                 axis,
                 "",
                 1,
                 {{"R", "#c0392b", {}}, {"G", "#27ae60", {}}, {"B", "#2980b9", {}}}};
    Chart average{"average maxRGB, window 0", axis, "", 1, {{"average maxRGB", "#2c3e50", {}}}};
    Chart targeted{"targeted system display maximum luminance",
                   axis,
                   "cd/m²",
                   1,
                   {{"luminance", "#8e44ad", {}}}};
    targeted.yLabel = "luminance";
    // Whole cd/m², as the records hold and hdr prints them.
    targeted.mostDecimals = 0;
    targeted.minimumSpan = 10;
    // One series per percentage, in the order of the percentages.
    std::map<uint8_t, SeriesBins> percentiles;
    SeriesBins scl[3];
    SeriesBins averages;
    SeriesBins luminances;
    auto each = [&](auto&& apply) {
        for (SeriesBins& bins : scl) {
            apply(bins);
        }
        apply(averages);
        apply(luminances);
        for (auto& entry : percentiles) {
            apply(entry.second);
        }
    };
    Tools::Hdr10PlusRecord record;
    uint64_t number = 0;
    std::string problem;
    while (reader.NextLine(record, number, problem)) {
        ++out.lines;
        const bool read = problem.empty();
        if (!read && out.problems.size() < kHdrProblemsKept) {
            out.problems.push_back("line " + std::to_string(number) + ": " + problem);
        }
        if (summary.Full()) {
            each([](SeriesBins& bins) { bins.Fold(); });
            summary.Fold();
        }
        const uint64_t bin = order.PlaceOf(number - 1) / summary.per;
        // A line that is no record leaves its bin as it is: a gap when the
        // bin is that line alone.
        each([&](SeriesBins& bins) { bins.Reach(bin); });
        if (read) {
            ++out.records;
            const Tools::Hdr10PlusWindow& window = record.windows[0];
            for (int c = 0; c < 3; ++c) {
                scl[c].Put(bin, window.maxscl[c]);
            }
            averages.Put(bin, window.averageMaxrgb);
            luminances.Put(bin, record.targetedSystemDisplayMaximumLuminance);
            for (const Tools::Hdr10PlusPercentile& p : window.distribution) {
                SeriesBins& bins = percentiles[p.percentage];
                bins.Reach(bin);
                bins.Put(bin, p.percentile);
            }
        }
        summary.Next();
    }
    // Lines that are no records are the charts' gaps; a read error fails.
    if (!reader.ReadStatus().ok()) {
        return reader.ReadStatus();
    }
    for (int c = 0; c < 3; ++c) {
        scl[c].Into(summary, maxscl.series[c]);
    }
    averages.Into(summary, average.series[0]);
    luminances.Into(summary, targeted.series[0]);
    Chart distribution{"distribution percentiles, window 0", axis, "", 1, {}};
    size_t colour = 0;
    for (auto& [percentage, bins] : percentiles) {
        distribution.series.push_back(
            {std::to_string(percentage) + "%",
             kPalette[colour++ % (sizeof(kPalette) / sizeof(kPalette[0]))],
             {},
             {}});
        bins.Into(summary, distribution.series.back());
    }
    for (Chart* chart : {&maxscl, &average, &targeted, &distribution}) {
        chart->xPerValue = summary.per;
        chart->xCount = summary.lines;
    }
    maxscl.yLabel = "maxscl";
    average.yLabel = "average maxRGB";
    distribution.yLabel = "percentile";
    for (Chart* chart : {&maxscl, &average, &distribution}) {
        InLinearUnits(*chart);
    }
    out.charts = {std::move(maxscl), std::move(average), std::move(targeted),
                  std::move(distribution)};
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
