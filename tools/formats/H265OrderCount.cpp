#include "formats/H265OrderCount.h"

#include <algorithm>

#include "formats/BitReader.h"
#include "formats/NalUnits.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// A slice header's fields up to its order count, and a parameter set's up
// to what the slice header needs, lie in the first bytes; a slice may be
// megabytes.
constexpr size_t kHeadBytes = 512;

constexpr uint8_t kSequenceSetType = 33;
constexpr uint8_t kPictureSetType = 34;
// The ids a parameter set may have.
constexpr uint32_t kSequenceSetIds = 16;
constexpr uint32_t kPictureSetIds = 64;

bool Slice(uint8_t type) {
    return type <= 9 || (type >= 16 && type <= 21);
}
bool KeyFrame(uint8_t type) {  // IRAP: BLA, IDR, CRA
    return type >= 16 && type <= 21;
}
bool Idr(uint8_t type) {
    return type == 19 || type == 20;
}
bool Bla(uint8_t type) {
    return type >= 16 && type <= 18;
}
bool Leading(uint8_t type) {  // RADL and RASL
    return type >= 6 && type <= 9;
}
bool Rasl(uint8_t type) {
    return type == 8 || type == 9;
}
// A sub-layer non-reference picture: the even types below 16.
bool SubLayerNonReference(uint8_t type) {
    return type <= 14 && type % 2 == 0;
}

}  // namespace

int64_t OrderCountMsb(uint32_t lsb, uint32_t prevLsb, int64_t prevMsb, uint32_t maxLsb) {
    if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
        return prevMsb + maxLsb;
    }
    if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
        return prevMsb - maxLsb;
    }
    return prevMsb;
}

H265OrderCount::Unit H265OrderCount::Read(const uint8_t* nal, size_t length) {
    if (length < 2) {
        return Unit::kOther;
    }
    const uint8_t type = (nal[0] >> 1) & 0x3f;
    // An end of sequence or of the stream is its two header bytes alone:
    // the key frame after it starts a sequence, a CRA one too.
    if (EndsSequence(StreamCodec::kH265, type)) {
        startAnew_ = true;
        return Unit::kOther;
    }
    if (length < 3) {
        return Unit::kOther;
    }
    if (type == kSequenceSetType) {
        return ReadSequenceSet(nal, length);
    }
    if (type == kPictureSetType) {
        return ReadPictureSet(nal, length);
    }
    if (!Slice(type)) {
        return Unit::kOther;
    }
    // nuh_temporal_id_plus1 is never 0; a unit that says so is no picture
    // of layer 0 for later ones to count from.
    return ReadSlice(nal, length, type, (nal[1] & 7) == 1);
}

H265OrderCount::Unit H265OrderCount::ReadSequenceSet(const uint8_t* nal, size_t length) {
    BitReader bits(nal + 2, length - 2, kHeadBytes);
    bits.Skip(4);  // sps_video_parameter_set_id
    const uint32_t maxSubLayersMinus1 = std::min<uint32_t>(bits.Bits(3), 6);
    bits.Skip(1);  // sps_temporal_id_nesting_flag
    SkipProfileTierLevel(bits, maxSubLayersMinus1);
    const uint32_t id = bits.Ue();
    H265SequenceSet sps;
    sps.chromaFormat = bits.Ue();
    sps.separateColourPlanes = sps.chromaFormat == 3 && bits.Bit();
    sps.codedWidth = bits.Ue();
    sps.codedHeight = bits.Ue();
    if (bits.Bit()) {  // conformance_window_flag
        for (uint32_t& offset : sps.window) {
            offset = bits.Ue();
        }
    }
    sps.bitDepthLuma = bits.Ue() + 8;
    sps.bitDepthChroma = bits.Ue() + 8;
    sps.log2MaxOrderLsb = bits.Ue() + 4;
    if (!bits.ok() || sps.log2MaxOrderLsb > 16 || id >= kSequenceSetIds) {
        return Unit::kSequenceSetBad;
    }
    // Each sub-layer's bounds, or the highest one's alone; the last read
    // are the highest sub-layer's. A set that ends before them is kept as
    // it was before they were read: the order counts do not need them.
    const bool eachSubLayer = bits.Bit();  // sps_sub_layer_ordering_info_present_flag
    for (uint32_t i = eachSubLayer ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        const uint32_t buffering = bits.Ue();
        sps.maxDecPicBuffering = buffering < 16 ? buffering + 1 : 16;
        sps.maxNumReorder = std::min<uint32_t>(bits.Ue(), 16);
        sps.maxLatencyIncreasePlus1 = bits.Ue();
    }
    sps.orderingKnown = bits.ok();
    sps_[id] = sps;
    return Unit::kSequenceSet;
}

