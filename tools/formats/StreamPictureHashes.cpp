#include "formats/StreamPictureHashes.h"

#include <algorithm>

#include "formats/BitReader.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

constexpr uint8_t kSuffixSei = 40;
constexpr uint32_t kDecodedPictureHash = 132;

// The pictures the hashes cover as a decoder has them: before the
// conformance window crops them.
HashedGeometry GeometryOf(const H265SequenceSet& sps) {
    HashedGeometry geometry;
    geometry.known = true;
    geometry.codedWidth = sps.codedWidth;
    geometry.codedHeight = sps.codedHeight;
    geometry.chromaFormat = sps.chromaFormat;
    // The window is in chroma samples: two luma samples a unit in 4:2:0.
    const uint32_t unitX = sps.chromaFormat == 1 || sps.chromaFormat == 2 ? 2 : 1;
    const uint32_t unitY = sps.chromaFormat == 1 ? 2 : 1;
    const uint64_t cropX = uint64_t{unitX} * (uint64_t{sps.window[0]} + sps.window[1]);
    const uint64_t cropY = uint64_t{unitY} * (uint64_t{sps.window[2]} + sps.window[3]);
    geometry.width =
        cropX < geometry.codedWidth ? geometry.codedWidth - static_cast<uint32_t>(cropX) : 0;
    geometry.height =
        cropY < geometry.codedHeight ? geometry.codedHeight - static_cast<uint32_t>(cropY) : 0;
    geometry.bitDepthLuma = sps.bitDepthLuma;
    geometry.bitDepthChroma = sps.bitDepthChroma;
    return geometry;
}

}  // namespace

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
    // A picture whose parameter sets are not in the stream is one no
    // decoder reads: it has no place among the hashed pictures.
    if (order_.Read(nal, length) == H265OrderCount::Unit::kPicture) {
        const H265Picture& read = order_.Picture();
        StreamPicture picture;
        picture.decodeIndex = decoded_++;
        picture.sequence = read.sequence;
        picture.order = read.order;
        pictures_.push_back(picture);
        output_.push_back(read.output);
        geometry_ = GeometryOf(read.sps);
    } else if (length >= 3 && ((nal[0] >> 1) & 0x3f) == kSuffixSei) {
        ReadSei(nal, length);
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
