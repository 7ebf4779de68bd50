#include "CrcText.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace Vendor {
namespace Kalvor {
namespace {

char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// What "%08x" prints, without a formatter's parsing: every record pays for
// four of these.
char* PutHex8(char* out, uint32_t value) {
    constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        out[i] = kDigits[value & 0xfu];
        value >>= 4;
    }
    return out + 8;
}

char* PutLine(char* out, uint32_t frame, std::string_view plane, uint32_t crc) {
    out = Put(out, "frame[");
    // Ten digits at most, always room: the result needs no test.
    out = std::to_chars(out, out + 10, frame).ptr;
    out = Put(out, plane);
    out = PutHex8(out, crc);
    *out++ = '\n';
    return out;
}

}  // namespace

size_t WriteCrcRecord(const ImageCrc& crc, uint32_t& frame, char (&out)[kCrcRecordMaxLength]) {
    char* end = out;
    if (crc.hasLeadingFrame != 0) {
        end = PutLine(end, frame, "]-Luma: ", crc.leadingLumaCrc);
        end = PutLine(end, frame, "]-Chroma: ", crc.leadingChromaCrc);
        ++frame;
    }
    end = PutLine(end, frame, "]-Luma: ", crc.lumaCrc);
    end = PutLine(end, frame, "]-Chroma: ", crc.chromaCrc);
    ++frame;
    return static_cast<size_t>(end - out);
}

}  // namespace Kalvor
}  // namespace Vendor
