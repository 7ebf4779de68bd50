// The report page's picture captures: found in the directory's listing,
// and each one's section (its filmstrip, then check's verdict and PSNR
// where they apply).
#ifndef KALVOR_TOOLS_DUMP_REPORT_REPORT_CAPTURES_H
#define KALVOR_TOOLS_DUMP_REPORT_REPORT_CAPTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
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
    CaptureOptions captures;  // the buffer of the directory's captures, where given
    uint64_t thumbnails = 8;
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

// A capture that cannot be opened is said on the page; a frame that cannot
// be read fails the page.
Tools::Status CaptureSection(Page& page, const PictureCapture& found, const ReportOptions& options,
                             ProgressLine& progress);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_REPORT_CAPTURES_H
