// Plane CRCs: zlib's CRC-32 values, whole or continued in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/PlaneCrc.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// zlib's CRC-32 values, whichever library computes them: the standard check
// value, nothing, and 200,000 bytes whole or continued in pieces of any
// length (the values worked out apart, with zlib).
TEST(PlaneCrcTest, ZlibsValuesWholeOrInPieces) {
    const std::string check = "123456789";
    EXPECT_EQ(PlaneCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
              0xcbf43926u);
    EXPECT_EQ(PlaneCrc32(nullptr, 0), 0u);
    std::vector<uint8_t> bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((static_cast<uint32_t>(i) * 2654435761u) >> 24);
    }
    constexpr uint32_t kWhole = 0x3877fa76;
    EXPECT_EQ(PlaneCrc32(bytes.data(), bytes.size()), kWhole);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{65536}, size_t{199999}}) {
        uint32_t crc = 0;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            crc = PlaneCrc32Continue(crc, bytes.data() + at, std::min(piece, bytes.size() - at));
        }
        EXPECT_EQ(crc, kWhole) << "pieces of " << piece;
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
