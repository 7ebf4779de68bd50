// What a decoder-input stream holds, read from its NAL unit headers: the
// codec (H.264 or H.265) and the number of access units. The dump holds the
// packets as the decoder got them, in Annex B form (start codes before each
// NAL unit).
#ifndef KALVOR_TOOLS_FORMATS_ANNEX_B_H
#define KALVOR_TOOLS_FORMATS_ANNEX_B_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/InputFile.h"
#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

enum class StreamCodec { kUnknown, kH264, kH265 };

// "H.264", "H.265", or nullptr where the stream does not tell.
const char* CodecName(StreamCodec codec);

struct StreamSummary {
    StreamCodec codec = StreamCodec::kUnknown;
    uint64_t accessUnits = 0;  // pictures begun; 0 where the codec is unknown
    // Where a decoder could start, counted in access units from 0: the one
    // by which every kind of parameter set has come (SPS and PPS; VPS, SPS
    // and PPS in H.265), and the first key frame (IDR; an IRAP in H.265).
    // kNotSeen where the bytes read held none. A dump armed in the middle of
    // a stream has neither at 0.
    uint64_t parameterSetsAt = kNotSeen;
    uint64_t keyFrameAt = kNotSeen;
    static constexpr uint64_t kNotSeen = UINT64_MAX;
    uint64_t nalUnits = 0;  // start codes with a NAL unit header after them, of any codec
    // Whether a decoder can start at its first access unit.
    bool StartsDecodable() const { return parameterSetsAt == 0 && keyFrameAt == 0; }
};

// Reads a stream in pieces of any size. The codec is the one whose sequence
// parameter sets the stream carries (the header bytes of one codec's never
// read as the other's); unknown when it carries none, or both. An access
// unit is counted at each picture's first slice (first_mb_in_slice 0 in
// H.264, first_slice_segment_in_pic_flag in H.265).
class AnnexBScanner {
public:
    void Feed(const uint8_t* data, size_t length);
    // Takes in a NAL unit header cut by the end of the stream.
    void Finish();
    StreamSummary Summary() const;

private:
    void Header();

    uint32_t zeros_ = 0;      // zero bytes in a row before the current one
    uint32_t collected_ = 3;  // header bytes of the current NAL unit read so far (3: none wanted)
    uint8_t header_[3] = {0, 0, 0};
    uint64_t nalUnits_ = 0;
    uint64_t h264ParameterSets_ = 0;  // sequence parameter sets
    uint64_t h265ParameterSets_ = 0;  // video and sequence parameter sets
    uint64_t h264Pictures_ = 0;
    uint64_t h265Pictures_ = 0;
    // The access unit each kind was first seen in, per codec: H.264's SPS,
    // PPS and IDR; H.265's VPS, SPS, PPS and IRAP.
    uint64_t h264First_[3] = {kUnseen, kUnseen, kUnseen};
    uint64_t h265First_[4] = {kUnseen, kUnseen, kUnseen, kUnseen};
    static constexpr uint64_t kUnseen = StreamSummary::kNotSeen;

public:
    // Whether the codec and where a decoder can start are known: a reading
    // that wants them need not go further.
    bool StartKnown() const;
};

// What a listing reads of a stream for its codec: the parameter sets are
// at its start (and again at each run's start in a whole-video dump), so a
// prefix tells, and a listing costs the same whatever the streams' sizes.
constexpr uint64_t kCodecPrefixBytes = uint64_t{1} << 20;

// How far a reading looks for where a decoder can start, past the prefix:
// seconds of any stream, whose encoder puts a key frame in every few, so a
// stream of zeros or one that never starts costs a listing a bounded read.
constexpr uint64_t kStartSearchBytes = uint64_t{256} << 20;

// Scans the first `limit` bytes of the file at `path` (all of it by
// default); `whole` says whether that was the whole file, so whether the
// access units counted are all of them. With `untilStart`, it reads on past
// `limit` until it knows where a decoder can start (a stream armed in its
// middle has its parameter sets later, at the encoder's next key frame), at
// most kStartSearchBytes in all, which costs a stream that starts as it
// should nothing more. A failure naming the file when it
// cannot be read (or, with FinalLink::kRefuse, is a symbolic link).
Status ScanAnnexBFile(const std::string& path, StreamSummary& summary, uint64_t limit = UINT64_MAX,
                      bool* whole = nullptr, FinalLink link = FinalLink::kFollow,
                      bool untilStart = false);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_ANNEX_B_H
