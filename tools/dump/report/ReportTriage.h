// The report page's answer to "whose fault is it": triage's verdict for
// each channel beside the summary band, with the evidence, and the first
// bad frame's map of 16x16 blocks as a picture.
#ifndef KALVOR_TOOLS_DUMP_REPORT_REPORT_TRIAGE_H
#define KALVOR_TOOLS_DUMP_REPORT_REPORT_TRIAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/report/ReportPage.h"
#include "dump/report/ReportSummary.h"
#include "dump/triage/DirectoryTriage.h"
#include "dump/triage/FrameDiff.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// `diff`'s blocks as RGB pixels, `scale` a side for each block: dark where
// the frames agree, red where luma differs, amber where chroma alone does.
void BlockMapPixels(const FrameDiff& diff, uint32_t scale, std::vector<uint8_t>& rgb);

// The summary band's line for each channel: triage's verdict in a word,
// where it entered, linked to the section with the evidence.
void SetTriageLines(const DirectoryTriage& triage, ReportSummary& summary);

// The section: the verdict line of each channel with its evidence, and the
// first bad frame's map of blocks as a picture; nothing where the
// directory holds no channel to triage.
Tools::Status PutTriageSection(Page& page, const DirectoryTriage& triage);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_REPORT_TRIAGE_H
