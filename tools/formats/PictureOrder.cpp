/*
 * Gives each picture of an H.264 or H.265 stream its place in display order. Units must come in
 * stream order: slices are read with the parameter sets kept so far, and an H.264 order count
 * builds on an earlier picture's. Each picture found appends a sequence number and an order count
 * to pictures_, which DisplayPlaces() sorts. Trouble is noted through Fail() and reading goes on.
 */
#include "formats/PictureOrder.h"

#include <algorithm>
#include <numeric>

#include "formats/BitReader.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// A slice header's fields up to its POC, and a parameter set's up to what
// the slice header needs, lie in the first bytes; a slice may be megabytes.
constexpr size_t kHeadBytes = 512;

// H.264's scaling_list(): read only to get past it.
void SkipScalingList(BitReader& bits, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && bits.ok(); ++j) {
        if (next != 0) {
            // Adding 256 keeps the sum positive for deltas down to -128, as % would give a
            // negative result for a negative sum.
            next = (last + bits.Se() + 256) % 256;
        }
        // Once next is 0 the rest of the list repeats last and has no bits of its own: a first
        // delta of -8 ends the list after one code.
        last = next == 0 ? last : next;
    }
}

// Keeps a parameter set read whole; says whether it was.
template <typename Set>
bool Kept(std::map<uint32_t, Set>& sets, uint32_t id, const Set& set, bool whole) {
    // A set cut short leaves an earlier one with the same id in place; a whole one replaces it.
    if (whole) {
        sets[id] = set;
    }
    return whole;
}

}  // namespace

void PictureOrder::Fail(const std::string& why) {
    // Only the first problem is kept, since later ones may just follow from it.
    if (problem_.empty()) {
        problem_ = why;
    }
}

void PictureOrder::Unit(const uint8_t* nal, size_t length) {
    // An empty unit has no header byte, and length - 1 would wrap below.
    if (length == 0) {
        return;
    }
    if (codec_ == StreamCodec::kH265) {
        H265Unit(nal, length);
    } else if (codec_ == StreamCodec::kH264) {
        H264Unit(nal, length);
    }
}

void PictureOrder::H265Unit(const uint8_t* nal, size_t length) {
    switch (h265_.Read(nal, length)) {
        case H265OrderCount::Unit::kSequenceSetBad:
            Fail("a sequence parameter set cut short");
            break;
        case H265OrderCount::Unit::kPictureSetBad:
            Fail("a picture parameter set cut short");
            break;
        case H265OrderCount::Unit::kPictureUnknown:
            Fail("a picture whose parameter sets the stream holds before it");
            // Still listed, with count 0, so that later pictures keep their index.
            pictures_.push_back({h265_.Picture().sequence, 0});
            break;
        case H265OrderCount::Unit::kPicture:
            if (h265_.Picture().cutShort) {
                Fail("a slice header cut short");
            }
            // Every picture has its place, those a decoder drops too (RASL
            // pictures it cannot decode): the HDR records of their access units
            // are in the log all the same.
            pictures_.push_back({h265_.Picture().sequence, h265_.Picture().order});
            break;
        default:
            break;
    }
}

