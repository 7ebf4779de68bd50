// The length of the HDR metadata text, known before the text is built.
#ifndef KALVOR_SRC_HDR_TEXT_H
#define KALVOR_SRC_HDR_TEXT_H

#include <cstdint>

namespace Vendor {
namespace Kalvor {

// Bytes in the text of `size` metadata bytes: each byte in decimal and a
// space, then a newline. Reads every byte.
uint64_t HdrTextLength(const uint8_t* data, uint32_t size);

// True when that text would pass the writer's 32-bit length. Reads the
// bytes only when their digits decide it.
bool HdrTextTooLong(const uint8_t* data, uint32_t size);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_HDR_TEXT_H
