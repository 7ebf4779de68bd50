/*
 * Boils a directory's captures and logs down to a ReportSummary and words it for the terminal, the
 * page's title and the band at its top. Summarize does the gathering: VerdictOf judges a capture
 * from findings already made, and the Count functions look at the three logs. The functions after
 * it only read the summary, so it must be filled first; the triage lines come from elsewhere and
 * must be in place before PutSummaryBand. ClassOf is the one place where a capture's verdict is
 * graded, and its class decides the word, the colour and the directory's verdict.
 */
#include "dump/report/ReportSummary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/InputFile.h"
#include "cli/LibraryNames.h"
#include "cli/Numbers.h"
#include "cli/TerminalText.h"
#include "dump/report/HtmlText.h"
#include "dump/report/ReportFigures.h"
#include "dump/report/ReportLogSections.h"
#include "dump/report/ReportSections.h"
#include "formats/DumpName.h"
#include "hdr/HdrRecordReader.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Counted;
using Tools::Status;

// The tests run from the first thing that can go wrong to the last. The capture is touched only
// once its opening is known to have succeeded, and the frame count is set before the remaining
// tests, so an unchecked capture still shows its length.
CaptureVerdict VerdictOf(const PictureCapture& found, const CaptureFindings& findings,
                         const std::string& crcLogName) {
    CaptureVerdict verdict;
    verdict.title = found.title;
    verdict.anchor = found.anchor;
    if (!findings.opened.ok()) {
        verdict.state = CaptureVerdict::kNoVerdict;
        verdict.message = findings.opened.message();
        return verdict;
    }
    verdict.frames = findings.capture->Frames();
    if (!findings.checked) {
        verdict.state = CaptureVerdict::kNotChecked;
        verdict.message =
            found.port == "DECODER_OUTPUT" ? "no " + crcLogName : "no CRC log for " + found.port;
        return verdict;
    }
    if (!findings.checkStatus.ok()) {
        verdict.state = CaptureVerdict::kNoVerdict;
        verdict.message = findings.checkStatus.message();
        return verdict;
    }
    verdict.state = CaptureVerdict::kChecked;
    verdict.tally = TallySteps(findings.check);
    return verdict;
}

// The CRC log's state, as the captures' check read it.
void CountCrc(const std::string& path, CrcLogs& logs, LogState& state) {
    state.name = Tools::BaseName(path);
    state.present = LogPresent(path);
    if (!state.present) {
        return;
    }
    const HeldCrcLog& log = logs.Get(path, Tools::FinalLink::kRefuse);
    if (!log.status.ok()) {
        state.failure = log.status.message();
        return;
    }
    state.records = log.frames.size();
    state.notRead = log.ignored;
}

// A line is either a record or not read, so lines is the sum of the two: 10 lines with a problem
// in one give 9 records and 1 not read.
void CountHdr(const std::string& path, LogState& state) {
    state.name = Tools::BaseName(path);
    state.present = LogPresent(path);
    if (!state.present) {
        return;
    }
    RecordReader reader(path);
    if (Status opened = reader.Open(Tools::FinalLink::kRefuse); !opened.ok()) {
        state.failure = opened.message();
        return;
    }
    Tools::Hdr10PlusRecord record;
    uint64_t number = 0;
    std::string problem;
    while (reader.NextLine(record, number, problem)) {
        ++state.lines;
        if (problem.empty()) {
            ++state.records;
        } else {
            ++state.notRead;
        }
    }
    // The loop ends on a failed read as it does at the end of the log, so the status is asked
    // after it. Counts made before the failure stay, but LogWords shows the failure in their
    // place.
    if (!reader.ReadStatus().ok()) {
        state.failure = reader.ReadStatus().message();
    }
}

