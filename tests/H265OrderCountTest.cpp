// H.265's picture order counts as both readers of a stream's order take
// them (the picture hashes' output order and the HDR records' display
// order): the count's wrap, the key frames that count anew, the pictures
// later ones count from, and the slice header fields before the count.
#include "formats/H265OrderCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/PictureOrder.h"
#include "formats/StreamPictureHashes.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

using Nal = std::vector<uint8_t>;

// NAL unit types.
constexpr uint8_t kTrailN = 0;
constexpr uint8_t kTrailR = 1;
constexpr uint8_t kRadlN = 6;
constexpr uint8_t kRadlR = 7;
constexpr uint8_t kRaslN = 8;
constexpr uint8_t kRaslR = 9;
constexpr uint8_t kBla = 16;
constexpr uint8_t kIdr = 19;
constexpr uint8_t kIdrNoLeading = 20;
constexpr uint8_t kCra = 21;

// A NAL unit's payload written a field at a time, most significant bit
// first, closed with the trailing bits and given its emulation prevention
// bytes, as an encoder writes it.
class Writer {
public:
    void Put(uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) {
            bits_.push_back(((value >> i) & 1) != 0);
        }
    }
    void Ue(uint32_t value) {
        unsigned length = 0;
        while (((value + 1) >> (length + 1)) != 0) {
            ++length;
        }
        Put(0, length);
        Put(value + 1, length + 1);
    }
    Nal Unit(uint8_t type, uint8_t temporalId = 0) {
        Put(1, 1);  // rbsp_stop_one_bit
        while (bits_.size() % 8 != 0) {
            bits_.push_back(false);
        }
        Nal nal = {static_cast<uint8_t>(type << 1), static_cast<uint8_t>(temporalId + 1)};
        int zeros = 0;
        for (size_t at = 0; at < bits_.size(); at += 8) {
            uint8_t byte = 0;
            for (size_t i = 0; i < 8; ++i) {
                byte = static_cast<uint8_t>(byte << 1 | (bits_[at + i] ? 1 : 0));
            }
            if (zeros >= 2 && byte <= 3) {
                nal.push_back(3);
                zeros = 0;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            nal.push_back(byte);
        }
        return nal;
    }

private:
    std::vector<bool> bits_;
};

struct SpsFields {
    uint32_t id = 0;
    uint32_t log2MaxLsb = 4;
    bool separatePlanes = false;  // 4:4:4 coded as three pictures
    uint32_t width = 64;
    // The output process's bounds, of the one sub-layer.
    uint32_t bufferingMinus1 = 4;
    uint32_t reorder = 0;
    uint32_t latencyPlus1 = 0;
};

Nal Sps(const SpsFields& f = SpsFields()) {
    Writer w;
    w.Put(0, 4);            // sps_video_parameter_set_id
    w.Put(0, 3);            // sps_max_sub_layers_minus1
    w.Put(1, 1);            // sps_temporal_id_nesting_flag
    w.Put(0x01600000, 32);  // profile_tier_level: Main, then flags
    w.Put(0, 32);
    w.Put(0, 24);
    w.Put(93, 8);  // general_level_idc
    w.Ue(f.id);
    w.Ue(f.separatePlanes ? 3 : 1);  // chroma_format_idc
    if (f.separatePlanes) {
        w.Put(1, 1);
    }
    w.Ue(f.width);  // pic_width_in_luma_samples
    w.Ue(48);       // pic_height_in_luma_samples
    w.Put(0, 1);    // conformance_window_flag
    w.Ue(0);        // bit_depth_luma_minus8
    w.Ue(0);        // bit_depth_chroma_minus8
    w.Ue(f.log2MaxLsb - 4);
    w.Put(0, 1);  // sps_sub_layer_ordering_info_present_flag
    w.Ue(f.bufferingMinus1);
    w.Ue(f.reorder);
    w.Ue(f.latencyPlus1);
    w.Put(0x5a5, 12);  // what follows, unread
    return w.Unit(33);
}

struct PpsFields {
    uint32_t id = 0;
    uint32_t sps = 0;
    bool outputFlagPresent = false;
    uint32_t extraBits = 0;
};

Nal Pps(const PpsFields& f = PpsFields()) {
    Writer w;
    w.Ue(f.id);
    w.Ue(f.sps);
    w.Put(1, 1);  // dependent_slice_segments_enabled_flag
    w.Put(f.outputFlagPresent ? 1 : 0, 1);
    w.Put(f.extraBits, 3);
    w.Put(0x2d, 6);  // what follows, unread
    return w.Unit(34);
}

