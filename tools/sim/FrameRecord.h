// The record a codec component hands the library with a frame buffer.
#ifndef KALVOR_TOOLS_SIM_FRAME_RECORD_H
#define KALVOR_TOOLS_SIM_FRAME_RECORD_H

#include <cstddef>
#include <cstdint>

#include "DataDump.h"

namespace Vendor::Kalvor::Sim {

// Packs the description of a frame buffer into the library's parameter struct and returns it by
// value. The module number is cast as it is, and the size is taken as given, not worked out from
// width, height and depth, so callers must keep them consistent.
inline Vendor::Kalvor::SaveFrameDataParameter FrameRecord(int32_t module, size_t size,
                                                          uint32_t width, uint32_t height,
                                                          int32_t channel, uint32_t bitDepth) {
    Vendor::Kalvor::SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<Vendor::Kalvor::MntnDataModuleIdType>(module);
    parameter.size = size;
    parameter.width = width;
    parameter.height = height;
    parameter.channel = channel;
    parameter.bitDepth = bitDepth;
    return parameter;
}

}  // namespace Vendor::Kalvor::Sim

#endif  // KALVOR_TOOLS_SIM_FRAME_RECORD_H
