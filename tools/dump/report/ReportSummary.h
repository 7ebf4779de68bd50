// The report page's answer before its detail: each capture's verdict and
// the side-data logs' state, gathered in a first pass over the directory
// so that they head the page and make its title.
#ifndef KALVOR_TOOLS_DUMP_REPORT_REPORT_SUMMARY_H
#define KALVOR_TOOLS_DUMP_REPORT_REPORT_SUMMARY_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/checks/CaptureCheck.h"
#include "dump/report/ProgressLine.h"
#include "dump/report/ReportCaptures.h"
#include "dump/report/ReportPage.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct CaptureVerdict {
    enum State {
        kChecked,     // against the CRC log: tally holds the counts
        kNotChecked,  // no CRC log applies to this capture
        kNoVerdict,   // the capture or the log could not be read: message says why
    };
    std::string title;
    std::string anchor;
    State state = kNotChecked;
    uint64_t frames = 0;
    CheckTally tally;
    std::string message;
};

struct LogState {
    std::string name;  // the log's file name
    bool present = false;
    std::string failure;   // why it could not be read at all, or empty
    uint64_t lines = 0;    // read
    uint64_t records = 0;  // of them, records (HDR); lines for the ROI log
    uint64_t notRead = 0;  // lines that are no record
};

struct ReportSummary {
    std::vector<CaptureVerdict> captures;
    // Triage's verdict of each channel, HTML each, on the band's heading;
    // none where no channel was triaged.
    std::vector<std::string> triage;
    LogState crc;
    LogState hdr;
    LogState roi;
};

// Each capture's verdict from its findings (`findings[i]` of
// `captures[i]`), and the logs' lines counted: the CRC log as the checks
// read it (through `options.captures.logs`), the HDR and ROI logs.
void Summarize(const ReportOptions& options, const std::vector<PictureCapture>& captures,
               const std::vector<CaptureFindings>& findings, ReportSummary& out);

// One capture's verdict in words: "all 30 frames match", "2 mismatch, 1
// cannot be verified (of 30 frames)", "not checked: ...".
std::string VerdictWords(const CaptureVerdict& verdict);

// The verdict of the whole directory: FAIL where a capture fails, else
// UNVERIFIED where one cannot be verified, else PASS where one was
// checked; NOT CHECKED when none was.
enum class DirectoryVerdict { kPass, kFail, kUnverified, kNotChecked };
DirectoryVerdict VerdictOfAll(const ReportSummary& summary);
const char* VerdictName(DirectoryVerdict verdict);

// The verdict and its counts on one line, for the terminal: "FAIL: 2
// captures checked (1 fail, 1 pass); 150 frames: 148 match, 2 mismatch, 0
// cannot be verified".
std::string VerdictLine(const ReportSummary& summary);

// The whole summary on one line, for the page's title.
std::string SummaryTitle(const ReportSummary& summary, const std::string& dir);

// The summary band: a row per capture, coloured by its verdict and linked
// to its section, then the logs' state.
void PutSummaryBand(Page& page, const ReportSummary& summary);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_REPORT_SUMMARY_H
