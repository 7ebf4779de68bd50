// Text from outside (parameter values, file names) shown on one line: a
// control byte could start a forged log line or drive a terminal, so each is
// shown as an escape instead ("\n", "\r", "\t", or "\xHH"). Other bytes,
// backslashes and UTF-8 included, pass unchanged.
#ifndef KALVOR_PLATFORM_HOST_TEXT_PRINTABLE_H
#define KALVOR_PLATFORM_HOST_TEXT_PRINTABLE_H

#include <cstddef>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace HostPlatform {

inline bool IsControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Writes the escape of control byte `c` into `out` (room for 5 bytes);
// returns its length.
size_t EscapeControlByte(unsigned char c, char* out);

// `text` with every control byte escaped.
std::string Printable(const std::string& text);

}  // namespace HostPlatform
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_TEXT_PRINTABLE_H
