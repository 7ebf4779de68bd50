#include "cli/TerminalText.h"

#include "Printable.h"
#include "cli/Utf8.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

void HexEscape(unsigned char c, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
}

std::string Escape(const std::string& text, bool backslash) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (LogText::IsControlByte(c)) {
            char escaped[5];
            out.append(escaped, LogText::EscapeControlByte(c, escaped));
            ++i;
        } else if (c == '\\' && backslash) {
            out += "\\\\";
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t length = Utf8Length(text.data(), text.size(), i);
                   length == 0 || (c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)) {
            // A byte of no valid character, or a C1 control (0xC2 0x80 to
            // 0xC2 0x9F): each byte escaped, so the escape gives them back.
            const size_t bytes = length == 0 ? 1 : length;
            for (size_t k = 0; k < bytes; ++k) {
                HexEscape(static_cast<unsigned char>(text[i + k]), out);
            }
            i += bytes;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace

std::string TerminalText(const std::string& text) {
    return Escape(text, false);
}

std::string TerminalEscaped(const std::string& text) {
    return Escape(text, true);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