// A picture's first slice segment header, as its parameter sets shape it.
struct Slice {
    uint8_t type = kTrailR;
    uint32_t lsb = 0;
    uint8_t temporalId = 0;
    uint32_t pps = 0;
    // What the parameter sets say: the count's length, the fields before it.
    uint32_t log2MaxLsb = 4;
    uint32_t extraBits = 0;
    bool outputFlagPresent = false;
    bool outputFlag = true;
    bool separatePlanes = false;
    bool first = true;  // a later segment of the picture where false
    bool noOutputOfPriorPics = false;
};

Nal SliceNal(const Slice& s) {
    Writer w;
    w.Put(s.first ? 1 : 0, 1);
    if (s.type >= 16 && s.type <= 23) {
        w.Put(s.noOutputOfPriorPics ? 1 : 0, 1);
    }
    w.Ue(s.pps);
    if (!s.first) {
        w.Put(1, 1);  // dependent_slice_segment_flag
        w.Put(3, 2);  // slice_segment_address
        return w.Unit(s.type, s.temporalId);
    }
    // The reserved flags set, so that a reader that takes them for the
    // slice type or the count reads another count.
    w.Put((1u << s.extraBits) - 1, s.extraBits);
    w.Ue(s.type >= 16 ? 2 : 1);  // slice_type: I or P
    if (s.outputFlagPresent) {
        w.Put(s.outputFlag ? 1 : 0, 1);
    }
    if (s.separatePlanes) {
        w.Put(2, 2);  // colour_plane_id
    }
    if (s.type != kIdr && s.type != kIdrNoLeading) {
        w.Put(s.lsb, s.log2MaxLsb);
    }
    w.Put(0x3b, 7);  // what follows, unread
    return w.Unit(s.type, s.temporalId);
}

Nal Pic(uint8_t type, uint32_t lsb, uint8_t temporalId = 0) {
    Slice s;
    s.type = type;
    s.lsb = lsb;
    s.temporalId = temporalId;
    return SliceNal(s);
}

const Nal kEndOfSequence = {36 << 1, 1};
const Nal kEndOfStream = {37 << 1, 1};

struct Expected {
    int64_t order;
    uint32_t sequence;
    bool output;
};

struct Case {
    std::string name;
    std::vector<Nal> units;
    std::vector<Expected> pictures;  // each picture begun, in decode order
};

// A layer-0 reference picture at 6, then `type` at 12, then a picture
// whose 4 bits read 1: 1 if it counts from the picture at 6, 17 if from
// the one at 12. (A RASL picture after the IDR the stream starts at is not
// output.)
Case Anchor(const std::string& name, uint8_t type, uint8_t temporalId, int64_t last) {
    const bool rasl = type == kRaslN || type == kRaslR;
    return {
        name,
        {Sps(), Pps(), Pic(kIdr, 0), Pic(kTrailR, 6), Pic(type, 12, temporalId), Pic(kTrailR, 1)},
        {{0, 0, true}, {6, 0, true}, {12, 0, !rasl}, {last, 0, true}}};
}

