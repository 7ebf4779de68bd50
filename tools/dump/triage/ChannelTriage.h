// Where a fault entered one channel's pictures: the stream before the
// decoder, the decoder, or after it. Each piece of evidence is gathered on
// its own (the input dump against the clip, the capture against a reference
// decode of the input dump, the CRC log against both, the stream's own
// picture hashes), then they are weighed together into findings, each
// naming its place, its frame and the evidence for it.
#ifndef KALVOR_TOOLS_DUMP_TRIAGE_CHANNEL_TRIAGE_H
#define KALVOR_TOOLS_DUMP_TRIAGE_CHANNEL_TRIAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/checks/CrcCheck.h"
#include "dump/pictures/Capture.h"
#include "dump/triage/FrameDiff.h"
#include "dump/triage/MediaReader.h"
#include "dump/triage/StreamMatch.h"
#include "formats/AnnexB.h"
#include "formats/PictureHash.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// One channel's files in a dump directory; an empty path where there is none.
struct ChannelFiles {
    int channel = 0;
    std::string input;   // the decoder-input stream
    std::string output;  // the decoder-output capture
    std::string log;     // the CRC log
};

// (a) The input dump against the clip.
struct StreamEvidence {
    bool checked = false;
    std::string whyNot;
    Tools::StreamCodec codec = Tools::StreamCodec::kUnknown;
    StreamMatch match;
};

// Pictures set against the stream's hashes. Luma is counted apart: an
// encoder whose chroma CRCs are not the standard's (x265 3.5 hashes only
// the last row of coding tree blocks) leaves luma to go by.
struct HashTally {
    uint64_t compared = 0;
    uint64_t bad = 0;
    uint64_t chromaOnly = 0;  // bad in chroma alone
    uint64_t chromaBad = 0;   // bad in chroma, with or without luma
    uint64_t firstBad = 0;    // capture frame
    uint8_t planes = 0;       // of the first bad frame
    uint64_t firstLumaBad = 0;
    void Add(uint64_t frame, uint8_t planes);
    // Chroma disagrees on every picture.
    bool ChromaAlwaysOff() const { return compared != 0 && chromaBad == compared; }
    uint64_t LumaBad() const { return bad - chromaOnly; }
};

// A frame's blocks, over the frames after the first bad one.
struct SpreadStep {
    uint64_t frame = 0;
    uint64_t blocks = 0;
    uint8_t planes = 0;
};

// (b) and (d): the capture against FFmpeg's decode of the input dump.
struct ReferenceEvidence {
    bool made = false;
    std::string whyNot;
    uint64_t decoded = 0;
    uint64_t compared = 0;
    uint64_t identical = 0;
    int64_t offset = 0;         // capture frame = reference frame + offset
    bool placedByCrc = false;   // else by the best match of the first frames
    uint64_t decodeErrors = 0;  // packets the decoder refused
    bool anyBad = false;
    uint64_t firstBad = 0;  // capture frame
    uint64_t lastBad = 0;
    uint64_t badFrames = 0;
    FrameDiff firstDiff;
    FrameCrc referenceCrc;           // of the reference's picture at firstBad
    std::vector<SpreadStep> spread;  // after firstBad, up to the next key frame
    bool reachedKeyFrame = false;    // the spread ends at a key frame
    uint64_t keyFrame = 0;           // that key frame's capture frame
    bool keyFrameClean = false;
    // The reference against the stream's picture hashes.
    HashTally hashes;
};

// (c): the capture against the decoder's CRC log.
struct LogEvidence {
    bool checked = false;
    std::string whyNot;
    uint64_t match = 0;
    uint64_t mismatch = 0;
    uint64_t notInLog = 0;
    bool anyMismatch = false;
    uint64_t firstMismatch = 0;  // capture frame
    uint64_t logFrame = 0;       // its frame in the log's numbering
    FrameCrc logged;
    FrameCrc captured;
    // Each capture frame's place: 0 not in the log, 1 match, 2 mismatch.
    std::vector<uint8_t> byFrame;
    std::vector<FrameCrc> loggedByFrame;
};

// The capture against the stream's decoded picture hashes.
struct HashEvidence {
    bool checked = false;
    std::string whyNot;
    Tools::PictureHashKind kind = Tools::PictureHashKind::kMd5;
    uint64_t hashed = 0;  // pictures with a hash in the stream
    HashTally tally;
    // Luma alone is weighed: chroma CRCs that disagree on every picture.
    bool lumaOnly = false;
    // The capture frame of the hashes' first picture (capture frame =
    // picture + offset).
    int64_t offset = 0;
    // Pictures an end of sequence dropped unshown, as the model of the
    // decoder's buffer has it, and the place in the hashes' order of the
    // first picture after that drop.
    uint64_t droppedUnshown = 0;
    uint64_t firstAfterDrop = 0;
    // A sequence began dropping what waited, after one whose pictures could
    // wait: its first picture is at firstAfterJoin in the hashes' order, and
    // from firstUncertain on the order is the model's guess.
    bool joined = false;
    uint64_t firstAfterJoin = 0;
    uint64_t firstUncertain = 0;
    uint64_t ordered = 0;  // pictures in the hashes' order
};

// What a channel's notes and its text say of the pictures an end of
// sequence dropped unshown (hashes.droppedUnshown of them).
std::string DroppedUnshownText(const HashEvidence& hashes);

struct Finding {
    enum Place { kStream, kDecoder, kAfterDecoder };
    Place place = kStream;
    bool accessUnit = false;  // `frame` counts the input dump's access units
    uint64_t frame = 0;
    std::string evidence;
};

// "stream", "decoder", "after_decoder" as --json says them.
const char* PlaceKey(Finding::Place place);

struct ChannelReport {
    ChannelFiles files;
    uint64_t captured = 0;
    std::vector<CaptureNote> said;  // what opening the capture had to say (its buffer)
    StreamEvidence stream;
    ReferenceEvidence reference;
    LogEvidence log;
    HashEvidence hashes;
    std::vector<Finding> findings;       // upstream first
    std::vector<std::string> undecided;  // what could not be decided, and why
    std::vector<std::string> notes;      // what was not checked
    // 0 no fault, 1 a fault found, 2 undecided.
    int Exit() const { return !findings.empty() ? 1 : !undecided.empty() ? 2 : 0; }
    // "none", "undecided", or the first finding's place.
    std::string VerdictKey() const;
    // The verdict line, without the channel: "FAULT in the decoder: ...".
    std::string VerdictLine() const;
    // How the first bad frame's differences lie: "region", "whole" or
    // "chroma"; empty without one.
    std::string Pattern() const;
};

// Gathers and weighs the evidence of one channel. `source` is the clip's
// stream (null: no --source). A failure only where a file that is there
// cannot be read; what is missing is said in the report.
Tools::Status TriageChannel(const ChannelFiles& files, const CaptureOptions& options,
                            const SourceStream* source, ChannelReport& report);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_TRIAGE_CHANNEL_TRIAGE_H