void PictureOrder::H264Unit(const uint8_t* nal, size_t length) {
    const uint32_t type = nal[0] & 0x1f;
    // Drops the five type bits and leaves nal_ref_idc: 0x67 is type 7 with 3 left, 0x01 is type 1
    // with 0, not a reference.
    const bool reference = (nal[0] >> 5) != 0;
    BitReader bits(nal + 1, length - 1, kHeadBytes);
    if (type == 7) {
        const uint32_t profile = bits.Bits(8);
        bits.Skip(16);  // constraint flags, level_idc
        const uint32_t id = bits.Ue();
        SequenceSet sps;
        static const uint32_t kHigh[] = {100, 110, 122, 244, 44,  83, 86,
                                         118, 128, 138, 139, 134, 135};
        // Only these profiles carry the chroma and scaling fields; reading them for another, or
        // missing them here, would misplace every later field.
        if (std::find(std::begin(kHigh), std::end(kHigh), profile) != std::end(kHigh)) {
            const uint32_t chromaFormat = bits.Ue();
            // The flag is in the stream only for format 3, so the short circuit also keeps the
            // reader in step.
            sps.separateColourPlane = chromaFormat == 3 && bits.Bit();
            bits.Ue();         // bit_depth_luma_minus8
            bits.Ue();         // bit_depth_chroma_minus8
            bits.Skip(1);      // qpprime_y_zero_transform_bypass_flag
            if (bits.Bit()) {  // seq_scaling_matrix_present_flag
                for (int i = 0; i < (chromaFormat != 3 ? 8 : 12); ++i) {
                    if (bits.Bit()) {
                        // The first six lists are 4x4 with 16 entries, the others 8x8 with 64.
                        SkipScalingList(bits, i < 6 ? 16 : 64);
                    }
                }
            }
        }
        sps.log2MaxFrameNum = bits.Ue() + 4;
        sps.pocType = bits.Ue();
        if (sps.pocType == 0) {
            sps.log2MaxPocLsb = bits.Ue() + 4;
        } else if (sps.pocType == 1) {
            Fail("H.264 pictures counted by POC type 1, which is not read");
        }
        if (sps.pocType == 0 || sps.pocType == 2) {
            bits.Ue();     // max_num_ref_frames
            bits.Skip(1);  // gaps_in_frame_num_value_allowed_flag
            bits.Ue();     // pic_width_in_mbs_minus1
            bits.Ue();     // pic_height_in_map_units_minus1
            sps.frameMbsOnly = bits.Bit();
        }
        // The standard allows at most 16 for both widths; the bound also keeps the shift by
        // log2MaxPocLsb below within 32 bits.
        if (!Kept(sps_, id, sps,
                  bits.ok() && sps.log2MaxFrameNum <= 16 && sps.log2MaxPocLsb <= 16)) {
            Fail("a sequence parameter set cut short");
        }
        return;
    }
    if (type == 8) {
        const uint32_t id = bits.Ue();
        PictureSet pps;
        pps.sps = bits.Ue();
        bits.Skip(1);  // entropy_coding_mode_flag
        pps.bottomFieldPicOrder = bits.Bit();
        if (!Kept(pps_, id, pps, bits.ok())) {
            Fail("a picture parameter set cut short");
        }
        return;
    }
    // Only a slice starting at macroblock 0 counts, so a picture's further slices add no second
    // entry.
    if ((type != 1 && type != 5) || bits.Ue() != 0) {  // first_mb_in_slice
        return;
    }
    bits.Ue();  // slice_type
    auto pps = pps_.find(bits.Ue());
    // A missing picture set also ends as sps_.end(), so one test covers both.
    auto sps = pps == pps_.end() ? sps_.end() : sps_.find(pps->second.sps);
    if (sps == sps_.end()) {
        Fail("a picture whose parameter sets the stream holds before it");
        pictures_.push_back({sequence_, 0});
        return;
    }
    const SequenceSet& s = sps->second;
    if (s.separateColourPlane) {
        bits.Skip(2);
    }
    bits.Skip(s.log2MaxFrameNum);  // frame_num
    // The field flag is present only when the sequence is not frames only.
    if (!s.frameMbsOnly && bits.Bit()) {
        Fail("H.264 field pictures, whose order is not read");
    }
    const bool idr = type == 5;
    if (idr) {
        bits.Ue();  // idr_pic_id
        // A stream that opens with an IDR picture stays in sequence 0; each later IDR starts the
        // next.
        if (anySequence_) {
            ++sequence_;
        }
        prevPocMsb_ = 0;
        prevPocLsb_ = 0;
    }
    anySequence_ = true;
    // The index over the whole stream serves as the count, as it only has to rise within a
    // sequence.
    if (s.pocType != 0) {
        // Type 2: shown in decode order; type 1 failed above.
        pictures_.push_back({sequence_, static_cast<int64_t>(pictures_.size())});
        return;
    }
    const uint32_t lsb = bits.Bits(s.log2MaxPocLsb);
    if (!bits.ok()) {
        Fail("a slice header cut short");
    }
    // Slices carry just the low bits of the count. With 4 of them, 14 followed by 2 means the
    // count passed 16, so the high part is 16 and the order 18.
    const int64_t msb = OrderCountMsb(lsb, prevPocLsb_, prevPocMsb_, 1u << s.log2MaxPocLsb);
    pictures_.push_back({sequence_, msb + lsb});
    // H.264 measures from the previous reference picture, so other pictures leave these values
    // alone.
    if (reference) {
        prevPocMsb_ = msb;
        prevPocLsb_ = lsb;
    }
}

std::vector<uint64_t> PictureOrder::DisplayPlaces() const {
    std::vector<uint64_t> byDisplay(pictures_.size());
    std::iota(byDisplay.begin(), byDisplay.end(), 0);
    // Sequence comes first because counts restart with each one. Equal counts stay in decode
    // order.
    std::stable_sort(byDisplay.begin(), byDisplay.end(), [&](uint64_t a, uint64_t b) {
        const Picture& x = pictures_[a];
        const Picture& y = pictures_[b];
        return x.sequence != y.sequence ? x.sequence < y.sequence : x.poc < y.poc;
    });
    std::vector<uint64_t> places(pictures_.size());
    // Turns the sorted list inside out, from picture per rank to rank per picture: counts 0, 6, 2,
    // 4 sort as pictures 0, 2, 3, 1 and give places 0, 3, 1, 2.
    for (uint64_t rank = 0; rank < byDisplay.size(); ++rank) {
        places[byDisplay[rank]] = rank;
    }
    return places;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
