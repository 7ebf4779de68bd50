/*
 * Hashes one colour plane in memory by MD5, CRC or checksum, and compares or prints the result.
 * HashPlane() picks the routine; each walks the plane row by row and gets its values from
 * Sample(), which hides how samples are spaced, sized and shifted. The MD5 path feeds whole rows
 * to Md5, which keeps its state between calls: Update() as often as needed, then Final() once,
 * since Final() adds padding to that same state.
 */
#include "formats/PictureHash.h"

#include <cstring>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// Nothing is checked against a buffer size: the caller's plane must cover every row. A P010 sample
// of 512 lies as bytes 00 80, is joined to 0x8000, and shifted right by 6 gives 512 again.
uint32_t Sample(const PlaneSamples& plane, uint32_t x, uint32_t y) {
    const uint8_t* at = plane.data + y * plane.rowBytes + x * plane.step;
    const uint32_t word = plane.bytes == 1 ? at[0] : at[0] | uint32_t{at[1]} << 8;
    return word >> plane.shift;
}

PlaneHash Md5Of(const PlaneSamples& plane, uint32_t bitDepth) {
    Md5 md5;
    // The bytes hashed per sample follow the bit depth, not how the plane stores them.
    const uint32_t bytes = bitDepth > 8 ? 2 : 1;
    // Each row is repacked here, so that row padding and the other chroma component's samples stay
    // out of the hash. A 10-bit 0x201 goes in as 01 02.
    std::vector<uint8_t> row(static_cast<size_t>(plane.width) * bytes);
    for (uint32_t y = 0; y < plane.height; ++y) {
        for (uint32_t x = 0; x < plane.width; ++x) {
            const uint32_t value = Sample(plane, x, y);
            row[x * bytes] = static_cast<uint8_t>(value);
            if (bytes == 2) {
                row[x * bytes + 1] = static_cast<uint8_t>(value >> 8);
            }
        }
        md5.Update(row.data(), row.size());
    }
    PlaneHash hash;
    md5.Final(hash.bytes);
    hash.length = 16;
    return hash;
}

// The CRC of the CCITT polynomial (x^16 + x^12 + x^5 + 1) from 0xffff, a
// bit at a time, each sample's bytes low byte first and each byte most
// significant bit first, then sixteen zero bits to flush it.
PlaneHash CrcOf(const PlaneSamples& plane, uint32_t bitDepth) {
    uint32_t crc = 0xffff;
    auto bit = [&crc](uint32_t value) {
        // The top bit is taken before the shift pushes it out; if it was set, 0x1021 (the terms
        // x^12, x^5 and 1) is folded in. From 0xffff, a zero bit gives 0xfffe ^ 0x1021 = 0xefdf.
        const uint32_t msb = (crc >> 15) & 1;
        crc = (((crc << 1) + value) & 0xffff) ^ (msb * 0x1021);
    };
    for (uint32_t y = 0; y < plane.height; ++y) {
        for (uint32_t x = 0; x < plane.width; ++x) {
            const uint32_t value = Sample(plane, x, y);
            for (int b = 7; b >= 0; --b) {
                bit((value >> b) & 1);
            }
            if (bitDepth > 8) {
                for (int b = 15; b >= 8; --b) {
                    bit((value >> b) & 1);
                }
            }
        }
    }
    // Bits enter at the low end and act on the rest only on leaving the top, so the last sixteen
    // need these steps to take full effect.
    for (int b = 0; b < 16; ++b) {
        bit(0);
    }
    PlaneHash hash;
    hash.bytes[0] = static_cast<uint8_t>(crc >> 8);
    hash.bytes[1] = static_cast<uint8_t>(crc);
    hash.length = 2;
    return hash;
}

