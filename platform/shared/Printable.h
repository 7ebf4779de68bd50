// Text from outside (parameter values, file names) shown on one line: a
// control byte could start a forged log line or drive a terminal, so each is
// shown as an escape instead ("\n", "\r", "\t", or "\xHH"). Other bytes,
// backslashes and UTF-8 included, pass unchanged.
#ifndef KALVOR_PLATFORM_SHARED_PRINTABLE_H
#define KALVOR_PLATFORM_SHARED_PRINTABLE_H

#include <cstddef>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace LogText {

inline bool IsControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Writes the escape of control byte `c` into `out` (room for 5 bytes);
// returns its length.
size_t EscapeControlByte(unsigned char c, char* out);

// `text` with every control byte escaped.
std::string Printable(const std::string& text);

// `text` as the parameter tool prints values, so that they read back
// exactly: Printable, with a backslash shown as "\\" too, so that "\n" in
// the output is always a newline of the value and "\\n" a backslash and n.
// Log lines keep Printable, their shape since the first release.
std::string Escaped(const std::string& text);

// Reads back what Escaped wrote: "\\", "\n", "\r", "\t" and "\xHH" (either
// case). False, with `problem` saying what is wrong, for another escape, one
// cut short, or a control byte not escaped.
bool Unescape(const std::string& text, std::string* out, std::string* problem);

}  // namespace LogText
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_SHARED_PRINTABLE_H