std::vector<Case> Cases() {
    Slice extra;  // a picture read past three reserved flags and an output flag
    extra.log2MaxLsb = 8;
    extra.extraBits = 3;
    extra.outputFlagPresent = true;
    extra.separatePlanes = true;
    Slice extraIdr = extra;
    extraIdr.type = kIdr;
    Slice hidden = extra;
    hidden.lsb = 100;
    hidden.outputFlag = false;
    Slice shown = extra;
    shown.lsb = 101;
    Slice secondSegment;
    secondSegment.type = kIdr;
    secondSegment.first = false;
    Slice trailSegment = secondSegment;
    trailSegment.type = kTrailR;
    Slice ofSps1;  // through PPS 1, of SPS 1 and its 8 bits
    ofSps1.pps = 1;
    ofSps1.log2MaxLsb = 8;
    Slice idrOfSps1 = ofSps1;
    idrOfSps1.type = kIdr;
    ofSps1.lsb = 100;
    SpsFields sps1;
    sps1.id = 1;
    sps1.log2MaxLsb = 8;
    PpsFields pps1;
    pps1.id = 1;
    pps1.sps = 1;
    SpsFields planes;
    planes.log2MaxLsb = 8;
    planes.separatePlanes = true;
    PpsFields flagged;
    flagged.outputFlagPresent = true;
    flagged.extraBits = 3;
    return {
        {"the 4 bits wrap forward and back",
         {Sps(), Pps(), Pic(kIdr, 0), Pic(kTrailR, 8), Pic(kTrailR, 15), Pic(kTrailR, 3),
          Pic(kTrailN, 1), Pic(kTrailR, 10), Pic(kTrailN, 14), Pic(kTrailR, 2), Pic(kTrailN, 15)},
         {{0, 0, true},
          {8, 0, true},
          {15, 0, true},
          {19, 0, true},
          {17, 0, true},
          {26, 0, true},
          {30, 0, true},
          {34, 0, true},
          {31, 0, true}}},
        {"an IDR counts anew, in a sequence of its own",
         {Sps(), Pps(), Pic(kIdr, 0), Pic(kTrailR, 5), Pic(kIdrNoLeading, 0), Pic(kTrailR, 3)},
         {{0, 0, true}, {5, 0, true}, {0, 1, true}, {3, 1, true}}},
        {"a BLA counts anew, whatever its bits",
         {Sps(), Pps(), Pic(kIdr, 0), Pic(kTrailR, 5), Pic(kBla, 9), Pic(kTrailR, 10)},
         {{0, 0, true}, {5, 0, true}, {9, 1, true}, {10, 1, true}}},
        {"a CRA the stream starts at: its RASL pictures are not output, a later CRA's are",
         {Sps(), Pps(), Pic(kCra, 12), Pic(kRaslN, 9), Pic(kRadlN, 10), Pic(kTrailR, 13),
          Pic(kCra, 1), Pic(kRaslR, 15), Pic(kTrailR, 2)},
         {{12, 0, true},
          {9, 0, false},
          {10, 0, true},
          {13, 0, true},
          {17, 0, true},
          {15, 0, true},
          {18, 0, true}}},
        {"pictures before the first key frame: not output, and the CRA after them counts anew",
         {Sps(), Pps(), Pic(kTrailR, 6), Pic(kTrailN, 5), Pic(kCra, 15), Pic(kRaslN, 13),
          Pic(kTrailR, 0)},
         {{6, 0, false}, {5, 0, false}, {15, 1, true}, {13, 1, false}, {16, 1, true}}},
        {"a CRA after an end of sequence counts anew, and its RASL pictures are not output",
         {Sps(), Pps(), Pic(kIdr, 0), Pic(kTrailR, 6), kEndOfSequence, Sps(), Pps(), Pic(kCra, 15),
          Pic(kRaslN, 13), Pic(kTrailR, 0)},
         {{0, 0, true}, {6, 0, true}, {15, 1, true}, {13, 1, false}, {16, 1, true}}},
        {"a CRA after an end of the stream, the same",
         {Sps(), Pps(), Pic(kIdr, 0), Pic(kTrailR, 6), kEndOfStream, Pic(kCra, 15),
          Pic(kRaslR, 13)},
         {{0, 0, true}, {6, 0, true}, {15, 1, true}, {13, 1, false}}},
        {"an IDR after an end of sequence: a sequence of its own",
         {Sps(), Pps(), Pic(kIdr, 0), Pic(kTrailR, 5), kEndOfSequence, Pic(kIdr, 0),
          Pic(kTrailR, 3)},
         {{0, 0, true}, {5, 0, true}, {0, 1, true}, {3, 1, true}}},
        Anchor("a layer-0 reference picture is counted from", kTrailR, 0, 17),
        Anchor("a TemporalId 1 picture is not", kTrailR, 1, 1),
        Anchor("a sub-layer non-reference picture is not", kTrailN, 0, 1),
        Anchor("a RADL picture is not", kRadlR, 0, 1),
        Anchor("a RASL picture is not", kRaslR, 0, 1),
        {"three reserved flags, an output flag and a colour plane before 8 bits of count",
         {Sps(planes), Pps(flagged), SliceNal(extraIdr), SliceNal(hidden), SliceNal(shown)},
         {{0, 0, true}, {100, 0, false}, {101, 0, true}}},
        {"two sequence parameter sets, each picture read with its own",
         {Sps(), Sps(sps1), Pps(), Pps(pps1), SliceNal(idrOfSps1), SliceNal(ofSps1), Pic(kIdr, 0),
          Pic(kTrailR, 7)},
         {{0, 0, true}, {100, 0, true}, {0, 1, true}, {7, 1, true}}},
        {"the later slice segments of a picture begin none",
         {Sps(), Pps(), Pic(kIdr, 0), SliceNal(secondSegment), Pic(kTrailR, 4),
          SliceNal(trailSegment), Pic(kTrailR, 5)},
         {{0, 0, true}, {4, 0, true}, {5, 0, true}}},
    };
}

