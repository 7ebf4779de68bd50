#include "formats/StreamPictureHashes.h"

#include <algorithm>

#include "formats/BitReader.h"
#include "formats/NalUnits.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

constexpr uint8_t kSuffixSei = 40;
constexpr uint8_t kEndOfSequence = 36;
constexpr uint32_t kDecodedPictureHash = 132;

bool Irap(uint8_t type) {
    return type >= 16 && type <= 23;
}
bool Idr(uint8_t type) {
    return type == 19 || type == 20;
}
bool Rasl(uint8_t type) {
    return type == 8 || type == 9;
}
bool Radl(uint8_t type) {
    return type == 6 || type == 7;
}
// A sub-layer non-reference picture: the even types below 16.
bool SubLayerNonReference(uint8_t type) {
    return type <= 14 && type % 2 == 0;
}

}  // namespace

void StreamPictureHashes::ReadSps(const uint8_t* nal, size_t length) {
    BitReader bits(nal + 2, length - 2);
    bits.Skip(4);  // sps_video_parameter_set_id
    const uint32_t maxSubLayersMinus1 = bits.Bits(3);
    bits.Skip(1);
    SkipProfileTierLevel(bits, maxSubLayersMinus1 > 6 ? 6 : maxSubLayersMinus1);
    const uint32_t id = bits.Ue();
    Sps sps;
    HashedGeometry& geometry = sps.geometry;
    geometry.chromaFormat = bits.Ue();
    if (geometry.chromaFormat == 3) {
        sps.separatePlanes = bits.Bit();
    }
    geometry.codedWidth = bits.Ue();
    geometry.codedHeight = bits.Ue();
    uint32_t crop[4] = {0, 0, 0, 0};
    if (bits.Bit()) {
        for (uint32_t& side : crop) {
            side = bits.Ue();
        }
    }
    // The window is in chroma samples: two luma samples a unit in 4:2:0.
    const uint32_t unitX = geometry.chromaFormat == 1 || geometry.chromaFormat == 2 ? 2 : 1;
    const uint32_t unitY = geometry.chromaFormat == 1 ? 2 : 1;
    const uint64_t cropX = uint64_t{unitX} * (uint64_t{crop[0]} + crop[1]);
    const uint64_t cropY = uint64_t{unitY} * (uint64_t{crop[2]} + crop[3]);
    geometry.width =
        cropX < geometry.codedWidth ? geometry.codedWidth - static_cast<uint32_t>(cropX) : 0;
    geometry.height =
        cropY < geometry.codedHeight ? geometry.codedHeight - static_cast<uint32_t>(cropY) : 0;
    geometry.bitDepthLuma = bits.Ue() + 8;
    geometry.bitDepthChroma = bits.Ue() + 8;
    sps.log2MaxOrderLsb = bits.Ue() + 4;
    geometry.known = bits.ok() && sps.log2MaxOrderLsb <= 16 && id < 16;
    if (geometry.known) {
        sps_[id] = sps;
    }
}

void StreamPictureHashes::ReadPps(const uint8_t* nal, size_t length) {
    BitReader bits(nal + 2, length - 2, 64);
    const uint32_t id = bits.Ue();
    Pps pps;
    pps.sps = bits.Ue();
    bits.Skip(1);  // dependent_slice_segments_enabled_flag
    pps.outputFlagPresent = bits.Bit();
    pps.extraSliceHeaderBits = bits.Bits(3);
    if (bits.ok() && id < 64) {
        pps_[id] = pps;
    }
}

