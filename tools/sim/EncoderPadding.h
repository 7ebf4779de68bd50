// Pictures as the encoders behind a clip channel take them. Their 4:2:0
// input codes whole 2x2 blocks, so a picture with an odd side (FFmpeg
// decodes 321x241 as it is) is padded by one column or row, the last one
// repeated; the chroma planes already round up and stay as they are.
#ifndef KALVOR_TOOLS_SIM_ENCODER_PADDING_H
#define KALVOR_TOOLS_SIM_ENCODER_PADDING_H

#include <cstdint>
#include <vector>

#include "sim/PictureView.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

class EncoderPadding {
public:
    // `picture` itself when both sides are even; otherwise a padded copy,
    // valid until the next call.
    const PictureView& Fit(const PictureView& picture);

private:
    std::vector<uint8_t> buffer_;
    PictureView padded_;
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_ENCODER_PADDING_H
