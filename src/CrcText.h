// The text of one CRC record: two lines, or four with a leading image, such
// as "frame[3]-Luma: 0000abcd\n" and "frame[3]-Chroma: 00f3a1b2\n".
#ifndef KALVOR_SRC_CRC_TEXT_H
#define KALVOR_SRC_CRC_TEXT_H

#include <cstddef>
#include <cstdint>

#include "DataDump.h"

namespace Vendor {
namespace Kalvor {

// "frame[", ten digits, "]-Chroma: ", eight hexadecimal digits, a newline.
constexpr size_t kCrcLineMaxLength = 6 + 10 + 10 + 8 + 1;
constexpr size_t kCrcRecordMaxLength = 4 * kCrcLineMaxLength;

// Writes the record's lines at `out`, the leading image's first, numbered
// from `frame`, which advances by one for each image (wrapping after
// UINT32_MAX); returns the text's length. Never allocates.
size_t WriteCrcRecord(const ImageCrc& crc, uint32_t& frame, char (&out)[kCrcRecordMaxLength]);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_CRC_TEXT_H
