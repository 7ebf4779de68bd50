// Places the images of a per-image capture in the CRC log, each by its own
// CRC pair. The names of per-image dumps carry no channel, and one counter
// numbers the images of every channel, so the images of several channels
// interleave by number in an order the log need not share: an ordered
// placement would take the other channels' images for frames out of order.
// Each image stands where its pair is; an image whose pair is nowhere in the
// log is a changed picture, a mismatch at the log frame no image took
// nearest to its neighbour's.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_IMAGE_PLACEMENT_H
#define KALVOR_TOOLS_DUMP_CHECKS_IMAGE_PLACEMENT_H

#include <vector>

#include "dump/checks/CrcCheck.h"
#include "formats/CrcLog.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// The steps in capture order, then the log frames between the first and the
// last placed image that no image took, in log order. An image whose pair is
// at several log frames is placed at one (the first free one after its
// predecessor's) and counted in `ambiguousFrames`; one whose pair another
// image took already is a repeat, not in the log.
Alignment PlaceImages(const std::vector<FrameCrc>& capture, const std::vector<LogFrame>& log);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_IMAGE_PLACEMENT_H
