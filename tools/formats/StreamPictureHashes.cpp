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

// Which picture waits for output is the model's business alone: the
// buffer's references are not read, so a buffer full of pictures kept only
// for reference does not make it output one. That holds a picture longer
// than a decoder might, never shorter, and drops are only ever of pictures
// still waiting: a stream whose buffer fills with references is where the
// model may drop more than a decoder does.
bool StreamPictureHashes::OverBounds(const H265SequenceSet& sps, bool bufferCounts) const {
    if (waiting_.size() > sps.maxNumReorder ||
        (bufferCounts && waiting_.size() >= sps.maxDecPicBuffering)) {
        return true;
    }
    return sps.maxLatencyIncreasePlus1 != 0 &&
           std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const Waiting& w) { return w.latency >= sps.MaxLatency(); });
}

void StreamPictureHashes::OutputFirst() {
    const auto first =
        std::min_element(waiting_.begin(), waiting_.end(),
                         [](const Waiting& a, const Waiting& b) { return a.order < b.order; });
    waiting_.erase(first);
    ++outputs_;
}

void StreamPictureHashes::Buffer(const H265Picture& picture, size_t index) {
    const H265SequenceSet& sps = picture.sps;
    if (!picture.decoded || !sps.orderingKnown) {
        // Without the bounds nothing is known to wait: all is output, as the
        // order counts alone have it.
        outputs_ += waiting_.size() + (picture.output ? 1 : 0);
        waiting_.clear();
        lastReorder_ = 0;
        return;
    }
    if (picture.emptiesBuffer && picture.dropsPrior && lastReorder_ != 0 && !joined_) {
        joined_ = true;
        firstAfterJoin_ = outputs_;
        firstUncertain_ = outputs_ - std::min<uint64_t>(outputs_, lastBuffering_);
    }
    lastReorder_ = sps.maxNumReorder;
    lastBuffering_ = sps.maxDecPicBuffering;
    if (picture.emptiesBuffer) {
        if (picture.dropsPrior && !waiting_.empty()) {
            for (const Waiting& w : waiting_) {
                output_[w.index] = false;
            }
            if (dropped_ == 0) {
                firstAfterDrop_ = outputs_;
            }
            dropped_ += waiting_.size();
        } else {
            outputs_ += waiting_.size();
        }
        waiting_.clear();
    } else {
        while (!waiting_.empty() && OverBounds(sps, true)) {
            OutputFirst();
        }
    }
    if (!picture.output) {
        return;
    }
    for (Waiting& w : waiting_) {
        w.latency += w.order > picture.order ? 1 : 0;
    }
    waiting_.push_back({index, picture.order, 0});
    // After the picture is decoded the buffer's size is no bound: the
    // picture itself is in it.
    while (OverBounds(sps, false)) {
        OutputFirst();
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
        Buffer(read, pictures_.size() - 1);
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
