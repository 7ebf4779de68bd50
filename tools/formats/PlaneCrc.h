// CRC-32 of a picture plane, the convention of the CRC log that
// kalvor-codec-sim writes and kalvor-dump checks: zlib's crc32, the same
// polynomial and values, computed through libdeflate where the build has it
// (several times zlib's speed: a cached dump is checked at about the speed
// of reading it).
#ifndef KALVOR_TOOLS_FORMATS_PLANE_CRC_H
#define KALVOR_TOOLS_FORMATS_PLANE_CRC_H

#include <cstdint>

namespace Vendor {
namespace Kalvor {
namespace Tools {

// Continues `crc` (0 to start) over `length` more bytes of a plane, so that a
// plane can be read in pieces.
uint32_t PlaneCrc32Continue(uint32_t crc, const uint8_t* data, uint64_t length);

inline uint32_t PlaneCrc32(const uint8_t* data, uint64_t length) {
    return PlaneCrc32Continue(0, data, length);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_PLANE_CRC_H
