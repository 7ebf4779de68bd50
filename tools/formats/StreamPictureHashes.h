// The decoded picture hashes an H.265 stream carries (the suffix SEI
// message an encoder such as x265 writes with each picture when asked),
// put in the order a decoder outputs the pictures: by picture order count
// within each coded video sequence. So a decoder-output capture can be
// checked picture by picture against what the encoder reconstructed,
// without decoding anything.
#ifndef KALVOR_TOOLS_FORMATS_STREAM_PICTURE_HASHES_H
#define KALVOR_TOOLS_FORMATS_STREAM_PICTURE_HASHES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/H265OrderCount.h"
#include "formats/PictureHash.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

struct StreamPicture {
    uint64_t decodeIndex = 0;  // in the stream's order, from 0
    uint32_t sequence = 0;     // coded video sequence, from 0
    int64_t order = 0;         // picture order count
    bool hashed = false;
    PictureHashKind kind = PictureHashKind::kMd5;
    PlaneHash planes[3];
    uint32_t planeCount = 0;
};

// What the sequence parameter set says of the pictures the hashes cover:
// the decoded size, which is more than what a decoder outputs where the
// stream crops (1080 rows are coded as 1088), and the depth.
struct HashedGeometry {
    bool known = false;
    uint32_t codedWidth = 0;
    uint32_t codedHeight = 0;
    uint32_t width = 0;  // after the conformance window
    uint32_t height = 0;
    uint32_t chromaFormat = 1;  // 0: monochrome, 1: 4:2:0, ...
    uint32_t bitDepthLuma = 8;
    uint32_t bitDepthChroma = 8;
    bool Cropped() const { return width != codedWidth || height != codedHeight; }
};

// Reads an H.265 stream a NAL unit at a time (as NalSplitter hands them).
// Memory is a small record per picture.
class StreamPictureHashes {
public:
    void Unit(const uint8_t* nal, size_t length);
    // The pictures a decoder outputs, in its output order: RASL pictures of
    // a CRA the stream starts at (or that follows an end of sequence), and
    // pictures whose slice says not to output them, are left out. Pictures
    // before the first key frame (a dump armed mid-stream) are left out
    // too: a decoder cannot start there. So are the pictures a key frame
    // that starts a sequence drops unshown (a CRA after an end of sequence,
    // an IDR or BLA that says so): those still waiting for output in the
    // decoder's picture buffer as the output process has it, which outputs
    // a picture when more wait than the stream's reordering allows or one
    // has waited its latency. Within a sequence the order is the order
    // counts', which that process gives for any stream that keeps its own
    // bounds.
    std::vector<StreamPicture> OutputOrder() const;
    const HashedGeometry& Geometry() const { return geometry_; }
    uint64_t HashedPictures() const { return hashed_; }
    // Pictures dropped unshown as a sequence began, and the place in
    // OutputOrder() of the first picture after the first such drop.
    uint64_t DroppedUnshown() const { return dropped_; }
    uint64_t FirstAfterDrop() const { return firstAfterDrop_; }
    // Whether a sequence began with a drop where pictures could wait (the
    // sequence before let some be reordered), the place in OutputOrder()
    // of its first picture, and the first place a decoder's output may
    // differ from there on: where another decoder held more pictures back
    // than the model (as many as the buffer the sequence before had room
    // for) and dropped them, its later pictures come that much earlier.
    bool Joined() const { return joined_; }
    uint64_t FirstAfterJoin() const { return firstAfterJoin_; }
    uint64_t FirstUncertain() const { return firstUncertain_; }

private:
    void ReadSei(const uint8_t* nal, size_t length);
    // The output process: the pictures output before and after `picture`
    // is decoded, and those dropped unshown where it empties the buffer.
    void Buffer(const H265Picture& picture, size_t index);
    void OutputFirst();
    // Whether the first waiting picture is due: more wait than reordering
    // allows, one has waited its latency, or (before a picture is decoded,
    // `bufferCounts`) the buffer is full.
    bool OverBounds(const H265SequenceSet& sps, bool bufferCounts) const;

    struct Waiting {
        size_t index;  // in pictures_
        int64_t order;
        uint64_t latency;  // pictures decoded since that precede it in output
    };

    H265OrderCount order_;
    std::vector<StreamPicture> pictures_;
    std::vector<bool> output_;  // of each of pictures_
    HashedGeometry geometry_;
    uint64_t decoded_ = 0;
    uint64_t hashed_ = 0;
    std::vector<Waiting> waiting_;  // in the buffer, not output yet
    uint64_t outputs_ = 0;          // pictures output so far
    uint64_t dropped_ = 0;
    uint64_t firstAfterDrop_ = 0;
    bool joined_ = false;
    uint64_t firstAfterJoin_ = 0;
    uint64_t firstUncertain_ = 0;
    // The bounds of the picture decoded last: the sequence a key frame ends.
    uint32_t lastReorder_ = 0;
    uint32_t lastBuffering_ = 0;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_STREAM_PICTURE_HASHES_H
