// A decoded picture as a channel passes it on, from the decoder to the
// encoder: NV12 up to 8 bits, P010 above, the luma plane then the
// interleaved chroma, without padding.
#ifndef KALVOR_TOOLS_SIM_PICTURE_VIEW_H
#define KALVOR_TOOLS_SIM_PICTURE_VIEW_H

#include <cstddef>
#include <cstdint>

#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

struct PictureView {
    const uint8_t* data = nullptr;  // geometry.frameBytes() bytes
    Tools::Picture420 geometry;
};

// The layout the channels pass pictures in: NV12 up to 8 bits, P010 above.
inline Tools::Layout LayoutForDepth(uint32_t bitDepth) {
    return bitDepth > 8 ? Tools::Layout::kP010 : Tools::Layout::kNv12;
}

// Bytes of one row of the luma plane and of the interleaved chroma plane.
inline int LumaRowBytes(const Tools::Picture420& geometry) {
    return static_cast<int>(geometry.width() * geometry.bytesPerSample());
}
inline int ChromaRowBytes(const Tools::Picture420& geometry) {
    return static_cast<int>(2 * geometry.chromaWidth() * geometry.bytesPerSample());
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_PICTURE_VIEW_H
