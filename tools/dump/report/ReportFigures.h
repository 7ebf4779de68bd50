// The report page's pictures: a thumbnail with its caption as a figure,
// and the small texts the sections share.
#ifndef KALVOR_TOOLS_DUMP_REPORT_REPORT_FIGURES_H
#define KALVOR_TOOLS_DUMP_REPORT_REPORT_FIGURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/checks/Compare.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// A figure of one dumped picture: its thumbnail, inline as PNG, and a
// caption.
Tools::Status Figure(const uint8_t* frame, const Tools::Picture420& picture,
                     const std::string& caption, std::string& html);

// A figure of a planar frame (a reference's), through the dump layout of
// its depth.
Tools::Status PlanarFigure(const PlanarFrame& frame, const std::string& caption, std::string& html);

// Frame indexes spread evenly over `frames`, the first and the last among
// them.
std::vector<uint64_t> SpreadFrames(uint64_t frames, uint64_t count);

std::string Hex(uint32_t value);  // eight digits, as the CRC log writes them
std::string Count(uint64_t value);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_REPORT_FIGURES_H
