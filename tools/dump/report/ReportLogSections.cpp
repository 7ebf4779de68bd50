#include "dump/report/ReportLogSections.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"
#include "dump/report/HdrCharts.h"
#include "dump/report/HtmlText.h"
#include "dump/report/SvgChart.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

constexpr uint64_t kRoiLinesShown = 2000;
constexpr size_t kRoiLineShown = 1000;  // characters of one ROI line

}  // namespace

using Tools::Status;

bool LogPresent(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

Status HdrSection(Page& page, const std::string& path) {
    if (!LogPresent(path)) {
        return Status::Ok();
    }
    page.Put("<section><h2>HDR10+ records</h2>");
    HdrCharts charts;
    if (Status status = ChartHdrLog(path, charts); !status.ok()) {
        page.Put("<p class=\"failure\">" + HtmlEscape(status.message()) + "</p></section>");
        return Status::Ok();
    }
    page.Put("<p>" +
             HtmlEscape(std::to_string(charts.records) + " of the " + std::to_string(charts.lines) +
                        " lines of " + Tools::BaseName(path) + " are HDR10+ records, charted in " +
                        charts.order +
                        "; the charts show maxRGB values linear (the code / "
                        "100000) with their luminance for PQ content on the right") +
             "</p>");
    if (charts.records != 0) {
        for (const Chart& chart : charts.charts) {
            page.Put(SvgLineChart(chart));
        }
    }
    if (!charts.problems.empty()) {
        page.Put("<ul class=\"failure\">");
        for (const std::string& problem : charts.problems) {
            page.Put("<li>" + HtmlEscape(problem) + "</li>");
        }
        const uint64_t more = charts.lines - charts.records - charts.problems.size();
        page.Put("</ul>" +
                 (more != 0 ? "<p>" + std::to_string(more) + " more lines that are no record</p>"
                            : std::string()));
    }
    page.Put("</section>");
    return Status::Ok();
}

Status RoiSection(Page& page, const std::string& path) {
    if (!LogPresent(path)) {
        return Status::Ok();
    }
    // Read like every other input: a link planted at the name is not
    // followed, and a FIFO there is named, not waited on.
    FILE* log = nullptr;
    const Status opened = Tools::OpenRegularStream(path, log, Tools::FinalLink::kRefuse);
    if (!opened.ok()) {
        page.Put("<section><h2>ROI log</h2><p class=\"failure\">" + HtmlEscape(opened.message()) +
                 "</p></section>");
        return Status::Ok();
    }
    // Folded: a long log would push the rest of the page away; the text is
    // in the page all the same.
    page.Put("<section><h2>ROI log</h2><details><summary>the lines of " +
             HtmlEscape(Tools::BaseName(path)) + "</summary><pre class=\"roi\">");
    // The first kRoiLineShown bytes of a line are kept, the rest only
    // counted: memory stays one piece and one shown line, whatever the
    // lines' lengths.
    std::string line;
    uint64_t length = 0;  // of the current line, kept or not
    uint64_t lines = 0;
    char piece[4096];
    auto finish = [&] {
        if (lines < kRoiLinesShown) {
            const bool cut = length > kRoiLineShown;
            page.Put(
                HtmlEscape(line) +
                (cut ? " [" + std::to_string(length - kRoiLineShown) + " more characters]" : "") +
                "\n");
        }
        ++lines;
        line.clear();
        length = 0;
    };
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof(piece), log)) != 0) {
        for (size_t at = 0; at < got;) {
            const char* newline = static_cast<const char*>(std::memchr(piece + at, '\n', got - at));
            const size_t end = newline != nullptr ? static_cast<size_t>(newline - piece) : got;
            const size_t n = end - at;
            if (line.size() < kRoiLineShown) {
                line.append(piece + at, std::min(n, kRoiLineShown - line.size()));
            }
            length += n;
            at = end;
            if (newline != nullptr) {
                finish();
                ++at;
            }
        }
    }
    if (length != 0) {
        finish();
    }
    const bool failed = std::ferror(log) != 0;
    std::fclose(log);
    if (failed) {
        return Status::Failure(path + ": read failed");
    }
    page.Put("</pre>");
    if (lines > kRoiLinesShown) {
        page.Put("<p>" + std::to_string(lines - kRoiLinesShown) + " more lines not shown (" +
                 std::to_string(lines) + " in all)</p>");
    }
    page.Put("</details><p>" + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
             "</p></section>");
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