void StreamPictureHashes::ReadSlice(const uint8_t* nal, size_t length, uint8_t type,
                                    uint8_t temporalId) {
    BitReader bits(nal + 2, length - 2, 64);
    if (!bits.Bit()) {
        return;  // a later slice segment of the picture begun
    }
    if (Irap(type)) {
        bits.Skip(1);  // no_output_of_prior_pics_flag
    }
    const auto pps = pps_.find(bits.Ue());
    if (pps == pps_.end() || sps_.find(pps->second.sps) == sps_.end()) {
        return;  // its parameter sets are not in the stream: no decoder reads it
    }
    const Sps& sps = sps_.at(pps->second.sps);
    bits.Skip(pps->second.extraSliceHeaderBits);
    bits.Ue();  // slice_type
    bool output = true;
    if (pps->second.outputFlagPresent) {
        output = bits.Bit();
    }
    if (sps.separatePlanes) {
        bits.Skip(2);
    }
    const uint32_t lsb = Idr(type) ? 0 : bits.Bits(sps.log2MaxOrderLsb);

    // A key frame a decoder starts at, or one after an end of sequence,
    // starts a coded video sequence: its order count begins anew and the
    // RASL pictures after it refer to what the decoder never had.
    const bool startsAnew = Irap(type) && (Idr(type) || type <= 18 || endOfSequence_);
    if (Irap(type)) {
        if (startsAnew && started_) {
            ++sequence_;
        }
        started_ = true;
        skipRasl_ = startsAnew;
        endOfSequence_ = false;
    }
    const int64_t maxLsb = int64_t{1} << sps.log2MaxOrderLsb;
    int64_t msb = 0;
    if (!startsAnew) {
        const int64_t prevLsb = ((prevTid0Order_ % maxLsb) + maxLsb) % maxLsb;
        const int64_t prevMsb = prevTid0Order_ - prevLsb;
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
            msb = prevMsb + maxLsb;
        } else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
            msb = prevMsb - maxLsb;
        } else {
            msb = prevMsb;
        }
    }
    StreamPicture picture;
    picture.decodeIndex = decoded_++;
    picture.sequence = sequence_;
    picture.order = msb + lsb;
    if (temporalId == 0 && !Rasl(type) && !Radl(type) && !SubLayerNonReference(type)) {
        prevTid0Order_ = picture.order;
    }
    pictures_.push_back(picture);
    output_.push_back(started_ && output && !(Rasl(type) && skipRasl_));
    geometry_ = sps.geometry;
}

void StreamPictureHashes::ReadSei(const uint8_t* nal, size_t length) {
    const std::vector<uint8_t> rbsp = Rbsp(nal + 2, length - 2);
    size_t at = 0;
    // Messages until the trailing bits (0x80) or the end.
    while (at + 1 < rbsp.size() || (at < rbsp.size() && rbsp[at] != 0x80)) {
        uint32_t type = 0;
        uint32_t size = 0;
        while (at < rbsp.size() && rbsp[at] == 0xff) {
            type += 255;
            ++at;
        }
        if (at >= rbsp.size()) {
            return;
        }
        type += rbsp[at++];
        while (at < rbsp.size() && rbsp[at] == 0xff) {
            size += 255;
            ++at;
        }
        if (at >= rbsp.size()) {
            return;
        }
        size += rbsp[at++];
        if (size > rbsp.size() - at) {
            return;  // cut short
        }
        if (type == kDecodedPictureHash && size >= 1 && !pictures_.empty() && rbsp[at] <= 2) {
            StreamPicture& picture = pictures_.back();
            const auto kind = static_cast<PictureHashKind>(rbsp[at]);
            const uint8_t each = kind == PictureHashKind::kMd5   ? 16
                                 : kind == PictureHashKind::kCrc ? 2
                                                                 : 4;
            const uint32_t planes = geometry_.chromaFormat == 0 ? 1 : 3;
            if (size >= 1 + planes * each) {
                picture.kind = kind;
                picture.planeCount = planes;
                for (uint32_t p = 0; p < planes; ++p) {
                    std::copy(rbsp.begin() + static_cast<std::ptrdiff_t>(at + 1 + p * each),
                              rbsp.begin() + static_cast<std::ptrdiff_t>(at + 1 + (p + 1) * each),
                              picture.planes[p].bytes);
                    picture.planes[p].length = each;
                }
                hashed_ += picture.hashed ? 0 : 1;
                picture.hashed = true;
            }
        }
        at += size;
    }
}

void StreamPictureHashes::Unit(const uint8_t* nal, size_t length) {
    if (length < 3) {
        return;
    }
    const uint8_t type = (nal[0] >> 1) & 0x3f;
    const uint8_t temporalId = static_cast<uint8_t>((nal[1] & 7) - 1);
    if (type == 33) {
        ReadSps(nal, length);
    } else if (type == 34) {
        ReadPps(nal, length);
    } else if (type <= 9 || (type >= 16 && type <= 21)) {
        ReadSlice(nal, length, type, temporalId);
    } else if (type == kSuffixSei) {
        ReadSei(nal, length);
    } else if (type == kEndOfSequence) {
        endOfSequence_ = true;
    }
}

std::vector<StreamPicture> StreamPictureHashes::OutputOrder() const {
    std::vector<StreamPicture> shown;
    for (size_t i = 0; i < pictures_.size(); ++i) {
        if (output_[i]) {
            shown.push_back(pictures_[i]);
        }
    }
    std::stable_sort(
        shown.begin(), shown.end(), [](const StreamPicture& a, const StreamPicture& b) {
            return a.sequence != b.sequence ? a.sequence < b.sequence : a.order < b.order;
        });
    return shown;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