H265OrderCount::Unit H265OrderCount::ReadPictureSet(const uint8_t* nal, size_t length) {
    BitReader bits(nal + 2, length - 2, kHeadBytes);
    const uint32_t id = bits.Ue();
    PictureSet pps;
    pps.sps = bits.Ue();
    bits.Skip(1);  // dependent_slice_segments_enabled_flag: only later segments are dependent
    pps.outputFlagPresent = bits.Bit();
    pps.extraSliceHeaderBits = bits.Bits(3);
    if (!bits.ok() || id >= kPictureSetIds) {
        return Unit::kPictureSetBad;
    }
    pps_[id] = pps;
    return Unit::kPictureSet;
}

H265OrderCount::Unit H265OrderCount::ReadSlice(const uint8_t* nal, size_t length, uint8_t type,
                                               bool temporalIdZero) {
    BitReader bits(nal + 2, length - 2, kHeadBytes);
    if (!bits.Bit()) {  // first_slice_segment_in_pic_flag
        return Unit::kOther;
    }
    const bool noOutputOfPriorPics = KeyFrame(type) && bits.Bit();
    const auto pps = pps_.find(bits.Ue());
    const auto sps = pps == pps_.end() ? sps_.end() : sps_.find(pps->second.sps);
    picture_ = H265Picture();
    picture_.type = type;
    picture_.sequence = sequence_;
    if (sps == sps_.end()) {
        return Unit::kPictureUnknown;
    }
    picture_.sps = sps->second;
    bits.Skip(pps->second.extraSliceHeaderBits);  // slice_reserved_flag
    bits.Ue();                                    // slice_type
    const bool outputFlag = !pps->second.outputFlagPresent || bits.Bit();
    if (sps->second.separateColourPlanes) {
        bits.Skip(2);  // colour_plane_id
    }
    const uint32_t log2MaxLsb = sps->second.log2MaxOrderLsb;
    const uint32_t lsb = Idr(type) ? 0 : bits.Bits(log2MaxLsb);
    picture_.cutShort = !bits.ok();

    // NoRaslOutputFlag: the key frames a decoder counts anew from, whose
    // RASL pictures refer to what it never had.
    const bool startsAnew = KeyFrame(type) && (Idr(type) || Bla(type) || startAnew_);
    if (KeyFrame(type)) {
        if (startsAnew && anyPicture_) {
            ++sequence_;
        }
        // NoOutputOfPriorPicsFlag: a CRA's is 1, an IDR's or BLA's its
        // slice's. A decoder may take it as 1 where the pictures' size or
        // buffer changes as well, but should not, and FFmpeg does not: it
        // outputs the pictures waiting then.
        if (startsAnew && started_) {
            picture_.emptiesBuffer = true;
            picture_.dropsPrior = !(Idr(type) || Bla(type)) || noOutputOfPriorPics;
        }
        started_ = true;
        skipRasl_ = startsAnew;
        startAnew_ = false;
    }
    anyPicture_ = true;
    const int64_t msb = startsAnew ? 0 : OrderCountMsb(lsb, prevLsb_, prevMsb_, 1u << log2MaxLsb);
    picture_.sequence = sequence_;
    picture_.order = msb + lsb;
    picture_.decoded = started_;
    picture_.output = started_ && outputFlag && !(Rasl(type) && skipRasl_);
    if (temporalIdZero && !Leading(type) && !SubLayerNonReference(type)) {
        prevLsb_ = lsb;
        prevMsb_ = msb;
    }
    return Unit::kPicture;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