void CountRoi(const std::string& path, LogState& state) {
    state.name = Tools::BaseName(path);
    state.present = LogPresent(path);
    if (!state.present) {
        return;
    }
    FILE* log = nullptr;
    const Status opened = Tools::OpenRegularStream(path, log, Tools::FinalLink::kRefuse);
    if (!opened.ok()) {
        state.failure = opened.message();
        return;
    }
    // Reads in fixed pieces, so a long line costs no more memory than a short one; open lives
    // outside the loop because a line can run across two pieces.
    char piece[4096];
    size_t got = 0;
    bool open = false;  // a line begun and not ended
    while ((got = std::fread(piece, 1, sizeof(piece), log)) != 0) {
        for (size_t i = 0; i < got; ++i) {
            if (piece[i] == '\n') {
                ++state.lines;
                open = false;
            } else {
                open = true;
            }
        }
    }
    // A last line without its newline counts too: "a\nb" ends one line and leaves one open, which
    // makes 2, while "a\n" makes 1 and an empty log 0.
    state.lines += open ? 1 : 0;
    state.records = state.lines;
    // fread gives 0 at the end and on an error alike; ferror tells them apart and has to be asked
    // before the stream is closed.
    if (std::ferror(log) != 0) {
        state.failure = Tools::TerminalText(path) + ": read failed";
    }
    std::fclose(log);
}

// A mismatch outweighs frames missing from the log: 1 mismatch with 5 not in the log is fail, the
// 5 alone are unverified. The strings double as CSS classes in the band, so renaming one means
// changing the page's style and the comparisons below as well.
const char* ClassOf(const CaptureVerdict& verdict) {
    if (verdict.state == CaptureVerdict::kNoVerdict) {
        return "unverified";
    }
    if (verdict.state == CaptureVerdict::kNotChecked) {
        return "unchecked";
    }
    if (verdict.tally.mismatch != 0) {
        return "fail";
    }
    return verdict.tally.notInLog != 0 ? "unverified" : "pass";
}

// The verdict's one word, read before the counts.
const char* WordOf(const CaptureVerdict& verdict) {
    // Held as a std::string so that == compares the text; two char pointers would compare
    // addresses.
    const std::string cls = ClassOf(verdict);
    return cls == "pass"         ? "PASS"
           : cls == "fail"       ? "FAIL"
           : cls == "unverified" ? "UNVERIFIED"
                                 : "NOT CHECKED";
}

std::string LogWords(const LogState& state, const char* what) {
    if (!state.present) {
        return "no " + state.name;
    }
    // A failure is told in place of the counts, which may be partial by then. The text is not
    // escaped here; PutSummaryBand does that when it writes the HTML.
    if (!state.failure.empty()) {
        return state.name + " not read: " + state.failure;
    }
    return state.name + ": " + Count(state.records) + " " + what + " read, " +
           Count(state.notRead) + " lines not read";
}

}  // namespace

// findings must be at least as long as captures, and options.captures.logs must not be null. out
// should come in fresh, since captures are appended and line counts are added to what is there.
void Summarize(const ReportOptions& options, const std::vector<PictureCapture>& captures,
               const std::vector<CaptureFindings>& findings, ReportSummary& out) {
    const std::string crcPath = options.dir + "/" + Tools::kCrcLogName;
    for (size_t i = 0; i < captures.size(); ++i) {
        out.captures.push_back(VerdictOf(captures[i], findings[i], Tools::kCrcLogName));
    }
    CountCrc(crcPath, *options.captures.logs, out.crc);
    CountHdr(options.dir + "/" + Tools::kHdrLogName, out.hdr);
    CountRoi(options.dir + "/" + Tools::kRoiLogName, out.roi);
}

