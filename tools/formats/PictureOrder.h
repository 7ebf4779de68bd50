// The order a decoder shows the pictures of a stream in, read from their
// slice headers: a stream with B-frames carries its pictures in decode
// order, and each picture's order count (POC) says where it is shown. Each
// coded video sequence (from an IDR; in H.265 also a BLA, or a CRA that
// starts the stream or follows an end of sequence) counts anew, and is shown
// after the one before it.
#ifndef KALVOR_TOOLS_FORMATS_PICTURE_ORDER_H
#define KALVOR_TOOLS_FORMATS_PICTURE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/AnnexB.h"
#include "formats/H265OrderCount.h"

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
    // H.264's parameter sets, what a slice header's reading needs of them;
    // H.265's are read by h265_.
    struct SequenceSet {
        bool separateColourPlane = false;
        uint32_t log2MaxPocLsb = 4;
        uint32_t log2MaxFrameNum = 4;
        uint32_t pocType = 0;
        bool frameMbsOnly = true;
        bool bottomFieldPocPresent = false;
    };
    struct PictureSet {
        uint32_t sps = 0;
        bool bottomFieldPicOrder = false;
    };
    void H265Unit(const uint8_t* nal, size_t length);
    void H264Unit(const uint8_t* nal, size_t length);
    void Fail(const std::string& why);

    const StreamCodec codec_;
    H265OrderCount h265_;
    std::map<uint32_t, SequenceSet> sps_;
    std::map<uint32_t, PictureSet> pps_;
    std::vector<Picture> pictures_;
    // H.264's coded video sequences begun, and the POC the next picture is
    // counted from: the previous reference picture's.
    uint64_t sequence_ = 0;
    bool anySequence_ = false;
    int64_t prevPocMsb_ = 0;
    uint32_t prevPocLsb_ = 0;
    std::string problem_;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_PICTURE_ORDER_H
