// The names the library gives its logs in the dump directory and the name of
// the parameter it reads its dump switch from. The tools read what the
// library writes under these names, so each is spelled here once.
#ifndef KALVOR_TOOLS_CLI_LIBRARY_NAMES_H
#define KALVOR_TOOLS_CLI_LIBRARY_NAMES_H

namespace Vendor {
namespace Kalvor {
namespace Tools {

// Two lines of plane CRCs per decoded image (formats/CrcLog.h).
constexpr char kCrcLogName[] = "video_decode_image.crc";
// One line of HDR dynamic metadata per call (hdr/HdrLog.h).
constexpr char kHdrLogName[] = "video_hdr_dyn_data.txt";
// The encoder's ROI text, appended as given.
constexpr char kRoiLogName[] = "video_roi_data.txt";
// The dump switch.
constexpr char kSwitchName[] = "vendor.video.mntn";

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_LIBRARY_NAMES_H
