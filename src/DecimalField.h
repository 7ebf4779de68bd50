// Conversion of one field of the dump switch to a signed 32-bit integer.
#ifndef KALVOR_SRC_DECIMAL_FIELD_H
#define KALVOR_SRC_DECIMAL_FIELD_H

#include <cstddef>
#include <cstdint>

namespace Vendor {
namespace Kalvor {

// Converts the characters [text, text + length) as base 10, in the manner of
// the standard string-to-integer conversion: leading white space skipped, an
// optional sign, then digits up to the first character that is not one; the
// rest is ignored. False, with `value` untouched, when no digit follows or the
// number is outside the signed 32-bit range. Never throws, never allocates.
bool ParseDecimalField(const char* text, size_t length, int32_t& value);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_DECIMAL_FIELD_H
