#include "HdrText.h"

namespace Vendor {
namespace Kalvor {

uint64_t HdrTextLength(const uint8_t* data, uint32_t size) {
    uint64_t length = uint64_t{size} * 2 + 1;  // a digit and a space per byte, the newline
    for (uint32_t i = 0; i < size; ++i) {
        length += (data[i] >= 10 ? 1u : 0u) + (data[i] >= 100 ? 1u : 0u);
    }
    return length;
}

bool HdrTextTooLong(const uint8_t* data, uint32_t size) {
    // Up to 2^30 - 1 bytes always fit, even at four characters a byte; from
    // 2^31 bytes on, two characters a byte never do. Only between are the
    // digits counted.
    constexpr uint32_t kAlwaysFitting = (UINT32_MAX - 1) / 4;
    constexpr uint32_t kNeverFitting = UINT32_MAX / 2;
    return size > kAlwaysFitting &&
           (size > kNeverFitting || HdrTextLength(data, size) > UINT32_MAX);
}

}  // namespace Kalvor
}  // namespace Vendor
