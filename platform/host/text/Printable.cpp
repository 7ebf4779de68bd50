/*
 * Turns control bytes into visible escapes so that text stays on one line, copying all other bytes
 * as they are.
 */
#include "Printable.h"

namespace Vendor {
namespace Kalvor {
namespace HostPlatform {

size_t EscapeControlByte(unsigned char c, char* out) {
    static const char kHex[] = "0123456789abcdef";
    out[0] = '\\';
    switch (c) {
        case '\n':
            out[1] = 'n';
            return 2;
        case '\r':
            out[1] = 'r';
            return 2;
        case '\t':
            out[1] = 't';
            return 2;
        default:
            out[1] = 'x';
            // 0x1b has high half 1 and low half 0xb, giving "\x1b". No terminator is written, so
            // callers must use the returned length.
            out[2] = kHex[c >> 4];
            out[3] = kHex[c & 0xf];
            return 4;
    }
}

std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsControlByte(c)) {
            char escaped[5];
            out.append(escaped, EscapeControlByte(c, escaped));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace HostPlatform
}  // namespace Kalvor
}  // namespace Vendor
