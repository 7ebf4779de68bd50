// Decoded pictures as the dump points take them: NV12, or P010 above 8
// bits, converted by libswscale, planes packed without padding.
#ifndef KALVOR_TOOLS_SIM_FFMPEG_CONVERTER_H
#define KALVOR_TOOLS_SIM_FFMPEG_CONVERTER_H

#include <cstdint>
#include <vector>

#include "cli/Status.h"
#include "sim/FfmpegOwners.h"
#include "sim/PictureView.h"

struct SwsContext;

namespace Vendor {
namespace Kalvor {
namespace Sim {

class PictureConverter {
public:
    PictureConverter() = default;
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;
    ~PictureConverter();

    // Converts `frame` into the converter's buffer; the view stays valid
    // until the next call. A failure says why, without naming the picture.
    Tools::Status Convert(const AVFrame* frame, PictureView& picture);

private:
    SwsContext* sws_ = nullptr;
    std::vector<uint8_t> buffer_;
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_FFMPEG_CONVERTER_H
