// The decoded picture hashes of a plane: MD5 against RFC 1321's own
// vectors, fed in pieces that cross its blocks; the checksum and CRC of
// planes small enough to work out by hand.
#include "formats/PictureHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

std::string Md5Hex(const std::string& text, size_t piece) {
    Md5 md5;
    for (size_t at = 0; at < text.size(); at += piece) {
        const size_t length = text.size() - at < piece ? text.size() - at : piece;
        md5.Update(reinterpret_cast<const uint8_t*>(text.data() + at), length);
    }
    PlaneHash hash;
    md5.Final(hash.bytes);
    hash.length = 16;
    return hash.Hex();
}

TEST(PictureHashTest, Md5IsRfc1321sInAnyPieces) {
    const struct {
        std::string text;
        const char* digest;
    } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {[] {
             std::string eight;
             for (int i = 0; i < 8; ++i) {
                 eight += "1234567890";
             }
             return eight;
         }(),
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors) {
        for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}}) {
            EXPECT_EQ(Md5Hex(v.text, piece), v.digest) << v.text << " in pieces of " << piece;
        }
    }
}

// A 2x2 plane: the checksum adds each byte of a sample XORed with the mask
// of its position ((x & 255) ^ (y & 255) ^ (x >> 8) ^ (y >> 8)), the low byte
// and, above 8 bits, the high one; the CRC of one zero sample is 0xffff run
// through 8 zero bits and the 16 that flush it.
TEST(PictureHashTest, ChecksumAndCrcOfSmallPlanes) {
    const uint8_t eight[4] = {1, 2, 3, 4};
    const PlaneSamples plane8{eight, 2, 2, 1, 0, 1, 2};
    // 1^0 + 2^1 + 3^1 + 4^0
    EXPECT_EQ(HashPlane(PictureHashKind::kChecksum, plane8, 8).Hex(), "0000000a");
    // Ten-bit samples 0x301 and 0x0ff in P010's words (shifted up by 6).
    const uint16_t words[2] = {0x301 << 6, 0x0ff << 6};
    uint8_t ten[4];
    std::memcpy(ten, words, sizeof(ten));
    const PlaneSamples plane10{ten, 2, 1, 2, 6, 2, 4};
    // (0x01^0) + (0x03^0) + (0xff^1) + (0x00^1)
    EXPECT_EQ(HashPlane(PictureHashKind::kChecksum, plane10, 10).Hex(), "00000103");

    // The CRC register, a bit at a time as the standard gives it.
    auto step = [](uint32_t crc, uint32_t bit) {
        return (((crc << 1) + bit) & 0xffff) ^ (((crc >> 15) & 1) * 0x1021);
    };
    uint32_t crc = 0xffff;
    for (int i = 0; i < 24; ++i) {
        crc = step(crc, 0);
    }
    char expected[8];
    std::snprintf(expected, sizeof(expected), "%04x", crc);
    const uint8_t zero[1] = {0};
    const PlaneSamples one{zero, 1, 1, 1, 0, 1, 1};
    EXPECT_EQ(HashPlane(PictureHashKind::kCrc, one, 8).Hex(), expected);
    // A sample's bits go in most significant first: 0x80 is a 1 and seven 0s.
    const uint8_t top[1] = {0x80};
    crc = step(0xffff, 1);
    for (int i = 0; i < 23; ++i) {
        crc = step(crc, 0);
    }
    std::snprintf(expected, sizeof(expected), "%04x", crc);
    EXPECT_EQ(HashPlane(PictureHashKind::kCrc, {top, 1, 1, 1, 0, 1, 1}, 8).Hex(), expected);
}

// Interleaved chroma is read a sample in two; rows by their own length.
TEST(PictureHashTest, PlanesAreReadWhereTheyLie) {
    const uint8_t packed[4] = {10, 20, 30, 40};
    const uint8_t spread[12] = {10, 99, 20, 99, 0, 0, 30, 99, 40, 99, 0, 0};
    for (PictureHashKind kind :
         {PictureHashKind::kMd5, PictureHashKind::kCrc, PictureHashKind::kChecksum}) {
        EXPECT_EQ(HashPlane(kind, {packed, 2, 2, 1, 0, 1, 2}, 8),
                  HashPlane(kind, {spread, 2, 2, 1, 0, 2, 6}, 8))
            << HashKindName(kind);
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
