#include "formats/StreamCut.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// Whether a unit that is no slice belongs to what came before it rather than
// to the next picture: an end of sequence or of the stream (it ends what was
// written before it, whatever is left out after it), filler data, and
// H.265's suffix SEI (a decoded picture hash among them).
bool EndsWhatCameBefore(StreamCodec codec, uint8_t type) {
    return EndsSequence(codec, type) ||
           (codec == StreamCodec::kH265 ? type == 38 || type == 40 : type == 12);
}

}  // namespace

void StreamCutter::Keep(const uint8_t* nal, size_t length, const NalInfo& info, bool borrowed) {
    Kept& kept = sets_[{info.parameterSet, info.id}];
    kept.bytes.assign(nal, nal + length);
    kept.info = info;
    kept.borrowed = borrowed;
}

void StreamCutter::Borrow(const uint8_t* nal, size_t length) {
    const NalInfo info = ReadNalInfo(nal, length, codec_);
    if (info.parameterSet != ParameterSetKind::kNone) {
        Keep(nal, length, info, true);
    }
}

const StreamCutter::Kept* StreamCutter::Find(ParameterSetKind kind, bool known, uint32_t id) const {
    // An id the bits did not give: any set of the kind.
    auto found = known ? sets_.find({kind, id}) : sets_.lower_bound({kind, 0});
    return found != sets_.end() && found->first.first == kind ? &found->second : nullptr;
}

bool StreamCutter::Decodable(uint32_t pps) const {
    const Kept* picture = Find(ParameterSetKind::kPicture, true, pps);
    const Kept* sequence =
        picture == nullptr
            ? nullptr
            : Find(ParameterSetKind::kSequence, picture->info.refersValid, picture->info.refersTo);
    if (sequence == nullptr) {
        return false;
    }
    return codec_ != StreamCodec::kH265 ||
           Find(ParameterSetKind::kVideo, sequence->info.refersValid, sequence->info.refersTo) !=
               nullptr;
}

void StreamCutter::Put(const uint8_t* nal, size_t length) {
    write_(kStartCode, sizeof(kStartCode));
    write_(nal, length);
}

void StreamCutter::Start(const uint8_t* nal, size_t length, const NalInfo& info) {
    summary_.started = true;
    summary_.start = summary_.accessUnits - 1;
    // Video, then sequence, then picture parameter sets: the map's order.
    for (const auto& [key, kept] : sets_) {
        Put(kept.bytes.data(), kept.bytes.size());
        summary_.borrowed = summary_.borrowed || kept.borrowed;
    }
    for (const std::vector<uint8_t>& unit : pending_) {
        Put(unit.data(), unit.size());
    }
    pending_.clear();
    Put(nal, length);
    dropRasl_ = info.leavesRasl;
}

void StreamCutter::Unit(const uint8_t* nal, size_t length) {
    const NalInfo info = ReadNalInfo(nal, length, codec_);
    if (info.vcl && info.firstSlice) {
        ++summary_.accessUnits;
        if (info.keyFrame && summary_.firstKeyFrame == UINT64_MAX) {
            summary_.firstKeyFrame = summary_.accessUnits - 1;
        }
    }
    if (!summary_.started) {
        if (info.parameterSet != ParameterSetKind::kNone) {
            Keep(nal, length, info, false);
        } else if (!info.vcl) {
            // What ends a picture or a sequence left out is left out too.
            if (!EndsWhatCameBefore(codec_, info.type)) {
                pending_.emplace_back(nal, nal + length);
            }
        } else if (info.firstSlice && info.keyFrame && info.refersValid &&
                   Decodable(info.refersTo)) {
            Start(nal, length, info);
            summary_.written = 1;
        } else {
            pending_.clear();  // the SEI and delimiters of a picture left out
        }
        return;
    }
    if (info.parameterSet != ParameterSetKind::kNone) {
        // A new set takes effect for what follows; what came before it
        // (an end of sequence, a delimiter) stays before it.
        PutPending();
        Put(nal, length);
        return;
    }
    if (!info.vcl && EndsWhatCameBefore(codec_, info.type)) {
        // In its place, not held for the next picture: a parameter set
        // would overtake it, and a RASL picture left out would take it
        // along. Only a left-out picture's own suffix units go with it.
        if (!dropping_ || EndsSequence(codec_, info.type)) {
            PutPending();
            Put(nal, length);
        }
        return;
    }
    if (!info.vcl) {
        pending_.emplace_back(nal, nal + length);
        return;
    }
    if (info.firstSlice) {
        if (info.keyFrame) {
            dropRasl_ = false;
        }
        dropping_ = dropRasl_ && info.rasl;
        summary_.raslLeftOut += dropping_ ? 1 : 0;
        summary_.written += dropping_ ? 0 : 1;
    }
    if (!dropping_) {
        PutPending();
        Put(nal, length);
    }
    pending_.clear();
}

void StreamCutter::PutPending() {
    for (const std::vector<uint8_t>& unit : pending_) {
        Put(unit.data(), unit.size());
    }
    pending_.clear();
}

void StreamCutter::Finish() {
    if (summary_.started) {
        PutPending();  // what follows the last picture
    }
    pending_.clear();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
