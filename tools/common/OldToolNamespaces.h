// kalvor-codec-sim still names the pieces it shares with kalvor-dump by the
// names they had before they moved here; this header, given to its sources
// alone by the build, keeps those names until the simulator takes the new
// ones, and then goes.
#ifndef KALVOR_TOOLS_COMMON_OLD_TOOL_NAMESPACES_H
#define KALVOR_TOOLS_COMMON_OLD_TOOL_NAMESPACES_H

#include <cstdint>

#include "DumpName.h"
#include "PlaneCrc.h"

namespace KalvorDump {
using Vendor::Kalvor::Tools::DumpKind;
using Vendor::Kalvor::Tools::DumpName;
using Vendor::Kalvor::Tools::Layout;
using Vendor::Kalvor::Tools::ParseDumpName;

// 0 for a size Picture420 refuses.
inline uint64_t FrameBytes(uint32_t width, uint32_t height, Layout layout) {
    Vendor::Kalvor::Tools::Picture420 picture;
    return Vendor::Kalvor::Tools::Picture420::Make(width, height, layout, picture).ok()
               ? picture.frameBytes()
               : 0;
}
inline uint64_t LumaBytes(uint32_t width, uint32_t height, Layout layout) {
    Vendor::Kalvor::Tools::Picture420 picture;
    return Vendor::Kalvor::Tools::Picture420::Make(width, height, layout, picture).ok()
               ? picture.lumaBytes()
               : 0;
}
}  // namespace KalvorDump

namespace KalvorTools {
using Vendor::Kalvor::Tools::PlaneCrc32;
using Vendor::Kalvor::Tools::PlaneCrc32Continue;
}  // namespace KalvorTools

#endif  // KALVOR_TOOLS_COMMON_OLD_TOOL_NAMESPACES_H
