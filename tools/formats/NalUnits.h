// The NAL units of an Annex B stream, one at a time, and what a tool needs
// of each to cut a stream where it can be decoded: its type, whether it
// begins a picture, which parameter set it is or refers to.
#ifndef KALVOR_TOOLS_FORMATS_NAL_UNITS_H
#define KALVOR_TOOLS_FORMATS_NAL_UNITS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"
#include "formats/AnnexB.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// Splits a stream fed in pieces of any size into NAL units: each is handed
// on whole, header first, without its start code and without the zero
// bytes before the next one. Memory is the largest NAL unit.
class NalSplitter {
public:
    template <typename F>
    void Feed(const uint8_t* data, size_t length, F unit) {
        for (size_t i = 0; i < length; ++i) {
            const uint8_t byte = data[i];
            if (byte == 1 && zeros_ >= 2) {
                // The zeros were the start code's (and any trailing zeros).
                current_.resize(current_.size() - std::min<size_t>(zeros_, current_.size()));
                if (inUnit_ && !current_.empty()) {
                    unit(current_.data(), current_.size());
                }
                current_.clear();
                inUnit_ = true;
                // A four-byte start code's first zero is its own; more
                // zeros before it end the unit before.
                unitOffset_ = position_ + i - std::min<uint32_t>(zeros_, 3);
                zeros_ = 0;
                continue;
            }
            zeros_ = byte == 0 ? zeros_ + 1 : 0;
            if (inUnit_) {
                current_.push_back(byte);
            }
        }
        position_ += length;
    }
    // The last NAL unit, which no start code ends.
    template <typename F>
    void Finish(F unit) {
        while (!current_.empty() && current_.back() == 0) {
            current_.pop_back();
        }
        if (inUnit_ && !current_.empty()) {
            unit(current_.data(), current_.size());
        }
        current_.clear();
        inUnit_ = false;
        zeros_ = 0;
    }

    // Where the start code of the unit being handed on begins in the
    // stream, for messages that point into the file.
    uint64_t UnitOffset() const { return unitOffset_; }

private:
    std::vector<uint8_t> current_;
    uint32_t zeros_ = 0;
    bool inUnit_ = false;    // a start code was seen
    uint64_t position_ = 0;  // bytes fed before the current piece
    uint64_t unitOffset_ = 0;
};

// Every NAL unit of the Annex B file at `path`, handed to `unit` in turn:
// memory is the largest unit, whatever the file's size. `identity` is the
// file's; a failure names it when it cannot be opened or read.
Status ReadNalUnits(const std::string& path, FinalLink link, FileIdentity& identity,
                    const std::function<void(const uint8_t* nal, size_t length)>& unit);
// The same, with where each unit's start code begins in the file.
Status ReadNalUnitsAt(
    const std::string& path, FinalLink link, FileIdentity& identity,
    const std::function<void(const uint8_t* nal, size_t length, uint64_t offset)>& unit);

enum class ParameterSetKind { kNone, kVideo, kSequence, kPicture };

struct NalInfo {
    uint8_t type = 0;
    bool vcl = false;         // a slice (segment) of a picture
    bool firstSlice = false;  // the slice that begins a picture
    // A picture a decoder can start at: IDR in H.264, IRAP (BLA, IDR, CRA)
    // in H.265.
    bool keyFrame = false;
    // H.265's CRA and BLA: the RASL pictures after them refer to pictures
    // before them, which a stream cut there lacks.
    bool leavesRasl = false;
    bool rasl = false;
    ParameterSetKind parameterSet = ParameterSetKind::kNone;
    uint32_t id = 0;  // a parameter set's own id
    // What it refers to: a slice its picture parameter set, a picture
    // parameter set its sequence one, an H.265 sequence parameter set its
    // video one. `refersValid` is false where the bits did not tell.
    uint32_t refersTo = 0;
    bool refersValid = false;
};

class BitReader;

// H.265's profile_tier_level(1, maxSubLayersMinus1), read only to get past
// it: the general profile and level, then what each sub-layer carries.
void SkipProfileTierLevel(BitReader& bits, uint32_t maxSubLayersMinus1);

// What the header and the first bits of `nal` say, read as `codec`'s.
NalInfo ReadNalInfo(const uint8_t* nal, size_t length, StreamCodec codec);

// An end of sequence or of the stream (NAL unit types 36 and 37 in H.265,
// 10 and 11 in H.264): what follows it starts a coded video sequence anew.
inline bool EndsSequence(StreamCodec codec, uint8_t type) {
    return codec == StreamCodec::kH265 ? type == 36 || type == 37 : type == 10 || type == 11;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_NAL_UNITS_H