std::string VerdictWords(const CaptureVerdict& verdict) {
    if (verdict.state == CaptureVerdict::kNotChecked) {
        return "not checked (" + verdict.message + ")";
    }
    if (verdict.state == CaptureVerdict::kNoVerdict) {
        return "cannot be verified: " + verdict.message;
    }
    const CheckTally& tally = verdict.tally;
    if (tally.mismatch == 0 && tally.notInLog == 0) {
        return "all " + Count(verdict.frames) + " frames match";
    }
    // Zero counts are left out and the comma comes only between two: no mismatch and 3 not in the
    // log of 30 frames gives "3 cannot be verified (of 30 frames)".
    std::string words;
    if (tally.mismatch != 0) {
        words = Count(tally.mismatch) + " mismatch";
    }
    if (tally.notInLog != 0) {
        words += (words.empty() ? "" : ", ") + Count(tally.notInLog) + " cannot be verified";
    }
    return words + " (of " + Count(verdict.frames) + " frames)";
}

DirectoryVerdict VerdictOfAll(const ReportSummary& summary) {
    bool unverified = false;
    bool passed = false;
    for (const CaptureVerdict& verdict : summary.captures) {
        const std::string cls = ClassOf(verdict);
        // One failure settles the answer, so the rest need no look. Unchecked captures set neither
        // flag: one pass beside two unchecked is still PASS, and an empty summary falls through to
        // NOT CHECKED.
        if (cls == "fail") {
            return DirectoryVerdict::kFail;
        }
        unverified = unverified || cls == "unverified";
        passed = passed || cls == "pass";
    }
    return unverified ? DirectoryVerdict::kUnverified
           : passed   ? DirectoryVerdict::kPass
                      : DirectoryVerdict::kNotChecked;
}

const char* VerdictName(DirectoryVerdict verdict) {
    switch (verdict) {
        case DirectoryVerdict::kPass:
            return "PASS";
        case DirectoryVerdict::kFail:
            return "FAIL";
        case DirectoryVerdict::kUnverified:
            return "UNVERIFIED";
        case DirectoryVerdict::kNotChecked:
            break;
    }
    return "NOT CHECKED";
}

std::string VerdictLine(const ReportSummary& summary) {
    uint64_t pass = 0;
    uint64_t fail = 0;
    uint64_t unverified = 0;
    uint64_t notChecked = 0;
    CheckTally frames;
    uint64_t total = 0;
    for (const CaptureVerdict& verdict : summary.captures) {
        const std::string cls = ClassOf(verdict);
        pass += cls == "pass" ? 1 : 0;
        fail += cls == "fail" ? 1 : 0;
        unverified += cls == "unverified" ? 1 : 0;
        notChecked += cls == "unchecked" ? 1 : 0;
        // Frames are summed over captures whose check ran. One that could not be read still counts
        // as unverified, and so among the checked, but adds nothing to the total.
        if (verdict.state == CaptureVerdict::kChecked) {
            frames.match += verdict.tally.match;
            frames.mismatch += verdict.tally.mismatch;
            frames.notInLog += verdict.tally.notInLog;
            total += verdict.frames;
        }
    }
    const uint64_t checked = pass + fail + unverified;
    std::string line = VerdictName(VerdictOfAll(summary));
    if (summary.captures.empty()) {
        return line + ": no picture capture";
    }
    if (checked == 0) {
        return line + ": " + Counted(notChecked, "capture", "captures") + ", none checked";
    }
    std::string parts;
    // Worst first. The first pair spells out its type because the list's element type is deduced
    // from it; the other two convert to it.
    for (const auto& [count, word] : {std::pair<uint64_t, const char*>{fail, "fail"},
                                      {unverified, "unverified"},
                                      {pass, "pass"}}) {
        if (count != 0) {
            parts += (parts.empty() ? "" : ", ") + Count(count) + " " + word;
        }
    }
    line += ": " + Counted(checked, "capture", "captures") + " checked (" + parts + ")";
    if (notChecked != 0) {
        line += ", " + Count(notChecked) + " not checked";
    }
    return line + "; " + Counted(total, "frame", "frames") + ": " + Count(frames.match) +
           " match, " + Count(frames.mismatch) + " mismatch, " + Count(frames.notInLog) +
           " cannot be verified";
}

