#include "formats/PlaneCrc.h"

#ifdef KALVOR_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

#include <cstddef>

namespace Vendor {
namespace Kalvor {
namespace Tools {

uint32_t PlaneCrc32Continue(uint32_t crc, const uint8_t* data, uint64_t length) {
    // Both take a length narrower than a plane can be (size_t on 32-bit
    // targets, zlib's uInt): large planes go in pieces.
    constexpr uint64_t kPiece = uint64_t{1} << 30;
    while (length > 0) {
        const uint64_t piece = length > kPiece ? kPiece : length;
#ifdef KALVOR_HAVE_LIBDEFLATE
        crc = libdeflate_crc32(crc, data, static_cast<size_t>(piece));
#else
        crc = static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(piece)));
#endif
        data += piece;
        length -= piece;
    }
    return crc;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
