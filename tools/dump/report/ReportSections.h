// The report page's sections of one picture capture beyond its filmstrip:
// check's verdict against the CRC log, and PSNR against a reference.
#ifndef KALVOR_TOOLS_DUMP_REPORT_REPORT_SECTIONS_H
#define KALVOR_TOOLS_DUMP_REPORT_REPORT_SECTIONS_H

#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/checks/CaptureCheck.h"
#include "dump/checks/CompareSource.h"
#include "dump/pictures/Capture.h"
#include "dump/report/ProgressLine.h"
#include "dump/report/ReportPage.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// check's alignment of `capture` against the CRC log its buffer was
// decided with, its progress shown as "TITLE, CRCs".
Tools::Status CheckForReport(Capture& capture, const std::string& title, ProgressLine& progress,
                             CaptureCheck& check);

// check's verdict on a decoder-output capture, from `check` (done once, for
// the summary as well; `checked` its outcome): the strip with frame-number
// ticks, every mismatch and unverifiable frame listed, the first
// mismatch's picture beside what the log says of it and, given a
// reference (or nullptr; `self` the capture read as compare reads it),
// beside the reference's picture of that frame. A log that cannot be read
// is said on the page; only bad usage fails.
Tools::Status CheckSection(Page& page, Capture& capture, const CaptureCheck& check,
                           const Tools::Status& checked, CompareSource* self,
                           CompareSource* reference);

// PSNR of each frame of the capture (`self`) against the reference at
// `against` (`reference`, or nullptr with `referenced` saying why it could
// not be read), as compare sets them: frame by frame from the reference's
// frame that the capture's first shows; `said` holds what was found of it.
Tools::Status PsnrSection(Page& page, CompareSource& self, CompareSource* reference,
                          const Tools::Status& referenced, const std::string& against,
                          const std::string& title, const std::vector<std::string>& said,
                          ProgressLine& progress);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_REPORT_SECTIONS_H
