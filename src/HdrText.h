// The text of one HDR metadata block: each byte in decimal and a space, then
// a newline. Its length is known before the text is built.
#ifndef KALVOR_SRC_HDR_TEXT_H
#define KALVOR_SRC_HDR_TEXT_H

#include <cstdint>
#include <memory>

namespace Vendor {
namespace Kalvor {

// Bytes in the text of `size` metadata bytes: each byte in decimal and a
// space, then a newline. Reads every byte.
uint64_t HdrTextLength(const uint8_t* data, uint32_t size);

// True when that text would pass the writer's 32-bit length. Reads the
// bytes only when their digits decide it.
bool HdrTextTooLong(const uint8_t* data, uint32_t size);

// The text of one block, for a block that HdrTextTooLong lets through.
// An HDR10+ record as encoders write it (one window) holds 50 to 90 bytes;
// with three windows and every percentile and curve anchor, but without the
// two optional peak luminance tables, 285. Blocks up to 320 bytes are built
// in the object, on the caller's stack, without allocating (1281
// characters); larger ones, such as a record with a luminance table, on the
// heap. Neither copied nor moved: the text may point into the object itself.
class HdrLine {
public:
    static constexpr uint32_t kInPlaceBytes = 320;

    HdrLine(const uint8_t* data, uint32_t size);
    HdrLine(const HdrLine&) = delete;
    HdrLine& operator=(const HdrLine&) = delete;

    const char* data() const { return text_; }
    uint32_t size() const { return length_; }

private:
    // "255 " is the longest a byte gets. Each byte's text is copied as four
    // characters; at most four characters a byte and the newline, the
    // buffer holds those copies too.
    char inPlace_[kInPlaceBytes * 4 + 1];
    std::unique_ptr<char[]> large_;
    const char* text_;
    uint32_t length_;
};

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_HDR_TEXT_H
