// Where a byte string is valid UTF-8: the JSON writer, the JSON reader and
// the terminal text all ask the same question of the same bytes.
#ifndef KALVOR_TOOLS_CLI_UTF8_H
#define KALVOR_TOOLS_CLI_UTF8_H

#include <cstddef>

namespace Vendor {
namespace Kalvor {
namespace Tools {

// The length (2 to 4) of the valid UTF-8 character of more than one byte at
// `text[i]` (of `size` bytes), 0 when the bytes there are none: no overlong
// form, no surrogate, nothing past U+10FFFF, nothing cut by the end. A byte
// below 0x80 is no such character either (0).
size_t Utf8Length(const char* text, size_t size, size_t i);

// Every byte of `text` part of a valid character (bytes below 0x80 or
// Utf8Length's).
bool IsUtf8(const char* text, size_t size);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_UTF8_H
