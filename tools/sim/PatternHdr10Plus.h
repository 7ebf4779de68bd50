// The HDR10+ records the pattern carries: valid ones (application 4,
// version 1, one window, profile B), in scenes of 24 pictures whose
// brightness moves within the scene as a grade's would, so that `hdr` and
// the report have a real log to read without an HDR10+ clip.
#ifndef KALVOR_TOOLS_SIM_PATTERN_HDR10_PLUS_H
#define KALVOR_TOOLS_SIM_PATTERN_HDR10_PLUS_H

#include <cstdint>

#include "hdr/Hdr10PlusRecord.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

constexpr uint64_t kPatternSceneLength = 24;

// The record of picture `index`: the same for the same index on every
// machine (integer arithmetic only).
Tools::Hdr10PlusRecord PatternHdr10Plus(uint64_t index);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_PATTERN_HDR10_PLUS_H
