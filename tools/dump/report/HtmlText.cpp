/*
 * Turns text and pixels into pieces that can stand inside a page. HtmlEscape replaces markup
 * characters and control bytes one byte at a time; PngDataUri writes a PNG into memory, then puts
 * it through Base64 behind the data URI's prefix.
 */
#include "dump/report/HtmlText.h"

#include <cstdio>
#include <cstdlib>

#include "Printable.h"
#include "dump/pictures/PngWriter.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                if (LogText::IsControlByte(c) && c != '\t' && c != '\n') {
                    char escaped[8];
                    out.append(escaped, LogText::EscapeByte(c, escaped));
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// Three bytes become four digits of six bits; a last group of one or two bytes is filled up with
// zero bits and closed with "=". The single byte 0x4D gives the digits 19 and 16, so "TQ==".
std::string Base64(const uint8_t* data, size_t size) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t rest = static_cast<uint32_t>(size - i);
        uint32_t group = uint32_t{data[i]} << 16;
        group |= rest > 1 ? uint32_t{data[i + 1]} << 8 : 0;
        group |= rest > 2 ? uint32_t{data[i + 2]} : 0;
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += rest > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += rest > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

Tools::Status PngDataUri(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                         std::string& uri) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    if (memory == nullptr) {
        return Tools::Status::Failure("no memory for a picture of the page");
    }
    Tools::Status status = WritePng(memory, "a picture of the page", width, height, rgb);
    // The stream's `buffer` and `size` are final only once it is closed, so the close comes before
    // Base64 reads them. A failed close is reported only when WritePng succeeded, which keeps the
    // first error.
    const bool closed = std::fclose(memory) == 0;
    if (status.ok() && !closed) {
        status = Tools::Status::Failure("no memory for a picture of the page");
    }
    if (status.ok()) {
        uri = "data:image/png;base64," + Base64(reinterpret_cast<const uint8_t*>(buffer), size);
    }
    // A memory stream leaves its buffer to the caller, so it is freed after a failure too.
    std::free(buffer);
    return status;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