TEST(H265OrderCountTest, PicturesAreCountedAsADecoderCountsThem) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        H265OrderCount reader;
        std::vector<H265Picture> pictures;
        for (const Nal& nal : c.units) {
            const H265OrderCount::Unit unit = reader.Read(nal.data(), nal.size());
            ASSERT_NE(unit, H265OrderCount::Unit::kSequenceSetBad);
            ASSERT_NE(unit, H265OrderCount::Unit::kPictureSetBad);
            ASSERT_NE(unit, H265OrderCount::Unit::kPictureUnknown);
            if (unit == H265OrderCount::Unit::kPicture) {
                pictures.push_back(reader.Picture());
            }
        }
        ASSERT_EQ(pictures.size(), c.pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            EXPECT_EQ(pictures[i].order, c.pictures[i].order);
            EXPECT_EQ(pictures[i].sequence, c.pictures[i].sequence);
            EXPECT_EQ(pictures[i].output, c.pictures[i].output);
            EXPECT_FALSE(pictures[i].cutShort);
        }
    }
}

// What cannot be read is said, and kept from the sets a later picture reads.
TEST(H265OrderCountTest, WhatCannotBeReadIsSaid) {
    using Unit = H265OrderCount::Unit;
    Nal cutSps = Sps();
    cutSps.resize(12);  // inside profile_tier_level
    SpsFields badId;
    badId.id = 16;
    PpsFields badPps;
    badPps.id = 64;
    Slice ofPps5;
    ofPps5.pps = 5;
    Slice cut;
    cut.type = kTrailR;
    Nal cutSlice = SliceNal(cut);
    cutSlice.resize(3);  // the pps id, the slice type, and no count
    const struct {
        const char* name;
        std::vector<Nal> before;
        Nal unit;
        Unit read;
    } cases[] = {
        {"a sequence parameter set cut short", {}, cutSps, Unit::kSequenceSetBad},
        {"a sequence parameter set of id 16", {}, Sps(badId), Unit::kSequenceSetBad},
        {"a picture parameter set of id 64", {Sps()}, Pps(badPps), Unit::kPictureSetBad},
        {"a picture of a picture parameter set not held",
         {Sps(), Pps()},
         SliceNal(ofPps5),
         Unit::kPictureUnknown},
        {"a picture of a set of id 16", {Sps(badId), Pps()}, Pic(kIdr, 0), Unit::kPictureUnknown},
        {"a picture before its parameter sets", {}, Pic(kIdr, 0), Unit::kPictureUnknown},
        {"a header byte alone", {}, {0x02}, Unit::kOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        H265OrderCount reader;
        for (const Nal& nal : c.before) {
            reader.Read(nal.data(), nal.size());
        }
        EXPECT_EQ(reader.Read(c.unit.data(), c.unit.size()), c.read);
    }
    H265OrderCount reader;
    for (const Nal& nal : {Sps(), Pps(), Pic(kIdr, 0)}) {
        reader.Read(nal.data(), nal.size());
    }
    ASSERT_EQ(reader.Read(cutSlice.data(), cutSlice.size()), Unit::kPicture);
    EXPECT_TRUE(reader.Picture().cutShort);
}

// Two streams joined after an end of sequence, each starting at a CRA with
// a RASL picture: the HDR records' display order and the hashes' output
// order both show the first stream's pictures, then the second's, and the
// hashes leave out the RASL pictures no decoder outputs.
TEST(H265OrderCountTest, StreamsJoinedAfterAnEndOfSequenceComeOneAfterTheOther) {
    const std::vector<Nal> one = {Sps(), Pps(), Pic(kCra, 12), Pic(kRaslN, 9), Pic(kTrailR, 13)};
    std::vector<Nal> joined = one;
    joined.push_back(kEndOfSequence);
    joined.insert(joined.end(), one.begin(), one.end());
    PictureOrder order(StreamCodec::kH265);
    StreamPictureHashes hashes;
    for (const Nal& nal : joined) {
        order.Unit(nal.data(), nal.size());
        hashes.Unit(nal.data(), nal.size());
    }
    EXPECT_TRUE(order.Known()) << order.Problem();
    EXPECT_EQ(order.DisplayPlaces(), (std::vector<uint64_t>{1, 0, 2, 4, 3, 5}));
    std::vector<uint64_t> output;
    for (const StreamPicture& picture : hashes.OutputOrder()) {
        output.push_back(picture.decodeIndex);
    }
    EXPECT_EQ(output, (std::vector<uint64_t>{0, 2, 3, 5}));
}

// The pictures a key frame that starts a sequence drops unshown: those the
// output process still holds when it comes, as the stream's reordering,
// latency and buffer bounds let them wait. Each stream is an IDR at 0 and
// pictures in the order x265 sends them, then the key frame at 8.
TEST(H265OrderCountTest, AKeyFrameThatStartsASequenceDropsThePicturesStillWaiting) {
    const auto sps = [](uint32_t reorder, uint32_t latencyPlus1, uint32_t bufferingMinus1) {
        SpsFields f;
        f.reorder = reorder;
        f.latencyPlus1 = latencyPlus1;
        f.bufferingMinus1 = bufferingMinus1;
        return Sps(f);
    };
    Slice idrDropping;
    idrDropping.type = kIdr;
    idrDropping.noOutputOfPriorPics = true;
    SpsFields wider;  // another size, through its own picture parameter set
    wider.id = 1;
    wider.width = 96;
    wider.reorder = 2;
    PpsFields ofWider;
    ofWider.id = 1;
    ofWider.sps = 1;
    Slice idrOfWider;
    idrOfWider.type = kIdr;
    idrOfWider.pps = 1;
    const Nal cra = Pic(kCra, 8);
    const Nal idr = Pic(kIdr, 0);
    const struct {
        const char* name;
        std::vector<Nal> units;
        std::vector<uint64_t> output;  // decode indices, in output order
        uint64_t dropped;
    } cases[] = {
        {"reorder 0: nothing waits",
         {sps(0, 0, 4), Pps(), idr, Pic(kTrailR, 1), Pic(kTrailR, 2), kEndOfSequence, cra},
         {0, 1, 2, 3},
         0},
        {"reorder 1: the last P waits",
         {sps(1, 0, 4), Pps(), idr, Pic(kTrailR, 2), Pic(kTrailN, 1), Pic(kTrailR, 4),
          Pic(kTrailN, 3), kEndOfSequence, cra},
         {0, 2, 1, 4, 5},
         1},
        {"reorder 2: a P and a B wait",
         {sps(2, 0, 4), Pps(), idr, Pic(kTrailR, 4), Pic(kTrailR, 2), Pic(kTrailN, 1),
          Pic(kTrailN, 3), kEndOfSequence, cra},
         {0, 3, 2, 5},
         2},
        {"a CRA in mid-stream starts nothing",
         {sps(2, 0, 4), Pps(), idr, Pic(kTrailR, 4), Pic(kTrailR, 2), Pic(kTrailN, 1),
          Pic(kTrailN, 3), cra},
         {0, 3, 2, 4, 1, 5},
         0},
        {"an IDR after an end of sequence that keeps its prior pictures outputs them",
         {sps(2, 0, 4), Pps(), idr, Pic(kTrailR, 4), Pic(kTrailR, 2), Pic(kTrailN, 1),
          Pic(kTrailN, 3), kEndOfSequence, idr},
         {0, 3, 2, 4, 1, 5},
         0},
        {"an IDR whose slice says not to output them drops them, after no end of sequence",
         {sps(2, 0, 4), Pps(), idr, Pic(kTrailR, 4), Pic(kTrailR, 2), Pic(kTrailN, 1),
          Pic(kTrailN, 3), SliceNal(idrDropping)},
         {0, 3, 2, 5},
         2},
        {"an IDR of another size outputs them as its slice says, as FFmpeg does",
         {sps(2, 0, 4), Pps(), Sps(wider), Pps(ofWider), idr, Pic(kTrailR, 4), Pic(kTrailR, 2),
          Pic(kTrailN, 1), Pic(kTrailN, 3), kEndOfSequence, SliceNal(idrOfWider)},
         {0, 3, 2, 4, 1, 5},
         0},
        {"reorder 2 without latency: a P and a B wait",
         {sps(2, 0, 4), Pps(), idr, Pic(kTrailR, 4), Pic(kTrailR, 2), Pic(kTrailN, 1),
          kEndOfSequence, cra},
         {0, 3, 4},
         2},
        {"reorder 2 with a latency of 2: the P has waited long enough, and all are shown",
         {sps(2, 1, 4), Pps(), idr, Pic(kTrailR, 4), Pic(kTrailR, 2), Pic(kTrailN, 1),
          kEndOfSequence, cra},
         {0, 3, 2, 1, 4},
         0},
        {"the latency counts only the pictures decoded since that are shown before it",
         {sps(3, 1, 4), Pps(), idr, Pic(kTrailR, 4), Pic(kTrailR, 8), Pic(kTrailR, 2),
          Pic(kTrailN, 6), kEndOfSequence, cra},
         {0, 3, 5},
         3},
        {"a buffer of two pictures outputs one before a third is decoded",
         {sps(3, 0, 1), Pps(), idr, Pic(kTrailR, 2), Pic(kTrailN, 1), kEndOfSequence, cra},
         {0, 3},
         2},
        {"the RASL pictures of the CRA are not shown either",
         {sps(1, 0, 4), Pps(), idr, Pic(kTrailR, 2), Pic(kTrailN, 1), Pic(kTrailR, 4),
          Pic(kTrailN, 3), kEndOfSequence, cra, Pic(kRaslN, 6), Pic(kTrailR, 9)},
         {0, 2, 1, 4, 5, 7},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamPictureHashes hashes;
        for (const Nal& nal : c.units) {
            hashes.Unit(nal.data(), nal.size());
        }
        std::vector<uint64_t> output;
        for (const StreamPicture& picture : hashes.OutputOrder()) {
            output.push_back(picture.decodeIndex);
        }
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(hashes.DroppedUnshown(), c.dropped);
        if (c.dropped != 0) {
            // The key frame's place: after the pictures of the first
            // sequence that were shown.
            EXPECT_EQ(output[hashes.FirstAfterDrop()], c.output[hashes.FirstAfterDrop()]);
            EXPECT_EQ(hashes.OutputOrder()[hashes.FirstAfterDrop()].sequence, 1u);
            EXPECT_EQ(hashes.OutputOrder()[hashes.FirstAfterDrop() - 1].sequence, 0u);
        }
    }
}

// Where another decoder's output may part from the model after such a key
// frame: as many places before it as the sequence before had buffer for,
// since a decoder may have held that many back and dropped them. After a
// sequence that reorders nothing, nothing can have waited.
TEST(H265OrderCountTest, TheOrderAfterADropIsUncertainFromABufferBeforeIt) {
    const struct {
        const char* name;
        uint32_t reorder;
        bool joined;
        uint64_t afterJoin, uncertain;
    } cases[] = {
        {"reorder 1, a buffer of 3", 1, true, 9, 6},
        {"reorder 0", 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpsFields f;
        f.reorder = c.reorder;
        f.bufferingMinus1 = 2;
        std::vector<Nal> units = {Sps(f), Pps(), Pic(kIdr, 0)};
        for (uint32_t order = 1; order < 10; ++order) {
            units.push_back(Pic(kTrailR, order));
        }
        units.push_back(kEndOfSequence);
        units.push_back(Pic(kCra, 8));
        StreamPictureHashes hashes;
        for (const Nal& nal : units) {
            hashes.Unit(nal.data(), nal.size());
        }
        EXPECT_EQ(hashes.Joined(), c.joined);
        EXPECT_EQ(hashes.FirstAfterJoin(), c.afterJoin);
        EXPECT_EQ(hashes.FirstUncertain(), c.uncertain);
    }
}

// An IDR after an end of sequence starts a sequence too: its pictures are
// shown after the earlier ones, not among them.
TEST(H265OrderCountTest, AnIdrAfterAnEndOfSequenceIsShownAfterWhatCameBefore) {
    PictureOrder order(StreamCodec::kH265);
    for (const Nal& nal : {Sps(), Pps(), Pic(kIdr, 0), Pic(kTrailR, 5), kEndOfSequence,
                           Pic(kIdr, 0), Pic(kTrailR, 3)}) {
        order.Unit(nal.data(), nal.size());
    }
    EXPECT_EQ(order.DisplayPlaces(), (std::vector<uint64_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
