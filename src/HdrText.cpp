#include "HdrText.h"

namespace Vendor {
namespace Kalvor {
namespace {

// The byte's decimal form without leading zeros, then a space.
char* PutByte(char* out, uint8_t value) {
    if (value >= 100) {
        *out++ = static_cast<char>('0' + value / 100);
    }
    if (value >= 10) {
        *out++ = static_cast<char>('0' + value / 10 % 10);
    }
    *out++ = static_cast<char>('0' + value % 10);
    *out++ = ' ';
    return out;
}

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
        large_.reset(new char[static_cast<size_t>(HdrTextLength(data, size))]);
        out = large_.get();
        text_ = out;
    }
    for (uint32_t i = 0; i < size; ++i) {
        out = PutByte(out, data[i]);
    }
    *out++ = '\n';
    length_ = static_cast<uint32_t>(out - text_);
}

}  // namespace Kalvor
}  // namespace Vendor
