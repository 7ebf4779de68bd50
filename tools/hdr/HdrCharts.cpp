/*
 * Turns an HDR log into four charts that share one axis, a place for each log line. A single pass
 * through RecordReader adds a value or a gap to every series of the first three charts. Percentile
 * series are gathered in a map by percentage, because which ones exist is known only after the
 * last line, and become the fourth chart at the end.
 */
#include "HdrCharts.h"

#include <limits>
#include <map>

#include "Hdr10PlusRecord.h"
#include "HdrRecordReader.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// NaN marks a missing value because 0 is a valid reading. It compares unequal even to itself, so
// test for it with std::isnan.
const double kGap = std::numeric_limits<double>::quiet_NaN();

// Colours told apart on a white page, for up to 15 percentiles.
const char* const kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf",
                                "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173"};

}  // namespace

// Counts and problems add to what out already holds; charts is set only once the whole log was
// read.
Tools::Status ChartHdrLog(const std::string& path, HdrCharts& out) {
    RecordReader reader(path);
    // The log is found by its name in the dump directory: a link planted
    // there is not read through.
    if (Tools::Status status = reader.Open(Tools::FinalLink::kRefuse); !status.ok()) {
        return status;
    }
    Chart maxscl{"maxscl, window 0",
                 "record",
                 "",
                 1,
                 {{"R", "#c0392b", {}}, {"G", "#27ae60", {}}, {"B", "#2980b9", {}}}};
    Chart average{"average maxRGB, window 0", "record", "", 1, {{"average maxRGB", "#2c3e50", {}}}};
    Chart targeted{"targeted system display maximum luminance",
                   "record",
                   "cd/m²",
                   1,
                   {{"luminance", "#8e44ad", {}}}};
    // One series per percentage, in the order of the percentages.
    std::map<uint8_t, std::vector<double>> percentiles;
    uint64_t index = 0;
    Tools::Hdr10PlusRecord record;
    uint64_t number = 0;
    std::string problem;
    while (reader.NextLine(record, number, problem)) {
        ++out.lines;
        const bool read = problem.empty();
        if (!read && out.problems.size() < kHdrProblemsKept) {
            out.problems.push_back("line " + std::to_string(number) + ": " + problem);
        }
        // Points into record, which the next NextLine call fills again, so it holds for this turn
        // only.
        const Tools::Hdr10PlusWindow* window = read ? &record.windows[0] : nullptr;
        for (int c = 0; c < 3; ++c) {
            maxscl.series[c].values.push_back(read ? window->maxscl[c] : kGap);
        }
        average.series[0].values.push_back(read ? window->averageMaxrgb : kGap);
        targeted.series[0].values.push_back(read ? record.targetedSystemDisplayMaximumLuminance
                                                 : kGap);
        if (read) {
            ++out.records;
            for (const Tools::Hdr10PlusPercentile& p : window->distribution) {
                std::vector<double>& values = percentiles[p.percentage];
                // Pads the lines since this percentage was last seen: first met at index 3, it
                // gets three gaps and its value lands at place 3. If a record repeats a
                // percentage, the resize drops the earlier value and the last one stays.
                values.resize(index, kGap);
                values.push_back(p.percentile);
            }
        }
        ++index;
    }
    // Lines that are no records are the charts' gaps; a read error fails.
    if (!reader.ReadStatus().ok()) {
        return reader.ReadStatus();
    }
    Chart distribution{"distribution percentiles, window 0", "record", "", 1, {}};
    size_t colour = 0;
    for (auto& [percentage, values] : percentiles) {
        // Percentages absent from the last lines are still short here.
        values.resize(index, kGap);
        distribution.series.push_back(
            {std::to_string(percentage) + "%",
             kPalette[colour++ % (sizeof(kPalette) / sizeof(kPalette[0]))], std::move(values)});
    }
    out.charts = {std::move(maxscl), std::move(average), std::move(targeted),
                  std::move(distribution)};
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
