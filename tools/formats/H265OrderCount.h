// H.265's picture order counts, read from a stream's parameter sets and the
// first slice segment header of each picture, as a decoder derives them: the
// count's least significant bits from the slice, its most significant part
// from the previous picture of temporal layer 0 that is neither a leading
// nor a sub-layer non-reference picture, and anew at each key frame that
// starts a coded video sequence (an IDR or BLA picture, or a CRA picture
// that starts the stream or follows an end of sequence or of the stream).
// The tools that put pictures in the order they are shown share this one
// reading, so that what the hashes' order and the HDR records' order take
// from a stream cannot drift apart.
#ifndef KALVOR_TOOLS_FORMATS_H265_ORDER_COUNT_H
#define KALVOR_TOOLS_FORMATS_H265_ORDER_COUNT_H

#include <cstddef>
#include <cstdint>
#include <map>

namespace Vendor {
namespace Kalvor {
namespace Tools {

// A picture order count's most significant part, from its least
// significant bits and those of the picture it is counted from: the rule
// of H.264's order count type 0 and of H.265 alike.
int64_t OrderCountMsb(uint32_t lsb, uint32_t prevLsb, int64_t prevMsb, uint32_t maxLsb);

// A sequence parameter set, up to the length of the order count's bits:
// what a slice header's reading needs, and the decoded pictures' size.
struct H265SequenceSet {
    uint32_t chromaFormat = 1;  // 0: monochrome, 1: 4:2:0, ...
    bool separateColourPlanes = false;
    uint32_t codedWidth = 0;
    uint32_t codedHeight = 0;
    // The conformance window's offsets (left, right, top, bottom), in
    // chroma samples.
    uint32_t window[4] = {0, 0, 0, 0};
    uint32_t bitDepthLuma = 8;
    uint32_t bitDepthChroma = 8;
    uint32_t log2MaxOrderLsb = 4;
    // The output process's bounds at the highest sub-layer, which a decoder
    // that decodes every layer goes by: pictures waiting for output beyond
    // maxNumReorder, or one waiting maxLatency pictures (where
    // maxLatencyIncreasePlus1 is not 0), or a buffer of maxDecPicBuffering
    // pictures, make it output the first in order. Not known where the set
    // ends before them.
    bool orderingKnown = false;
    uint32_t maxDecPicBuffering = 1;  // sps_max_dec_pic_buffering_minus1 + 1
    uint32_t maxNumReorder = 0;
    uint32_t maxLatencyIncreasePlus1 = 0;
    // SpsMaxLatencyPictures: how many pictures may follow one waiting
    // before it is output.
    uint64_t MaxLatency() const { return uint64_t{maxNumReorder} + maxLatencyIncreasePlus1 - 1; }
};

struct H265Picture {
    uint8_t type = 0;       // its NAL unit type
    uint32_t sequence = 0;  // coded video sequences begun before its own, from 0
    int64_t order = 0;      // picture order count
    // Whether a decoder that starts at the stream's beginning outputs it:
    // not before the first key frame, not a RASL picture of a key frame that
    // starts a sequence (they refer to pictures the decoder never had), not
    // where its slice says not to output it.
    bool output = false;
    bool cutShort = false;  // its slice header ends before the count's bits
    // Decoded at all: at or after the first key frame.
    bool decoded = false;
    // A key frame that starts a sequence after pictures were decoded: the
    // decoder empties its picture buffer before decoding it, outputting the
    // pictures still waiting there, or dropping them unshown where
    // dropsPrior (NoOutputOfPriorPicsFlag: always for a CRA, for an IDR or
    // BLA its slice's flag).
    bool emptiesBuffer = false;
    bool dropsPrior = false;
    H265SequenceSet sps;  // the sequence parameter set it was read with
};

// Reads an H.265 stream a NAL unit at a time (header first, without its
// start code). Memory is the parameter sets.
class H265OrderCount {
public:
    enum class Unit {
        kOther,           // nothing the order needs, or a later slice segment of a picture
        kSequenceSet,     // a sequence parameter set, kept
        kPictureSet,      // a picture parameter set, kept
        kSequenceSetBad,  // one cut short or with a value out of range: not kept
        kPictureSetBad,
        kPicture,         // a picture begun: Picture() says what of it
        kPictureUnknown,  // a picture whose parameter sets the stream has not held
                          // (Picture() has its sequence, order 0, not output)
    };
    Unit Read(const uint8_t* nal, size_t length);
    // The picture the last kPicture or kPictureUnknown began.
    const H265Picture& Picture() const { return picture_; }

private:
    struct PictureSet {
        uint32_t sps = 0;
        bool outputFlagPresent = false;
        uint32_t extraSliceHeaderBits = 0;
    };
    Unit ReadSequenceSet(const uint8_t* nal, size_t length);
    Unit ReadPictureSet(const uint8_t* nal, size_t length);
    Unit ReadSlice(const uint8_t* nal, size_t length, uint8_t type, bool temporalIdZero);

    std::map<uint32_t, H265SequenceSet> sps_;
    std::map<uint32_t, PictureSet> pps_;
    H265Picture picture_;
    uint32_t sequence_ = 0;
    bool anyPicture_ = false;  // a picture read before: the next sequence is another
    bool started_ = false;     // a key frame seen: a decoder has started
    // The next key frame starts a sequence even as a CRA: none was seen
    // yet, or an end of sequence or of the stream came before it.
    bool startAnew_ = true;
    bool skipRasl_ = false;  // the last key frame started a sequence
    // The picture later ones count from.
    uint32_t prevLsb_ = 0;
    int64_t prevMsb_ = 0;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_H265_ORDER_COUNT_H
