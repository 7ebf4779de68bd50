// Where a byte string is valid UTF-8: the log renderer, the tools' JSON
// writer and reader and the text shown on a terminal all ask the same
// question of the same bytes.
#ifndef KALVOR_PLATFORM_SHARED_UTF8_H
#define KALVOR_PLATFORM_SHARED_UTF8_H

#include <cstddef>

namespace Vendor {
namespace Kalvor {
namespace LogText {

// The length (2 to 4) of the valid UTF-8 character of more than one byte at
// `text[i]` (of `size` bytes), 0 when the bytes there are none: no overlong
// form, no surrogate, nothing past U+10FFFF, nothing cut by the end. A byte
// below 0x80 is no such character either (0).
size_t Utf8Length(const char* text, size_t size, size_t i);

// Every byte of `text` part of a valid character (bytes below 0x80 or
// Utf8Length's).
bool IsUtf8(const char* text, size_t size);

}  // namespace LogText
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_SHARED_UTF8_H
