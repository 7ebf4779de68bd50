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
    // too: a decoder cannot start there. The order is the order counts'
    // alone, not a model of the decoder's picture buffer: a CRA after an
    // end of sequence empties that buffer without output, and pictures
    // still waiting in it then (behind B-frames) are listed all the same.
    std::vector<StreamPicture> OutputOrder() const;
    const HashedGeometry& Geometry() const { return geometry_; }
    uint64_t HashedPictures() const { return hashed_; }

private:
    void ReadSei(const uint8_t* nal, size_t length);

    H265OrderCount order_;
    std::vector<StreamPicture> pictures_;
    std::vector<bool> output_;  // of each of pictures_
    HashedGeometry geometry_;
    uint64_t decoded_ = 0;
    uint64_t hashed_ = 0;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_STREAM_PICTURE_HASHES_H
