// The pieces of a self-contained HTML page: text escaped for HTML, and
// pictures inline as PNG data URIs, so that the page needs nothing beside
// itself (it opens from a USB stick on a machine without a network).
#ifndef KALVOR_TOOLS_DUMP_REPORT_HTML_TEXT_H
#define KALVOR_TOOLS_DUMP_REPORT_HTML_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// `text` as HTML text or attribute value: &, <, >, " and ' escaped, and
// control bytes other than tab and newline shown as escapes ("\r",
// "\xHH"), as the tools show them elsewhere: HTML has no way to show them,
// and a NUL would end the text in some readers.
std::string HtmlEscape(const std::string& text);

std::string Base64(const uint8_t* data, size_t size);

// "data:image/png;base64,..." of `rgb` (width x height triplets).
Tools::Status PngDataUri(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                         std::string& uri);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_HTML_TEXT_H
