// CRC-32 (zlib) of a picture plane, the convention of the CRC log that
// kalvor-codec-sim writes and kalvor-dump checks.
#ifndef KALVOR_TOOLS_COMMON_PLANE_CRC_H
#define KALVOR_TOOLS_COMMON_PLANE_CRC_H

#include <zlib.h>

#include <cstdint>

namespace Vendor {
namespace Kalvor {
namespace Tools {

// Continues `crc` (0 to start) over `length` more bytes of a plane, so that a
// plane can be read in pieces.
inline uint32_t PlaneCrc32Continue(uint32_t crc, const uint8_t* data, uint64_t length) {
    uLong value = crc;
    // zlib takes lengths as uInt: large planes go in pieces.
    while (length > 0) {
        uInt piece = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
        value = crc32(value, data, piece);
        data += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(value);
}

inline uint32_t PlaneCrc32(const uint8_t* data, uint64_t length) {
    return PlaneCrc32Continue(0, data, length);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_COMMON_PLANE_CRC_H