PlaneHash ChecksumOf(const PlaneSamples& plane, uint32_t bitDepth) {
    uint32_t sum = 0;
    for (uint32_t y = 0; y < plane.height; ++y) {
        for (uint32_t x = 0; x < plane.width; ++x) {
            // Ties each value to its position, so that exchanging two samples can change the sum:
            // x = 257, y = 2 gives 1 ^ 2 ^ 1 ^ 0 = 2. The sum itself wraps at 32 bits.
            const uint32_t mask = (x & 0xff) ^ (y & 0xff) ^ (x >> 8) ^ (y >> 8);
            const uint32_t value = Sample(plane, x, y);
            sum += (value & 0xff) ^ mask;
            if (bitDepth > 8) {
                sum += (value >> 8) ^ mask;
            }
        }
    }
    PlaneHash hash;
    for (int i = 0; i < 4; ++i) {
        hash.bytes[i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
    }
    hash.length = 4;
    return hash;
}

uint32_t RotateLeft(uint32_t value, unsigned by) {
    // `by` must be 1 to 31: 0 would shift right by 32, which is undefined. The shifts in Block()
    // run from 4 to 23.
    return (value << by) | (value >> (32 - by));
}

}  // namespace

const char* HashKindName(PictureHashKind kind) {
    switch (kind) {
        case PictureHashKind::kMd5:
            return "MD5";
        case PictureHashKind::kCrc:
            return "CRC";
        case PictureHashKind::kChecksum:
            return "checksum";
    }
    return "?";
}

bool PlaneHash::operator==(const PlaneHash& other) const {
    // Comparing lengths first keeps hashes of different kinds unequal and limits memcmp to the
    // bytes in use.
    return length == other.length && std::memcmp(bytes, other.bytes, length) == 0;
}

std::string PlaneHash::Hex() const {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t i = 0; i < length; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

PlaneHash HashPlane(PictureHashKind kind, const PlaneSamples& plane, uint32_t bitDepth) {
    switch (kind) {
        case PictureHashKind::kMd5:
            return Md5Of(plane, bitDepth);
        case PictureHashKind::kCrc:
            return CrcOf(plane, bitDepth);
        case PictureHashKind::kChecksum:
            return ChecksumOf(plane, bitDepth);
    }
    // A kind outside the three gives a hash of length 0, whose Hex() is empty.
    return PlaneHash();
}

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// Mixes exactly 64 bytes into the state; Update() calls it for each full block.
void Md5::Block(const uint8_t* block) {
    static const uint32_t kSines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};
    static const unsigned kShifts[64] = {
        7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
        14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
        4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        // Built byte by byte, so neither the host's byte order nor the alignment of `block`, which
        // may point into the caller's data, matters.
        words[i] = block[4 * i] | uint32_t{block[4 * i + 1]} << 8 |
                   uint32_t{block[4 * i + 2]} << 16 | uint32_t{block[4 * i + 3]} << 24;
    }
    uint32_t a = state_[0];
    uint32_t b = state_[1];
    uint32_t c = state_[2];
    uint32_t d = state_[3];
    for (unsigned i = 0; i < 64; ++i) {
        uint32_t f = 0;
        unsigned g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // The odd multiplier makes each round of 16 use every word once, in another order: i =
            // 16 takes word 1, i = 17 word 6.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Saved because d is overwritten before a takes its old value.
        const uint32_t next = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kSines[i] + words[g], kShifts[i]);
        a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::Update(const uint8_t* data, size_t length) {
    // The byte count doubles as the fill level of buffer_. With 10 bytes held and 100 coming, 54
    // complete a block and 46 wait for the next call.
    size_t held = static_cast<size_t>(bytes_ % 64);
    bytes_ += length;
    if (held != 0) {
        const size_t take = length < 64 - held ? length : 64 - held;
        std::memcpy(buffer_ + held, data, take);
        data += take;
        length -= take;
        held += take;
        if (held < 64) {
            return;
        }
        Block(buffer_);
    }
    for (; length >= 64; data += 64, length -= 64) {
        Block(data);
    }
    // Whatever was held has been hashed by now, so the tail, under 64 bytes, starts at the front.
    std::memcpy(buffer_, data, length);
}

void Md5::Final(uint8_t digest[16]) {
    // Taken before padding, because Update() counts the padding bytes too.
    const uint64_t bits = bytes_ * 8;
    static const uint8_t kPad[64] = {0x80};
    const size_t held = static_cast<size_t>(bytes_ % 64);
    // Fills up to 8 bytes short of a block: 55 held takes 1 byte; 56 held takes 64, the whole of
    // kPad, as the length no longer fits in that block.
    Update(kPad, held < 56 ? 56 - held : 120 - held);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    // These 8 bytes complete the last block, so state_ is final when read below.
    Update(length, 8);
    for (int i = 0; i < 16; ++i) {
        digest[i] = static_cast<uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    }
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
