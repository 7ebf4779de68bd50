// A decoded picture as a channel passes it on, from the decoder to the
// encoder: NV12 up to 8 bits, P010 above, the luma plane then the
// interleaved chroma, without padding.
#ifndef KALVOR_TOOLS_SIM_PICTURE_VIEW_H
#define KALVOR_TOOLS_SIM_PICTURE_VIEW_H

#include <cstddef>
#include <cstdint>

namespace Vendor {
namespace Kalvor {
namespace Sim {

struct PictureView {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitDepth = 8;
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_PICTURE_VIEW_H
