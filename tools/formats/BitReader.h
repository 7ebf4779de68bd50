// The bits of a NAL unit's payload, most significant first, with the
// emulation prevention bytes (00 00 03) taken out as they are met, and
// Exp-Golomb codes. Reading past the end gives zeros and marks the reader
// not ok, so that a cut header is told from a read one.
#ifndef KALVOR_TOOLS_FORMATS_BIT_READER_H
#define KALVOR_TOOLS_FORMATS_BIT_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Tools {

// A NAL unit's payload without its emulation prevention bytes (00 00 03),
// for what is read as whole bytes (SEI messages) rather than bits.
inline std::vector<uint8_t> Rbsp(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

class BitReader {
public:
    // Reads at most `most` bytes of `data`: the fields wanted lie near the
    // start, and a slice may be megabytes.
    BitReader(const uint8_t* data, size_t length, size_t most = SIZE_MAX)
        : data_(data), length_(length < most ? length : most) {}

    bool Bit() {
        if (bit_ == 8) {
            if (!NextByte()) {
                ok_ = false;
                return false;
            }
            bit_ = 0;
        }
        return ((byte_ >> (7 - bit_++)) & 1) != 0;
    }
    uint32_t Bits(unsigned count) {
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            value = (value << 1) | (Bit() ? 1u : 0u);
        }
        return value;
    }
    void Skip(unsigned count) {
        for (unsigned i = 0; i < count && ok_; ++i) {
            Bit();
        }
    }
    // ue(v); more than 31 leading zeros is no value a header holds.
    uint32_t Ue() {
        unsigned zeros = 0;
        while (!Bit()) {
            if (!ok_ || ++zeros > 31) {
                ok_ = false;
                return 0;
            }
        }
        return zeros == 0 ? 0 : (1u << zeros) - 1 + Bits(zeros);
    }
    // se(v).
    int32_t Se() {
        const uint32_t code = Ue();
        return (code & 1) != 0 ? static_cast<int32_t>((code + 1) / 2)
                               : -static_cast<int32_t>(code / 2);
    }
    bool ok() const { return ok_; }

private:
    bool NextByte() {
        if (at_ >= length_) {
            return false;
        }
        if (zeros_ >= 2 && data_[at_] == 3) {
            zeros_ = 0;
            if (++at_ >= length_) {
                return false;
            }
        }
        byte_ = data_[at_++];
        zeros_ = byte_ == 0 ? zeros_ + 1 : 0;
        return true;
    }

    const uint8_t* data_;
    size_t length_;
    size_t at_ = 0;
    uint32_t zeros_ = 0;
    uint8_t byte_ = 0;
    unsigned bit_ = 8;  // bits of byte_ read
    bool ok_ = true;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_BIT_READER_H
