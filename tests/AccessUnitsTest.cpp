// Access units as a decoder groups NAL units, with the byte offset of each
// one's first start code, whatever the start codes' lengths.
#include "formats/AccessUnits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/NalUnits.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

std::vector<AccessUnit> Index(const std::vector<uint8_t>& stream, StreamCodec codec, size_t piece) {
    AccessUnitIndexer indexer(codec);
    NalSplitter splitter;
    auto unit = [&](const uint8_t* nal, size_t length) {
        indexer.Unit(nal, length, splitter.UnitOffset());
    };
    for (size_t at = 0; at < stream.size(); at += piece) {
        splitter.Feed(stream.data() + at, std::min(piece, stream.size() - at), unit);
    }
    splitter.Finish(unit);
    return indexer.Units();
}

TEST(AccessUnitsTest, UnitsBeginWhereADecodersDo) {
    // H.264: SPS, PPS, IDR slice | slice, slice of the next picture (first_mb
    // 0 then not) | SEI, slice. Three-byte and four-byte start codes.
    const std::vector<uint8_t> h264 = {
        0, 0,    0,    1,    0x67, 0x42, 0,    0, 1, 0x68, 0xce, 0,    0,
        1, 0x65, 0x88, 0x84,                                                  // unit 0
        0, 0,    0,    1,    0x41, 0x9a, 0x02, 0, 0, 1,    0x41, 0x40, 0x05,  // unit 1: 2 slices
        0, 0,    1,    0x06, 0x05, 0x01, 0,    0, 1, 0x41, 0x9b, 0x03};       // unit 2
    for (size_t piece : {size_t{1}, size_t{5}, h264.size()}) {
        const std::vector<AccessUnit> units = Index(h264, StreamCodec::kH264, piece);
        ASSERT_EQ(units.size(), 3u) << "in pieces of " << piece;
        EXPECT_EQ(TypesText(units[0]), "7,8,5");
        EXPECT_TRUE(units[0].keyFrame);
        EXPECT_EQ(TypesText(units[1]), "1,1");
        EXPECT_FALSE(units[1].keyFrame);
        EXPECT_EQ(TypesText(units[2]), "6,1");
        EXPECT_EQ(units[0].offset, 0u);
        EXPECT_EQ(units[1].offset, 17u);
        EXPECT_EQ(units[2].offset, 30u);
        EXPECT_EQ(units[1].bytes, 6u);
    }
    // The same content behind other start codes is the same unit.
    std::vector<uint8_t> shorter(h264.begin() + 1, h264.end());
    const std::vector<AccessUnit> a = Index(h264, StreamCodec::kH264, 64);
    const std::vector<AccessUnit> b = Index(shorter, StreamCodec::kH264, 64);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_TRUE(a[0].SameAs(b[0]));
    EXPECT_TRUE(a[2].SameAs(b[2]));
    EXPECT_FALSE(a[1].SameAs(a[2]));
}

TEST(AccessUnitsTest, H265SuffixSeiStaysWithItsPicture) {
    // VPS, SPS, PPS, IDR (first slice), suffix SEI | TRAIL_R (first slice),
    // suffix SEI | prefix SEI, TRAIL_R.
    const std::vector<uint8_t> h265 = {
        0, 0, 1, 0x40, 0x01, 0x0c, 0, 0, 1, 0x42, 0x01, 0x01, 0, 0, 1, 0x44, 0x01, 0xc1,
        0, 0, 1, 0x26, 0x01, 0xaf, 0, 0, 1, 0x50, 0x01, 0x84, 0, 0, 1, 0x02, 0x01, 0xd0,
        0, 0, 1, 0x50, 0x01, 0x84, 0, 0, 1, 0x4e, 0x01, 0x05, 0, 0, 1, 0x02, 0x01, 0xd1};
    const std::vector<AccessUnit> units = Index(h265, StreamCodec::kH265, 3);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(TypesText(units[0]), "32,33,34,19,40");
    EXPECT_TRUE(units[0].keyFrame);
    EXPECT_EQ(TypesText(units[1]), "1,40");
    EXPECT_EQ(TypesText(units[2]), "39,1");
    EXPECT_EQ(units[2].offset, 42u);
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
