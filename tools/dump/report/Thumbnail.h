// A small RGB picture of one dumped frame, for the report page: the frame
// is averaged down in its own layout first, so that only the thumbnail's
// pixels go through the RGB conversion and nothing of the frame's size is
// held beside the frame itself.
#ifndef KALVOR_TOOLS_DUMP_REPORT_THUMBNAIL_H
#define KALVOR_TOOLS_DUMP_REPORT_THUMBNAIL_H

#include <cstdint>
#include <vector>

#include "dump/pictures/PictureConvert.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct Thumbnail {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // width x height triplets
};

// The picture of `frame` (laid out as `picture` says) at most `maxWidth`
// wide and `maxHeight` high, its proportions kept, never enlarged: each
// thumbnail pixel the mean of the luma and chroma samples it covers.
void MakeThumbnail(const uint8_t* frame, const Tools::Picture420& picture, uint32_t maxWidth,
                   uint32_t maxHeight, Matrix matrix, Thumbnail& out);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_THUMBNAIL_H
