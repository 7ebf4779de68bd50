/*
 * Validates UTF-8 from the lead byte, which fixes a character's length and its second byte's
 * range; the whole-text scan passes ASCII itself and advances by the length found.
 */
#include "Utf8.h"

namespace Vendor {
namespace Kalvor {
namespace LogText {

size_t Utf8Length(const char* text, size_t size, size_t i) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // E0 80 80 would spell U+0000 in three bytes, and ED A0 80 the surrogate U+D800.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The length test must come first to keep byte(i + 1) inside the text; i must be below size,
    // or the subtraction wraps.
    if (length > size - i || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) {
            return 0;
        }
    }
    return length;
}

bool IsUtf8(const char* text, size_t size) {
    for (size_t i = 0; i < size;) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t length = Utf8Length(text, size, i);
        // Adding a zero length would leave i in place and loop forever.
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace LogText
}  // namespace Kalvor
}  // namespace Vendor
