// Text from outside (parameter values, file names, a message's arguments)
// shown on one line of a log or a terminal. A terminal acts on more than the
// ASCII control bytes: the C1 controls (U+0080 to U+009F, such as CSI,
// U+009B) and, on a terminal that reads 8-bit controls, the bare bytes 0x80
// to 0x9F start escape sequences too, and a control byte could start a
// forged log line. So every control byte or character, and every byte that
// is no part of a valid UTF-8 character, is shown as an escape ("\n", "\r",
// "\t", or "\xHH" for each of its bytes); other UTF-8 passes unchanged, and
// each escape names the bytes, so what is shown gives them back.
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

// Writes the escape of byte `c` into `out` (room for 5 bytes): "\n", "\r",
// "\t", else "\xHH"; returns its length.
size_t EscapeByte(unsigned char c, char* out);

// The bytes from text[i] (i < size) that are shown alike: `length` of them,
// passed as they are, or, when `escaped`, each shown by EscapeByte. A
// character is never split: a C1 control escapes both its bytes.
struct TextPiece {
    size_t length;
    bool escaped;
};
TextPiece NextPiece(const char* text, size_t size, size_t i);

// `text` with every control and every byte of invalid UTF-8 escaped: what
// log lines and the tools' messages show.
std::string Printable(const std::string& text);

// Printable with a backslash shown as "\\" too, so that what is shown reads
// back to the same bytes (the parameter tool's values): "\n" in the output
// is always a newline of the value and "\\n" a backslash and n.
std::string PrintableEscaped(const std::string& text);

// The parameter backup's form of a value, as its files have always held
// it: ASCII control bytes escaped and a backslash doubled; other bytes, C1
// and invalid UTF-8 included, written as they are.
std::string Escaped(const std::string& text);

// Reads back what Escaped or PrintableEscaped wrote: "\\", "\n", "\r", "\t"
// and "\xHH" (either case). False, with `problem` saying what is wrong, for
// another escape, one cut short, or a control byte not escaped.
bool Unescape(const std::string& text, std::string* out, std::string* problem);

}  // namespace LogText
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_SHARED_PRINTABLE_H
