#include "HdrText.h"

#include <array>
#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace {

// Each byte's decimal form without leading zeros and its space, padded to
// four characters: a block's text is then one table load and one four-byte
// copy a byte, without divisions or branches. A copy writes past the
// byte's own characters, where the next byte or the newline goes; the last
// one up to one character past the whole text, which the buffer must hold
// (kCopySlack).
struct ByteText {
    char text[4];
    uint8_t length;
};

constexpr size_t kCopySlack = 1;

constexpr std::array<ByteText, 256> MakeByteTexts() {
    std::array<ByteText, 256> texts{};
    for (int value = 0; value < 256; ++value) {
        ByteText& entry = texts[static_cast<size_t>(value)];
        int length = 0;
        if (value >= 100) {
            entry.text[length++] = static_cast<char>('0' + value / 100);
        }
        if (value >= 10) {
            entry.text[length++] = static_cast<char>('0' + value / 10 % 10);
        }
        entry.text[length++] = static_cast<char>('0' + value % 10);
        entry.text[length++] = ' ';
        entry.length = static_cast<uint8_t>(length);
    }
    return texts;
}

constexpr std::array<ByteText, 256> kByteTexts = MakeByteTexts();

}  // namespace

uint64_t HdrTextLength(const uint8_t* data, uint32_t size) {
    uint64_t length = uint64_t{size} * 2 + 1;  // a digit and a space per byte, the newline
    for (uint32_t i = 0; i < size; ++i) {
        length += (data[i] >= 10 ? 1u : 0u) + (data[i] >= 100 ? 1u : 0u);
    }
    return length;
}

bool HdrTextTooLong(const uint8_t* data, uint32_t size) {
    // Up to 2^30 - 1 bytes always fit, even at four characters a byte; from
    // 2^31 bytes on, two characters a byte never do. Only between are the
    // digits counted.
    constexpr uint32_t kAlwaysFitting = (UINT32_MAX - 1) / 4;
    constexpr uint32_t kNeverFitting = UINT32_MAX / 2;
    return size > kAlwaysFitting &&
           (size > kNeverFitting || HdrTextLength(data, size) > UINT32_MAX);
}

HdrLine::HdrLine(const uint8_t* data, uint32_t size) : text_(inPlace_), length_(0) {
    char* out = inPlace_;
    if (size > kInPlaceBytes) {
        // The exact length, not four characters a byte: a block of a
        // gigabyte would otherwise reserve up to four.
        large_.reset(new char[static_cast<size_t>(HdrTextLength(data, size)) + kCopySlack]);
        out = large_.get();
        text_ = out;
    }
    for (uint32_t i = 0; i < size; ++i) {
        const ByteText& byte = kByteTexts[data[i]];
        std::memcpy(out, byte.text, sizeof(byte.text));
        out += byte.length;
    }
    *out++ = '\n';
    length_ = static_cast<uint32_t>(out - text_);
}

}  // namespace Kalvor
}  // namespace Vendor
