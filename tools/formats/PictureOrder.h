// The order a decoder shows the pictures of a stream in, read from their
// slice headers: a stream with B-frames carries its pictures in decode
// order, and each picture's order count (POC) says where it is shown. Each
// coded video sequence (from an IDR, or a BLA or first CRA in H.265) counts
// anew, and is shown after the one before it.
#ifndef KALVOR_TOOLS_FORMATS_PICTURE_ORDER_H
#define KALVOR_TOOLS_FORMATS_PICTURE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/AnnexB.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

class PictureOrder {
public:
    explicit PictureOrder(StreamCodec codec) : codec_(codec) {}

    // The stream's next NAL unit, header first, without its start code.
    void Unit(const uint8_t* nal, size_t length);

    // Pictures begun so far, in decode order.
    uint64_t Pictures() const { return pictures_.size(); }
    // Whether every picture's place could be read. Where not, `Problem`
    // says why (H.264's POC type 1, a parameter set not seen, a header cut
    // short) and the display order is not to be trusted.
    bool Known() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    // For each picture in decode order, its place in display order, from 0.
    std::vector<uint64_t> DisplayPlaces() const;

private:
    struct Picture {
        uint64_t sequence = 0;  // coded video sequences begun before it
        int64_t poc = 0;
    };
    struct SequenceSet {  // what a slice header's reading needs of an SPS
        bool separateColourPlane = false;
        uint32_t log2MaxPocLsb = 4;
        // H.264
        uint32_t log2MaxFrameNum = 4;
        uint32_t pocType = 0;
        bool frameMbsOnly = true;
        bool bottomFieldPocPresent = false;
    };
    struct PictureSet {  // and of a PPS
        uint32_t sps = 0;
        bool dependentSlices = false;
        bool outputFlagPresent = false;
        uint32_t extraSliceHeaderBits = 0;
        bool bottomFieldPicOrder = false;  // H.264
    };
    void H265Unit(const uint8_t* nal, size_t length);
    void H264Unit(const uint8_t* nal, size_t length);
    void Fail(const std::string& why);

    const StreamCodec codec_;
    std::map<uint32_t, SequenceSet> sps_;
    std::map<uint32_t, PictureSet> pps_;
    std::vector<Picture> pictures_;
    uint64_t sequence_ = 0;
    bool anySequence_ = false;
    // The POC the next one is counted from: H.265's previous TemporalId-0
    // reference picture, H.264's previous reference picture.
    int64_t prevPocMsb_ = 0;
    uint32_t prevPocLsb_ = 0;
    std::string problem_;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_PICTURE_ORDER_H
