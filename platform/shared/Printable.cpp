/*
 * Turns text into a one-line form with backslash escapes and reads that form back. The three
 * escaping functions share one loop, which takes the text piece by piece, either from NextPiece,
 * which judges whole UTF-8 characters, or one byte at a time for the backup form. Unescape
 * reverses the two forms that double the backslash; Printable leaves backslashes alone, so its
 * output can be ambiguous.
 */
#include "Printable.h"

#include "Utf8.h"

namespace Vendor {
namespace Kalvor {
namespace LogText {

// Writes two or four bytes and no terminator, so callers must use the returned length. Byte 0x1b
// gives 1 and b from its two halves, hence "\x1b".
size_t EscapeByte(unsigned char c, char* out) {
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
            out[2] = kHex[c >> 4];
            out[3] = kHex[c & 0xf];
            return 4;
    }
}

TextPiece NextPiece(const char* text, size_t size, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        return {1, IsControlByte(c)};
    }
    // Zero means no valid character starts here; just this byte is then escaped, and the next call
    // starts afresh at the byte after it.
    const size_t length = Utf8Length(text, size, i);
    if (length == 0) {
        return {1, true};  // no part of a valid character
    }
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
    return {length, c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0};
}

namespace {

enum class Form { kPrintable, kBackup };

// Backslashes doubled with `backslash`; in the backup's form only the ASCII
// control bytes are escaped.
std::string EscapeText(const std::string& text, bool backslash, Form form) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // The backup form steps bytewise, so a multi-byte character is copied in several pieces
        // but comes out unchanged.
        const TextPiece piece =
            form == Form::kPrintable
                ? NextPiece(text.data(), text.size(), i)
                : TextPiece{1, IsControlByte(static_cast<unsigned char>(text[i]))};
        if (piece.escaped) {
            for (size_t k = 0; k < piece.length; ++k) {
                char escaped[5];
                out.append(escaped, EscapeByte(static_cast<unsigned char>(text[i + k]), escaped));
            }
        } else if (backslash && text[i] == '\\') {
            out += "\\\\";
        } else {
            out.append(text, i, piece.length);
        }
        i += piece.length;
    }
    return out;
}

}  // namespace

std::string Printable(const std::string& text) {
    return EscapeText(text, false, Form::kPrintable);
}

std::string PrintableEscaped(const std::string& text) {
    return EscapeText(text, true, Form::kPrintable);
}

std::string Escaped(const std::string& text) {
    return EscapeText(text, true, Form::kBackup);
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// Stops at the first problem; `out` then holds what was decoded up to there, and `problem` is
// written only on failure.
bool Unescape(const std::string& text, std::string* out, std::string* problem) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The escaping functions never leave such a byte bare. Bytes from 0x80 up are accepted,
        // because Escaped writes them as they are.
        if (IsControlByte(c)) {
            *problem =
                "control byte " + Printable(std::string(1, static_cast<char>(c))) + " not escaped";
            return false;
        }
        if (c != '\\') {
            *out += static_cast<char>(c);
            continue;
        }
        if (++i == text.size()) {
            *problem = "escape cut short at the end of the value";
            return false;
        }
        switch (text[i]) {
            case '\\':
                *out += '\\';
                break;
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            case 't':
                *out += '\t';
                break;
            case 'x': {
                // A missing digit counts as -1, like a wrong one, so "\x4" at the end is refused.
                // For "\x1b", 1 * 16 + 11 gives 27.
                const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    *problem = "\\x takes two hex digits";
                    return false;
                }
                *out += static_cast<char>(high * 16 + low);
                // Skips the two digits; the loop's own step passes the "x".
                i += 2;
                break;
            }
            // `i` is already past the backslash, so the quoted escape starts at i - 1.
            default:
                *problem = "unknown escape " + Printable(text.substr(i - 1, 2));
                return false;
        }
    }
    return true;
}

}  // namespace LogText
}  // namespace Kalvor
}  // namespace Vendor
