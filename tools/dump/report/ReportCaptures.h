// The report page's picture captures: found in the directory's listing,
// and each one's section (its filmstrip, then check's verdict and PSNR
// where they apply).
#ifndef KALVOR_TOOLS_DUMP_REPORT_REPORT_CAPTURES_H
#define KALVOR_TOOLS_DUMP_REPORT_REPORT_CAPTURES_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/checks/CaptureCheck.h"
#include "dump/commands/DumpListing.h"
#include "dump/pictures/Capture.h"
#include "dump/report/ProgressLine.h"
#include "dump/report/ReportPage.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct ReportOptions {
    std::string dir;
    std::string against;  // the reference, or empty
    CaptureOptions reference;
    bool hasRefStart = false;  // --ref-start: the reference's frame of the capture's first
    uint64_t refStart = 0;
    CaptureOptions captures;  // the buffer of the directory's captures, where given
    uint64_t thumbnails = 8;
    // What opening the reference had to say (its buffer, a cut frame) that
    // has been said, on standard error and on the page: it is opened for
    // each capture, and each thing it says is said once (null: each time).
    std::set<std::string>* referenceSaid = nullptr;
    std::string source;  // the clip of the decoder-input streams, for triage; or empty
};

// One picture capture of the directory: a whole-video dump, or the images
// of one port in one capture of the image series.
struct PictureCapture {
    std::string title;
    std::string port;
    std::vector<std::string> paths;
    std::string anchor;  // the id of its section on the page
};

std::vector<PictureCapture> FindCaptures(const std::string& dir, const DumpListing& listing);

// One capture as the page shows it, in its summary row and its section
// alike: opened (its buffer decided) once and checked once.
struct CaptureFindings {
    Tools::Status opened;  // why it could not be opened, or success
    std::unique_ptr<Capture> capture;
    // A decoder-output capture with a CRC log beside it: checked, with the
    // check's failure (the log unreadable, no frame in it) or success.
    bool checked = false;
    Tools::Status checkStatus;
    CaptureCheck check;
};

// Opens `found` and, for a decoder-output capture, checks it against the
// directory's CRC log (through `options.captures.logs`, read once for all
// captures). Only bad usage fails; what cannot be read is in the findings.
Tools::Status Examine(const PictureCapture& found, const ReportOptions& options,
                      ProgressLine& progress, CaptureFindings& out);

// What the capture had to say (its buffer, cut frames), each line once.
std::vector<CaptureNote> SaidOf(const CaptureFindings& findings);

// A capture that cannot be opened is said on the page; a frame that cannot
// be read fails the page.
Tools::Status CaptureSection(Page& page, const PictureCapture& found, const ReportOptions& options,
                             CaptureFindings& findings, ProgressLine& progress);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_REPORT_CAPTURES_H
