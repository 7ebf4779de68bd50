// CRC-32 (zlib) of a picture plane, the convention of the CRC log that
// kalvor-codec-sim writes and kalvor-dump checks.
#ifndef KALVOR_TOOLS_PLANE_CRC_H
#define KALVOR_TOOLS_PLANE_CRC_H

#include <zlib.h>

#include <cstdint>

namespace KalvorTools {

inline uint32_t PlaneCrc32(const uint8_t* data, uint64_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt: large planes go in pieces.
    while (length > 0) {
        uInt piece = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
        crc = crc32(crc, data, piece);
        data += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace KalvorTools

#endif  // KALVOR_TOOLS_PLANE_CRC_H
