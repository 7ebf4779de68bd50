/*
 * Makes the captioned pictures and short number texts of the page's sections. Dumped frames go
 * straight to Figure, while planar ones are first converted to a dump layout by PlanarFigure and
 * then take the same path.
 */
#include "dump/report/ReportFigures.h"

#include <algorithm>
#include <cstdio>

#include "dump/checks/CompareSource.h"
#include "dump/report/HtmlText.h"
#include "dump/report/Thumbnail.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// The bounds given to MakeThumbnail; the markup uses the size it reports back.
constexpr uint32_t kThumbWidth = 160;
constexpr uint32_t kThumbHeight = 120;

}  // namespace

using Tools::Status;

// For 100 frames and a count of 8 this picks 0, 14, 28, 42, 56, 70, 84 and 99. The count is cut to
// the number of frames, so no index repeats and zero frames give an empty list.
std::vector<uint64_t> SpreadFrames(uint64_t frames, uint64_t count) {
    std::vector<uint64_t> picked;
    count = std::min(frames, count);
    for (uint64_t i = 0; i < count; ++i) {
        // A single pick is frame 0; the formula would divide by zero.
        picked.push_back(count == 1 ? 0 : i * (frames - 1) / (count - 1));
    }
    return picked;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

std::string Count(uint64_t value) {
    return std::to_string(value);
}

Status Figure(const uint8_t* frame, const Tools::Picture420& picture, const std::string& caption,
              std::string& html) {
    Thumbnail thumbnail;
    MakeThumbnail(frame, picture, kThumbWidth, kThumbHeight, Matrix::kBt601, thumbnail);
    std::string uri;
    if (Status status = PngDataUri(thumbnail.width, thumbnail.height, thumbnail.rgb, uri);
        !status.ok()) {
        return status;
    }
    // `html` is assigned only on success, replacing what it held.
    html = "<figure><img src=\"" + uri + "\" width=\"" + Count(thumbnail.width) + "\" height=\"" +
           Count(thumbnail.height) + "\" alt=\"" + HtmlEscape(caption) + "\"><figcaption>" +
           HtmlEscape(caption) + "</figcaption></figure>";
    return Status::Ok();
}

Status PlanarFigure(const PlanarFrame& frame, const std::string& caption, std::string& html) {
    std::vector<uint8_t> dumped;
    Tools::Picture420 picture;
    ToDumpLayout(frame, dumped, picture);
    return Figure(dumped.data(), picture, caption, html);
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
