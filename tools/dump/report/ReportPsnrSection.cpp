/*
 * Compares a capture with a reference frame by frame and puts the result as a chart of three
 * lines, one a plane, with a sentence of counts below. The heading and the notes on the reference
 * go out first, so they stand even where there is nothing to compare. Then values are gathered for
 * the frames both sides have, and the chart is put only once the loop is through.
 */
#include "dump/report/ReportSections.h"

#include <algorithm>

#include "dump/checks/Compare.h"
#include "dump/report/HtmlText.h"
#include "dump/report/ReportFigures.h"
#include "dump/report/SvgChart.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::Status;

Status PsnrSection(Page& page, CompareSource& a, CompareSource* reference, const Status& referenced,
                   const std::string& against, const std::string& title,
                   const std::vector<std::string>& said, ProgressLine& progress) {
    page.Put("<h3>PSNR against " + HtmlEscape(Tools::BaseName(against)) + "</h3>");
    for (const std::string& line : said) {
        page.Put("<p class=\"reference-start\">" + HtmlEscape(line) + "</p>");
    }
    // Without a reference the reason goes on the page and the report carries on; only a usage
    // error is handed back to the caller.
    if (reference == nullptr) {
        page.Put("<p class=\"failure\">" + HtmlEscape(referenced.message()) + "</p>");
        return referenced.IsUsage() ? referenced : Status::Ok();
    }
    CompareSource& b = *reference;
    // The shorter side sets the length: a capture of 30 frames against a reference with 25 gives
    // 25 compared, and the sentence at the end names both counts.
    const uint64_t frames = std::min(a.Frames(), b.Frames());
    Chart chart;
    chart.title = "PSNR per frame";
    chart.xLabel = "frame";
    chart.unit = "dB";
    chart.yLabel = "PSNR";
    // compare prints two decimals; below a decibel a PSNR chart shows noise.
    chart.minimumSpan = 1;
    chart.mostDecimals = 2;
    // The order is that of psnr.db, which the loop copies by index: 0 is Y, 1 is U, 2 is V.
    chart.series = {{"Y", "#2c3e50", {}}, {"U", "#2980b9", {}}, {"V", "#c0392b", {}}};
    uint64_t identical = 0;
    const std::string what = title + ", PSNR";
    for (uint64_t i = 0; i < frames; ++i) {
        progress.Show(what, i, frames);
        PlanePsnr psnr;
        if (Status compared = CompareFrame(a, b, i, psnr); !compared.ok()) {
            return compared;
        }
        identical += psnr.Identical() ? 1 : 0;
        for (int p = 0; p < 3; ++p) {
            chart.series[p].values.push_back(psnr.db[p]);
        }
    }
    page.Put(SvgLineChart(chart));
    page.Put("<p class=\"summary\">" +
             HtmlEscape(Count(frames) + " frames compared (the capture has " + Count(a.Frames()) +
                        ", the reference " + Count(b.Frames()) +
                        (b.FirstFrame() == 0 ? "" : " from its frame " + Count(b.FirstFrame())) +
                        "): " + Count(identical) + " identical") +
             "</p>");
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
