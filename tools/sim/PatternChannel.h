// The channel without a clip: pictures of a pattern or of a raw file, each
// with a made-up packet before it, an HDR block and an ROI line, through the
// same dump points as a real decoder and encoder.
#ifndef KALVOR_TOOLS_SIM_PATTERN_CHANNEL_H
#define KALVOR_TOOLS_SIM_PATTERN_CHANNEL_H

#include <cstdint>
#include <string>

#include "cli/Status.h"
#include "sim/PictureSource.h"
#include "sim/RunProgress.h"
#include "sim/SimOptions.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

// Plays `frames` pictures of `geometry` from `source` as channel
// options.channel, paced at options.fps (0: as fast as it can), each told to
// `progress`. A failure when the source fails.
Tools::Status PlayPictures(const SimOptions& options, const Tools::Picture420& geometry,
                           PictureSource& source, uint64_t frames, RunProgress& progress);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_PATTERN_CHANNEL_H
