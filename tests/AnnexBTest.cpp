// Annex B streams: the codec and the access units from NAL unit headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "NalText.h"
#include "formats/AnnexB.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

TEST(AnnexBTest, CodecAndAccessUnitsFromNalUnitHeaders) {
    // H.264: SPS 0x67, PPS 0x68, IDR 0x65, non-IDR 0x41/0x01, SEI 0x06, AUD
    // 0x09; a slice with first_mb_in_slice 0 has the top bit of its next byte set.
    const std::string h264Sps = Nal({0x67, 0x42, 0x00}, true) + Nal({0x68, 0xce, 0x38});
    // H.265: VPS 0x40 0x01, SPS 0x42 0x01, PPS 0x44 0x01, IDR_W_RADL 0x26 0x01,
    // TRAIL_R 0x02 0x01; first_slice_segment_in_pic_flag is the top bit after.
    const std::string h265Sets =
        Nal({0x40, 0x01, 0x0c}, true) + Nal({0x42, 0x01, 0x01}) + Nal({0x44, 0x01, 0xc1});
    struct Case {
        const char* what;
        std::string stream;
        StreamCodec codec;
        uint64_t accessUnits;
        // Where a decoder can start: all kinds of parameter set, the first
        // key frame (kNotSeen: none).
        uint64_t setsAt = 0;
        uint64_t keyAt = 0;
    } cases[] = {
        {"H.264: IDR and two P pictures",
         h264Sps + Nal({0x65, 0x88}) + Nal({0x41, 0x9a}) + Nal({0x41, 0x9b}, true),
         StreamCodec::kH264, 3},
        {"H.264: three slices a picture",
         h264Sps + Nal({0x65, 0x88}) + Nal({0x65, 0x40}) + Nal({0x65, 0x20}) + Nal({0x09, 0xf0}) +
             Nal({0x06, 0x05}) + Nal({0x01, 0x9a}) + Nal({0x01, 0x50}),
         StreamCodec::kH264, 2},
        {"H.264: the last header cut by the end", h264Sps + std::string("\0\0\1\x41\x9a", 5),
         StreamCodec::kH264, 1, 0, StreamSummary::kNotSeen},
        {"H.265: IDR and two trailing pictures",
         h265Sets + Nal({0x26, 0x01, 0xaf}) + Nal({0x02, 0x01, 0xd0}) + Nal({0x02, 0x01, 0xd1}),
         StreamCodec::kH265, 3},
        {"H.265: two slice segments a picture, prefix SEI",
         h265Sets + Nal({0x4e, 0x01, 0x05}) + Nal({0x26, 0x01, 0xaf}) + Nal({0x26, 0x01, 0x4f}) +
             Nal({0x02, 0x01, 0xd0}) + Nal({0x02, 0x01, 0x30}),
         StreamCodec::kH265, 2},
        {"H.265: a temporal sub-layer picture",
         h265Sets + Nal({0x26, 0x01, 0xaf}) + Nal({0x00, 0x02, 0xd0}), StreamCodec::kH265, 2},
        {"H.264 armed mid-stream: two P pictures before the SPS, PPS and IDR",
         Nal({0x41, 0x9a}) + Nal({0x41, 0x9b}) + h264Sps + Nal({0x65, 0x88}) + Nal({0x41, 0x9a}),
         StreamCodec::kH264, 4, 2, 2},
        {"H.264: the parameter sets, then P pictures before the first IDR",
         h264Sps + Nal({0x41, 0x9a}) + Nal({0x65, 0x88}), StreamCodec::kH264, 2, 0, 1},
        {"H.264: no key frame at all", h264Sps + Nal({0x41, 0x9a}), StreamCodec::kH264, 1, 0,
         StreamSummary::kNotSeen},
        {"H.264: the PPS a picture later than the SPS",
         Nal({0x67, 0x42, 0x00}) + Nal({0x41, 0x9a}) + Nal({0x68, 0xce, 0x38}) + Nal({0x65, 0x88}),
         StreamCodec::kH264, 2, 1, 1},
        {"H.265 armed mid-stream: a trailing picture before the VPS, SPS, PPS and CRA",
         Nal({0x02, 0x01, 0xd0}) + h265Sets + Nal({0x2a, 0x01, 0xaf}), StreamCodec::kH265, 2, 1, 1},
        {"H.265: no VPS",
         Nal({0x42, 0x01, 0x01}) + Nal({0x44, 0x01, 0xc1}) + Nal({0x26, 0x01, 0xaf}),
         StreamCodec::kH265, 1, StreamSummary::kNotSeen, 0},
        {"no parameter set: the codec does not show", Nal({0x65, 0x88}) + Nal({0x41, 0x9a}),
         StreamCodec::kUnknown, 0, StreamSummary::kNotSeen, StreamSummary::kNotSeen},
        {"both codecs' parameter sets", h264Sps + h265Sets, StreamCodec::kUnknown, 0,
         StreamSummary::kNotSeen, StreamSummary::kNotSeen},
        {"no start code", std::string("packets of text\n"), StreamCodec::kUnknown, 0,
         StreamSummary::kNotSeen, StreamSummary::kNotSeen},
        {"nothing", std::string(), StreamCodec::kUnknown, 0, StreamSummary::kNotSeen,
         StreamSummary::kNotSeen},
    };
    for (const Case& c : cases) {
        for (size_t piece : {c.stream.size() + 1, size_t{1}, size_t{2}}) {
            AnnexBScanner scanner;
            for (size_t at = 0; at < c.stream.size(); at += piece) {
                const size_t n = std::min(piece, c.stream.size() - at);
                scanner.Feed(reinterpret_cast<const uint8_t*>(c.stream.data()) + at, n);
            }
            scanner.Finish();
            const StreamSummary summary = scanner.Summary();
            EXPECT_EQ(summary.codec, c.codec) << c.what << ", in pieces of " << piece;
            EXPECT_EQ(summary.accessUnits, c.accessUnits) << c.what << ", in pieces of " << piece;
            EXPECT_EQ(summary.parameterSetsAt, c.setsAt) << c.what << ", in pieces of " << piece;
            EXPECT_EQ(summary.keyFrameAt, c.keyAt) << c.what << ", in pieces of " << piece;
        }
    }
    EXPECT_STREQ(CodecName(StreamCodec::kH264), "H.264");
    EXPECT_STREQ(CodecName(StreamCodec::kH265), "H.265");
    EXPECT_EQ(CodecName(StreamCodec::kUnknown), nullptr);
}