std::string SummaryTitle(const ReportSummary& summary, const std::string& dir) {
    std::string title;
    for (const CaptureVerdict& verdict : summary.captures) {
        if (verdict.state == CaptureVerdict::kNotChecked) {
            continue;  // the band lists it; the title is for verdicts
        }
        title += (title.empty() ? "" : "; ") + std::string(WordOf(verdict)) + " " + verdict.title +
                 ": " + VerdictWords(verdict);
    }
    if (summary.hdr.present) {
        title += (title.empty() ? "" : "; ") + LogWords(summary.hdr, "HDR10+ records");
    }
    // Reached when no capture has a verdict and no HDR log is present; without it the title would
    // begin with the dash.
    if (title.empty()) {
        title = Counted(summary.captures.size(), "capture", "captures") + ", none checked";
    }
    return title + " - kalvor-dump report of " + dir;
}

void PutSummaryBand(Page& page, const ReportSummary& summary) {
    // Triage's verdicts ride on the heading's line: the band's height, and
    // so the first screen, stays as it was.
    page.Put("<section class=\"summary-band\" id=\"summary\"><h2>Summary");
    // Put unescaped, since these entries are HTML already; whoever fills them escapes the text
    // inside.
    for (const std::string& verdict : summary.triage) {
        page.Put(verdict);
    }
    page.Put(
        "</h2><table>"
        "<tr><th>verdict</th><th>capture</th><th>frames</th><th>match</th>"
        "<th>mismatch</th><th>cannot be verified</th><th>in words</th></tr>");
    for (const CaptureVerdict& verdict : summary.captures) {
        const bool counted = verdict.state == CaptureVerdict::kChecked;
        // A dash marks counts that were not made, so they are not read as zeros. The frames column
        // differs: an unchecked capture of 30 frames shows 30, and a dash stands only where no
        // verdict was reached and the frame count is 0.
        auto cell = [&](unsigned long long value) {
            return "<td>" + (counted ? Count(value) : std::string("-")) + "</td>";
        };
        page.Put("<tr class=\"verdict " + std::string(ClassOf(verdict)) + "\"><td class=\"word\">" +
                 WordOf(verdict) + "</td><td><a href=\"#" + verdict.anchor + "\">" +
                 HtmlEscape(verdict.title) + "</a></td><td>" +
                 (verdict.state == CaptureVerdict::kNoVerdict && verdict.frames == 0
                      ? std::string("-")
                      : Count(verdict.frames)) +
                 "</td>" + cell(verdict.tally.match) + cell(verdict.tally.mismatch) +
                 cell(verdict.tally.notInLog) + "<td>" + HtmlEscape(VerdictWords(verdict)) +
                 "</td></tr>");
    }
    if (summary.captures.empty()) {
        page.Put("<tr><td colspan=\"7\">no picture capture</td></tr>");
    }
    // The CRC and HDR lines turn red for lines not read as well as for a failed read. CountRoi
    // takes any line as it is, so only a failure marks the ROI log, and its wording is just the
    // line count.
    page.Put(
        "</table><ul class=\"logs\"><li" +
        std::string(summary.crc.notRead != 0 || !summary.crc.failure.empty() ? " class=\"failure\""
                                                                             : "") +
        ">" + HtmlEscape(LogWords(summary.crc, "frames")) + "</li><li" +
        std::string(summary.hdr.notRead != 0 || !summary.hdr.failure.empty() ? " class=\"failure\""
                                                                             : "") +
        ">" + HtmlEscape(LogWords(summary.hdr, "HDR10+ records")) + "</li><li" +
        (summary.roi.failure.empty() ? "" : " class=\"failure\"") + ">" +
        HtmlEscape(summary.roi.present
                       ? (summary.roi.failure.empty()
                              ? summary.roi.name + ": " + Count(summary.roi.lines) + " lines"
                              : LogWords(summary.roi, "lines"))
                       : "no " + summary.roi.name) +
        "</li></ul></section>");
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
