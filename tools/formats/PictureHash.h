// The three hashes an H.265 stream may carry of each decoded picture, in
// its decoded picture hash SEI message: MD5, a 16-bit CRC and a 32-bit
// checksum of each colour plane, each over the plane's samples as the
// standard arranges them (one byte a sample up to 8 bits, else two, low
// byte first). A picture dump is checked against them with no decoder.
#ifndef KALVOR_TOOLS_FORMATS_PICTURE_HASH_H
#define KALVOR_TOOLS_FORMATS_PICTURE_HASH_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace Tools {

// hash_type of the message: 0, 1 and 2.
enum class PictureHashKind : uint8_t { kMd5 = 0, kCrc = 1, kChecksum = 2 };

// "MD5", "CRC", "checksum".
const char* HashKindName(PictureHashKind kind);

// One plane's hash as the message holds it: 16 bytes of MD5, or the CRC (2)
// or checksum (4) most significant byte first.
struct PlaneHash {
    uint8_t bytes[16] = {};
    uint8_t length = 0;
    bool operator==(const PlaneHash& other) const;
    bool operator!=(const PlaneHash& other) const { return !(*this == other); }
    std::string Hex() const;
};

// A plane where it lies in memory: `width` x `height` samples, each `bytes`
// (1 or 2, little-endian) whose value is shifted right by `shift` (P010
// keeps its ten bits at the top), `step` bytes from one sample to the next
// (twice `bytes` where U and V interleave) and `rowBytes` from row to row.
struct PlaneSamples {
    const uint8_t* data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytes = 1;
    uint32_t shift = 0;
    uint64_t step = 1;
    uint64_t rowBytes = 0;
};

// The hash of `kind` of `plane`, whose samples have `bitDepth` bits.
PlaneHash HashPlane(PictureHashKind kind, const PlaneSamples& plane, uint32_t bitDepth);

// MD5 (RFC 1321) fed in pieces of any size.
class Md5 {
public:
    Md5();
    void Update(const uint8_t* data, size_t length);
    void Final(uint8_t digest[16]);

private:
    void Block(const uint8_t* block);
    uint32_t state_[4];
    uint64_t bytes_ = 0;
    uint8_t buffer_[64] = {};
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_PICTURE_HASH_H
