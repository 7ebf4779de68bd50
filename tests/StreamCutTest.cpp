// Cutting a stream where a decoder can start: the first key frame whose
// parameter sets are known, those sets in front, RASL pictures left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "NalText.h"
#include "formats/NalUnits.h"
#include "formats/StreamCut.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// A stream cut where a decoder can start, `from` lending its parameter sets.
struct Cut {
    std::string written;
    CutSummary summary;
};
Cut CutStream(StreamCodec codec, const std::string& stream, const std::string& from = "") {
    Cut cut;
    StreamCutter cutter(codec, [&cut](const uint8_t* data, size_t length) {
        cut.written.append(reinterpret_cast<const char*>(data), length);
    });
    auto feed = [](const std::string& bytes, auto unit) {
        NalSplitter splitter;
        // In pieces of 2: a start code cut in two still splits.
        for (size_t at = 0; at < bytes.size(); at += 2) {
            splitter.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                          std::min<size_t>(2, bytes.size() - at), unit);
        }
        splitter.Finish(unit);
    };
    feed(from, [&](const uint8_t* nal, size_t length) { cutter.Borrow(nal, length); });
    feed(stream, [&](const uint8_t* nal, size_t length) { cutter.Unit(nal, length); });
    cutter.Finish();
    cut.summary = cutter.Summary();
    return cut;
}

TEST(StreamCutTest, StartsAtTheFirstKeyFrameWhoseParameterSetsAreKnown) {
    // H.264: SPS 0 (its id after three bytes), PPS 0 of SPS 0, an IDR slice
    // and P slices of PPS 0 (first_mb_in_slice 0, slice_type, pps id 0).
    const std::string sps = Nal({0x67, 0x42, 0x00, 0x1e, 0x80}, true);
    const std::string pps = Nal({0x68, 0xc0}, true);
    const std::string idr = Nal({0x65, 0x88, 0x80}, true);
    const std::string p = Nal({0x41, 0x9a}, true);
    const std::string sei = Nal({0x06, 0x05}, true);
    // An IDR slice of PPS 1 (its id '010'), which no stream here holds.
    const std::string idrOfPps1 = Nal({0x65, 0x88, 0x40}, true);
    // H.265: VPS 0, SPS 0 of VPS 0 (profile_tier_level of no sub-layer),
    // PPS 0, a CRA, a RASL after it, a trailing picture, an IDR.
    const std::string vps = Nal({0x40, 0x01, 0x0c}, true);
    const std::string sps5 = Nal({0x42, 0x01, 0x01, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                  0x11, 0x11, 0x11, 0x11, 0xa0},
                                 true);
    const std::string pps5 = Nal({0x44, 0x01, 0xc1}, true);
    const std::string cra = Nal({0x2a, 0x01, 0xa0}, true);
    const std::string rasl = Nal({0x10, 0x01, 0xc0}, true);
    const std::string trail = Nal({0x02, 0x01, 0xc0}, true);
    const std::string idr5 = Nal({0x26, 0x01, 0xa0}, true);
    // What ends a picture or a sequence: H.265's suffix SEI (of a decoded
    // picture hash) and end of sequence, H.264's end of sequence.
    const std::string hashOfCra = Nal({0x50, 0x01, 0x84, 0x01}, true);
    const std::string hashOfRasl = Nal({0x50, 0x01, 0x84, 0x02}, true);
    const std::string end5 = Nal({0x48, 0x01}, true);
    const std::string end = Nal({0x0a}, true);
    struct Case {
        const char* what;
        StreamCodec codec;
        std::string stream;
        std::string from;
        bool started;
        uint64_t start;
        uint64_t written;
        bool borrowed;
        std::string expected;  // what is written
        uint64_t rasl = 0;
    } cases[] = {
        {"a stream that starts well is written as it is", StreamCodec::kH264,
         sps + pps + idr + p + p, "", true, 0, 3, false, sps + pps + idr + p + p},
        {"armed mid-stream: the pictures before the parameter sets and IDR left out",
         StreamCodec::kH264, sei + p + p + sps + pps + sei + idr + p, "", true, 2, 2, false,
         sps + pps + sei + idr + p},
        {"the parameter sets, then P pictures: the cut waits for the IDR", StreamCodec::kH264,
         sps + pps + p + p + idr + p, "", true, 2, 2, false, sps + pps + idr + p},
        {"an IDR without parameter sets, lent by the clip", StreamCodec::kH264, p + idr + p,
         sps + pps + idr + p, true, 1, 2, true, sps + pps + idr + p},
        {"the dump's own parameter sets win over those lent", StreamCodec::kH264,
         p + sps + pps + idr, Nal({0x67, 0x64, 0x00, 0x1e, 0x80}, true) + pps, true, 1, 1, false,
         sps + pps + idr},
        {"an IDR without parameter sets, none lent", StreamCodec::kH264, p + idr + p, "", false, 0,
         0, false, ""},
        {"a picture of a PPS no stream holds", StreamCodec::kH264, sps + pps + idrOfPps1 + p, "",
         false, 0, 0, false, ""},
        {"H.265 from a CRA: the RASL picture after it left out, not those after the next key "
         "frame",
         StreamCodec::kH265, trail + vps + sps5 + pps5 + cra + rasl + trail + cra + rasl, "", true,
         1, 4, false, vps + sps5 + pps5 + cra + trail + cra + rasl, 1},
        {"H.265 without its VPS does not start", StreamCodec::kH265, sps5 + pps5 + idr5 + trail, "",
         false, 0, 0, false, ""},
        {"H.265 with the VPS lent", StreamCodec::kH265, sps5 + pps5 + idr5 + trail, vps, true, 0, 2,
         true, vps + sps5 + pps5 + idr5 + trail},
        {"H.265: a picture's suffix SEI and an end of sequence stay before the next parameter "
         "sets",
         StreamCodec::kH265, vps + sps5 + pps5 + cra + hashOfCra + end5 + vps + sps5 + pps5 + cra,
         "", true, 0, 2, false,
         vps + sps5 + pps5 + cra + hashOfCra + end5 + vps + sps5 + pps5 + cra},
        {"H.265: a RASL picture left out takes its own suffix SEI along, not the CRA's",
         StreamCodec::kH265, vps + sps5 + pps5 + cra + hashOfCra + rasl + hashOfRasl + trail, "",
         true, 0, 2, false, vps + sps5 + pps5 + cra + hashOfCra + trail, 1},
        {"H.265 armed mid-stream: the suffix SEI and end of sequence before the start left out",
         StreamCodec::kH265, trail + hashOfRasl + end5 + vps + sps5 + pps5 + cra + trail, "", true,
         1, 2, false, vps + sps5 + pps5 + cra + trail},
        {"H.264: an end of sequence stays before the next parameter sets", StreamCodec::kH264,
         sps + pps + idr + p + end + sps + pps + idr, "", true, 0, 3, false,
         sps + pps + idr + p + end + sps + pps + idr},
    };
    for (const Case& c : cases) {
        const Cut cut = CutStream(c.codec, c.stream, c.from);
        EXPECT_EQ(cut.summary.started, c.started) << c.what;
        EXPECT_EQ(cut.summary.start, c.start) << c.what;
        EXPECT_EQ(cut.summary.written, c.written) << c.what;
        EXPECT_EQ(cut.summary.borrowed, c.borrowed) << c.what;
        EXPECT_EQ(cut.summary.raslLeftOut, c.rasl) << c.what;
        EXPECT_EQ(cut.written, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