// The scan skips the bytes between start codes many at a time: a start
// code (of three bytes or four) at every place of a word and across words,
// among payload bytes that are zeros, ones, pairs of zeros before an
// emulation prevention byte and runs of zeros, counts as it does read a
// byte at a time.
TEST(AnnexBTest, StartCodesAtEveryPlaceOfAWord) {
    const std::string fillers[] = {
        std::string("\x11\x22\x33\x44\x55\x66\x77\x88\x99", 9),
        std::string("\x00\x01\x02\x00\x11\x01\x00\x22", 8),
        std::string("\x00\x00\x03\x01\x00\x00\x03\x00", 8),
        std::string(13, '\0'),
        std::string("\x01\x01\x00\x01\x00\x00\x02", 7),
    };
    const std::string sps = Nal({0x67, 0x42, 0x00}, true);
    for (const std::string& filler : fillers) {
        for (size_t lead = 0; lead < 24; ++lead) {
            std::string stream = sps;
            for (size_t k = 0; k < lead; ++k) {
                stream += filler[k % filler.size()];
            }
            // Three pictures, each after filler that puts its start code at
            // another place of a word; the second with a four-byte one.
            for (int picture = 0; picture < 3; ++picture) {
                stream += Nal({0x65, 0x88}, picture == 1);
                stream +=
                    filler.substr(0, (lead + static_cast<size_t>(picture) * 5) % filler.size());
            }
            AnnexBScanner whole;
            whole.Feed(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
            whole.Finish();
            AnnexBScanner bytewise;
            for (const char c : stream) {
                const uint8_t byte = static_cast<uint8_t>(c);
                bytewise.Feed(&byte, 1);
            }
            bytewise.Finish();
            const StreamSummary a = whole.Summary();
            const StreamSummary b = bytewise.Summary();
            EXPECT_EQ(a.codec, StreamCodec::kH264) << lead;
            EXPECT_EQ(a.accessUnits, b.accessUnits) << lead;
            EXPECT_GE(a.accessUnits, 3u) << lead;
            EXPECT_EQ(a.keyFrameAt, b.keyFrameAt) << lead;
            EXPECT_EQ(a.parameterSetsAt, b.parameterSetsAt) << lead;
        }
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
