// A decoder-input stream cut where a decoder can start: a dump armed in the
// middle of a clip begins at whatever packet came next, most often a
// picture that refers to earlier ones, and without the parameter sets
// that the encoder wrote before its key frames. The cut begins at the
// first key frame whose parameter sets are known (the stream's own seen
// before it, or ones taken from another stream of the same encoder), puts
// them in front of it, and leaves out the pictures that refer to what is
// not there.
#ifndef KALVOR_TOOLS_FORMATS_STREAM_CUT_H
#define KALVOR_TOOLS_FORMATS_STREAM_CUT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "formats/AnnexB.h"
#include "formats/NalUnits.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

struct CutSummary {
    uint64_t accessUnits = 0;  // of the stream read
    bool started = false;
    uint64_t start = 0;        // the access unit the cut begins at, counted from 0
    uint64_t written = 0;      // access units written
    uint64_t raslLeftOut = 0;  // H.265 pictures after the first CRA that refer to before it
    uint64_t firstKeyFrame = UINT64_MAX;  // of the stream read, with or without its parameter sets
    bool borrowed = false;                // parameter sets of another stream went in front
};

class StreamCutter {
public:
    using Writer = std::function<void(const uint8_t* data, size_t length)>;
    StreamCutter(StreamCodec codec, Writer write) : codec_(codec), write_(std::move(write)) {}

    // A NAL unit of another stream of the same encoder (another dump, the
    // clip): its parameter sets are kept for a key frame that lacks them.
    void Borrow(const uint8_t* nal, size_t length);
    // The next NAL unit of the stream being cut.
    void Unit(const uint8_t* nal, size_t length);
    // After the last unit.
    void Finish();
    const CutSummary& Summary() const { return summary_; }

private:
    struct Kept {
        std::vector<uint8_t> bytes;
        NalInfo info;
        bool borrowed = false;
    };
    using Key = std::pair<ParameterSetKind, uint32_t>;
    void Keep(const uint8_t* nal, size_t length, const NalInfo& info, bool borrowed);
    const Kept* Find(ParameterSetKind kind, bool known, uint32_t id) const;
    // Whether the picture parameter set `pps`, and what it refers to, are known.
    bool Decodable(uint32_t pps) const;
    void Start(const uint8_t* nal, size_t length, const NalInfo& info);
    void Put(const uint8_t* nal, size_t length);
    void PutPending();  // the units held for the next picture, in their order

    const StreamCodec codec_;
    const Writer write_;
    std::map<Key, Kept> sets_;
    // Units before the next picture's first slice that belong to it (a
    // delimiter, a prefix SEI): left out with it where it is left out.
    std::vector<std::vector<uint8_t>> pending_;
    bool dropRasl_ = false;  // until the next key frame after a CRA or BLA start
    bool dropping_ = false;  // the picture being read is left out
    CutSummary summary_;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_STREAM_CUT_H
