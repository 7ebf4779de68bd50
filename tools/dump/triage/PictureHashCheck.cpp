/*
 * Sets a captured picture against the hashes its stream carries. HashMismatchOfGeometry comes
 * first, to tell whether the two cover the same samples at all; HashFrame then hashes the three
 * planes, and HashDifferences turns the comparison into a mask of planes. The functions share no
 * state. HashFrame takes sizes and depth from the picture without checking them against the
 * stream.
 */
#include "dump/triage/PictureHashCheck.h"

#include "dump/triage/FrameDiff.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

std::string HashMismatchOfGeometry(const Tools::HashedGeometry& hashed,
                                   const Tools::Picture420& picture) {
    // Tested first because the fields below mean nothing when the parameter set could not be read.
    if (!hashed.known) {
        return "the stream's sequence parameter set could not be read";
    }
    if (hashed.chromaFormat != 1) {
        return "the stream is not 4:2:0";
    }
    if (hashed.width != picture.width() || hashed.height != picture.height()) {
        return "the stream's pictures are " + std::to_string(hashed.width) + "x" +
               std::to_string(hashed.height) + ", the capture's " + picture.SizeText();
    }
    if (hashed.Cropped()) {
        // The hashes cover the decoded picture before its conformance window
        // crops it, and a decoder outputs the cropped one.
        return "the stream's hashes cover " + std::to_string(hashed.codedWidth) + "x" +
               std::to_string(hashed.codedHeight) +
               " decoded pictures, which the decoder crops to " + picture.SizeText();
    }
    if (hashed.bitDepthLuma != picture.bitDepth() || hashed.bitDepthChroma != picture.bitDepth()) {
        return "the stream's pictures are " + std::to_string(hashed.bitDepthLuma) +
               "-bit, the capture's " + std::to_string(picture.bitDepth()) + "-bit";
    }
    return "";
}

FrameHashes HashFrame(const FramePlanes& frame, const Tools::Picture420& picture,
                      Tools::PictureHashKind kind) {
    Tools::PlaneSamples planes[3];
    // Samples of a row follow each other directly and rows have no padding: 1920 wide at 2 bytes a
    // sample is a row of 3840 bytes.
    planes[0] = {frame.y,
                 picture.width(),
                 picture.height(),
                 frame.bytes,
                 frame.shift,
                 frame.bytes,
                 uint64_t{picture.width()} * frame.bytes};
    const uint32_t chromaWidth = picture.chromaWidth();
    const uint32_t chromaHeight = picture.chromaHeight();
    // U and V alternate, so one sample to the next of its plane is two samples on. For 1920x1080
    // at 1 byte, chroma is 960x540 with a step of 2 and rows of 1920 bytes, and V begins 1 byte
    // after U. At 2 bytes the step is 4 and V begins 2 bytes after U. frame.v is not read in this
    // case.
    if (frame.interleaved) {
        const uint64_t step = 2 * uint64_t{frame.bytes};
        planes[1] = {frame.u,     chromaWidth, chromaHeight,      frame.bytes,
                     frame.shift, step,        chromaWidth * step};
        planes[2] = planes[1];
        planes[2].data = frame.u + frame.bytes;
    } else {
        const uint64_t row = uint64_t{chromaWidth} * frame.bytes;
        planes[1] = {frame.u,     chromaWidth, chromaHeight, frame.bytes,
                     frame.shift, frame.bytes, row};
        planes[2] = planes[1];
        planes[2].data = frame.v;
    }
    FrameHashes hashes;
    hashes.kind = kind;
    for (int p = 0; p < 3; ++p) {
        hashes.planes[p] = Tools::HashPlane(kind, planes[p], picture.bitDepth());
    }
    return hashes;
}

// Looks at as many planes as the stream has hashes for, at most three; with planeCount 1 just
// kLumaDiffers can be set. A planeCount of 0 gives 0, the same as full agreement.
uint8_t HashDifferences(const FrameHashes& hashes, const Tools::StreamPicture& expected) {
    const uint8_t bits[3] = {kLumaDiffers, kUDiffers, kVDiffers};
    uint8_t differs = 0;
    for (uint32_t p = 0; p < expected.planeCount && p < 3; ++p) {
        if (hashes.kind != expected.kind || hashes.planes[p] != expected.planes[p]) {
            differs |= bits[p];
        }
    }
    return differs;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
