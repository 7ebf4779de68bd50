#include "dump/triage/ChannelTriage.h"

#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "cli/TerminalText.h"
#include "dump/checks/CaptureCheck.h"
#include "dump/triage/FramePipeline.h"
#include "dump/triage/PictureHashCheck.h"
#include "formats/NalUnits.h"
#include "formats/PlaneCrc.h"
#include "formats/StreamCut.h"
#include "formats/StreamPictureHashes.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Status;

// Reference pictures held until one of them is found in the capture: a
// capture starts wherever the switch was flipped, and its first frames may
// be pictures the reference never decodes (those before the input dump's
// first key frame).
constexpr size_t kPlacementWindow = 8;
// Capture frames whose CRCs the reference's pictures are looked for among.
constexpr uint64_t kPlacementCrcFrames = 32;
// Capture frames tried against the reference's first picture where no CRC
// places it.
constexpr uint64_t kPlacementTries = 16;
// The most access units a decoder holds a picture back for output (the
// largest picture buffer of H.264 and H.265 levels).
constexpr uint64_t kReorderDepth = 16;
// Frames of spread followed after the first bad one, at most.
constexpr size_t kSpreadFrames = 300;
// A first bad frame with at least this share of its blocks bad is read as a
// fault of the whole picture.
constexpr double kWholePicture = 0.9;

std::string Plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string PsnrText(const PlanePsnr& psnr) {
    std::string text;
    const char* names[] = {"Y", "U", "V"};
    for (int plane = 0; plane < 3; ++plane) {
        char value[32];
        if (psnr.identical[plane]) {
            std::snprintf(value, sizeof(value), "identical");
        } else {
            std::snprintf(value, sizeof(value), "%.2f dB", psnr.db[plane]);
        }
        text += std::string(plane == 0 ? "" : ", ") + names[plane] + " " + value;
    }
    return text;
}

// The reference decode set against the capture, a picture at a time, as the
// decoder hands them on.
class ReferenceComparison {
public:
    ReferenceComparison(Capture& capture, const std::vector<Tools::StreamPicture>* hashes,
                        ReferenceEvidence& out)
        : capture_(capture), hashes_(hashes), out_(out) {}

    Status Frame(const DecodedFrame& frame) {
        const uint64_t r = out_.decoded++;
        if (r == 0) {
            SameGeometry(frame.picture);
            // The capture's first frames, where the reference's first
            // pictures are looked for: a capture starts where the switch was
            // flipped, the input dump's first key frame a few pictures on.
            for (uint64_t c = 0; c < capture_.Frames() && c < kPlacementCrcFrames; ++c) {
                FrameCrc crc;
                if (Status status = capture_.Crc(c, crc.luma, crc.chroma); !status.ok()) {
                    return status;
                }
                crcAt_.emplace(CrcKey(crc), c);  // the first of equal frames
            }
        }
        if (!out_.whyNot.empty()) {
            return Status::Ok();
        }
        const Tools::Picture420& picture = frame.picture;
        const FrameCrc crc{
            Tools::PlaneCrc32(frame.data, picture.lumaBytes()),
            Tools::PlaneCrc32(frame.data + picture.lumaBytes(), picture.chromaBytes())};
        if (placed_) {
            return Compare(r, frame.data, picture, frame.keyFrame, crc);
        }
        held_.push_back({std::vector<uint8_t>(frame.data, frame.data + picture.frameBytes()),
                         picture, frame.keyFrame, crc, r});
        auto at = crcAt_.find(CrcKey(crc));
        if (at != crcAt_.end()) {
            out_.offset = static_cast<int64_t>(at->second) - static_cast<int64_t>(r);
            out_.placedByCrc = true;
            placed_ = true;
            return Release();
        }
        if (held_.size() < kPlacementWindow) {
            return Status::Ok();
        }
        if (Status status = PlaceByBestMatch(); !status.ok()) {
            return status;
        }
        return Release();
    }

    // After the last picture: those still held are placed as well as they can be.
    Status Finish() {
        if (placed_ || held_.empty()) {
            return Status::Ok();
        }
        if (Status status = PlaceByBestMatch(); !status.ok()) {
            return status;
        }
        return Release();
    }

private:
    struct Held {
        std::vector<uint8_t> bytes;
        Tools::Picture420 picture;
        bool keyFrame;
        FrameCrc crc;
        uint64_t index;
    };

    void SameGeometry(const Tools::Picture420& reference) {
        const Tools::Picture420& captured = capture_.picture();
        if (reference.width() != captured.width() || reference.height() != captured.height() ||
            reference.bitDepth() != captured.bitDepth()) {
            out_.whyNot = "the reference decode's pictures are " + reference.SizeText() + " " +
                          std::to_string(reference.bitDepth()) + "-bit, the capture's " +
                          captured.SizeText() + " " + std::to_string(captured.bitDepth()) + "-bit";
        }
    }

    // No held picture is a capture frame: the first one is set where the
    // capture's first frames come nearest it (a fault of every frame, such as
    // a wrong layout, leaves no CRC to go by).
    Status PlaceByBestMatch() {
        const Held& first = held_.front();
        double best = -1;
        uint64_t bestFrame = 0;
        for (uint64_t c = 0; c < capture_.Frames() && c < kPlacementTries; ++c) {
            if (Status status = capture_.Read(c, frame_); !status.ok()) {
                return status;
            }
            const PlanePsnr psnr = ComparePlanes(PlanesOf(first.bytes.data(), first.picture),
                                                 PlanesOf(frame_.data(), capture_.picture()));
            const double score = psnr.identical[0] ? 1e9 : psnr.db[0];
            if (score > best) {
                best = score;
                bestFrame = c;
            }
        }
        out_.offset = static_cast<int64_t>(bestFrame) - static_cast<int64_t>(first.index);
        placed_ = true;
        return Status::Ok();
    }

    Status Release() {
        std::vector<Held> held = std::move(held_);
        held_.clear();
        for (const Held& h : held) {
            if (Status status = Compare(h.index, h.bytes.data(), h.picture, h.keyFrame, h.crc);
                !status.ok()) {
                return status;
            }
        }
        return Status::Ok();
    }

    Status Compare(uint64_t r, const uint8_t* data, const Tools::Picture420& picture, bool keyFrame,
                   const FrameCrc& crc) {
        const int64_t at = static_cast<int64_t>(r) + out_.offset;
        const FramePlanes reference = PlanesOf(data, picture);
        if (hashes_ != nullptr && r < hashes_->size() && (*hashes_)[r].hashed) {
            const Tools::StreamPicture& expected = (*hashes_)[r];
            out_.hashes.Add(
                at < 0 ? 0 : static_cast<uint64_t>(at),
                HashDifferences(HashFrame(reference, picture, expected.kind), expected));
        }
        if (at < 0 || static_cast<uint64_t>(at) >= capture_.Frames()) {
            return Status::Ok();
        }
        const uint64_t c = static_cast<uint64_t>(at);
        if (Status status = capture_.Read(c, frame_); !status.ok()) {
            return status;
        }
        ++out_.compared;
        const FrameDiff diff =
            DiffFrames(reference, PlanesOf(frame_.data(), capture_.picture()), picture);
        if (diff.Identical()) {
            ++out_.identical;
        } else {
            ++out_.badFrames;
            out_.lastBad = c;
        }
        if (!out_.anyBad) {
            if (!diff.Identical()) {
                out_.anyBad = true;
                out_.firstBad = c;
                out_.firstDiff = diff;
                out_.referenceCrc = crc;
            }
        } else if (following_) {
            if (keyFrame) {
                out_.reachedKeyFrame = true;
                out_.keyFrame = c;
                out_.keyFrameClean = diff.Identical();
                following_ = false;
            } else if (out_.spread.size() < kSpreadFrames) {
                out_.spread.push_back({c, diff.badBlocks, diff.planes});
            }
        }
        return Status::Ok();
    }

    Capture& capture_;
    const std::vector<Tools::StreamPicture>* hashes_;
    ReferenceEvidence& out_;
    std::multimap<uint64_t, uint64_t> crcAt_;
    std::vector<Held> held_;
    std::vector<uint8_t> frame_;
    bool placed_ = false;
    bool following_ = true;
};

// (c): the capture's CRCs placed in the log its buffer was decided with.
Status CheckLog(Capture& capture, LogEvidence& out, std::vector<FrameCrc>& crcs) {
    CaptureCheck check;
    Status status = CheckCapture(capture, check);
    crcs = check.crcs;
    if (check.held == nullptr) {
        const HeldCrcLog* held = capture.Log().get();
        if (held != nullptr && !held->missing) {
            return status;  // a log that is there and cannot be read
        }
        out.whyNot = status.ok() ? "no CRC log beside the capture" : status.message();
        return Status::Ok();
    }
    if (!status.ok()) {
        out.whyNot = status.message();
        return Status::Ok();
    }
    out.checked = true;
    out.byFrame.assign(capture.Frames(), 0);
    out.loggedByFrame.assign(capture.Frames(), FrameCrc{});
    for (const CheckStep& step : check.alignment.steps) {
        if (step.kind == CheckStep::kMatch || step.kind == CheckStep::kMismatch) {
            out.byFrame[step.capture] = step.kind == CheckStep::kMatch ? 1 : 2;
            out.loggedByFrame[step.capture] = check.log()[step.log].crc;
        }
        if (step.kind == CheckStep::kMatch) {
            ++out.match;
        } else if (step.kind == CheckStep::kMismatch) {
            if (out.mismatch++ == 0) {
                out.anyMismatch = true;
                out.firstMismatch = step.capture;
                out.logFrame = check.log()[step.log].number;
                out.logged = check.log()[step.log].crc;
                out.captured = crcs[step.capture];
            }
        } else if (step.kind == CheckStep::kNotInLog) {
            ++out.notInLog;
        }
    }
    return Status::Ok();
}

// The capture against the stream's hashes: placed as the reference decode
// placed it (`placed`, capture frame = picture + offset), else by the most
// of its first frames found among the hashed pictures.
Status CheckHashes(Capture& capture, const std::vector<Tools::StreamPicture>& pictures, bool placed,
                   int64_t offset, HashEvidence& out) {
    std::vector<uint8_t> frame;
    if (!placed) {
        std::map<int64_t, uint64_t> votes;
        for (uint64_t c = 0; c < capture.Frames() && c < kPlacementTries; ++c) {
            if (Status status = capture.Read(c, frame); !status.ok()) {
                return status;
            }
            const FrameHashes hashes =
                HashFrame(PlanesOf(frame.data(), capture.picture()), capture.picture(), out.kind);
            for (uint64_t p = 0; p < pictures.size(); ++p) {
                if (pictures[p].hashed && HashDifferences(hashes, pictures[p]) == 0) {
                    ++votes[static_cast<int64_t>(c) - static_cast<int64_t>(p)];
                    break;
                }
            }
        }
        uint64_t most = 0;
        for (const auto& vote : votes) {
            if (vote.second > most) {
                most = vote.second;
                offset = vote.first;
            }
        }
    }
    out.offset = offset;
    for (uint64_t c = 0; c < capture.Frames(); ++c) {
        const int64_t p = static_cast<int64_t>(c) - offset;
        if (p < 0 || static_cast<uint64_t>(p) >= pictures.size() ||
            !pictures[static_cast<size_t>(p)].hashed) {
            continue;
        }
        const Tools::StreamPicture& expected = pictures[static_cast<size_t>(p)];
        if (Status status = capture.Read(c, frame); !status.ok()) {
            return status;
        }
        out.tally.Add(c, HashDifferences(HashFrame(PlanesOf(frame.data(), capture.picture()),
                                                   capture.picture(), expected.kind),
                                         expected));
    }
    return Status::Ok();
}

// Whether `tally` holds a disagreement: in luma alone where chroma is not
// to be trusted.
bool HashFault(const HashTally& tally, bool lumaOnly) {
    return lumaOnly ? tally.LumaBad() != 0 : tally.bad != 0;
}

// CRC hashes whose chroma the reference decode disagrees with on every
// picture: luma alone is weighed, as for the capture.
bool ReferenceLumaOnly(const ChannelReport& r) {
    return r.hashes.lumaOnly ||
           (r.hashes.kind == Tools::PictureHashKind::kCrc && r.reference.hashes.ChromaAlwaysOff());
}

std::string UnitFaultText(const UnitFault& fault) {
    std::string text = "access unit " + std::to_string(fault.dumpUnit) +
                       " of the input dump (byte " + std::to_string(fault.offset) + ", NAL units " +
                       fault.types + ")";
    switch (fault.kind) {
        case UnitFault::kMissing:
            return "the clip's access " + std::string(fault.count == 1 ? "unit " : "units ") +
                   std::to_string(fault.sourceUnit) +
                   (fault.count == 1 ? ""
                                     : "-" + std::to_string(fault.sourceUnit + fault.count - 1)) +
                   " (NAL units " + fault.types + ") missing before access unit " +
                   std::to_string(fault.dumpUnit) + " of the input dump (byte " +
                   std::to_string(fault.offset) + ")";
        case UnitFault::kRepeated:
            return text + " repeats the clip's access unit " + std::to_string(fault.sourceUnit);
        case UnitFault::kAltered:
            return text + " differs from the clip's access unit " +
                   std::to_string(fault.sourceUnit);
        case UnitFault::kExtra:
            return text + " is after the clip's end";
    }
    return text;
}

// Whether capture frame `frame` comes at or after the first picture of a
// sequence begun by a drop, where the hashes' order rests on the model of
// the decoder's buffer.
bool AfterJoin(const HashEvidence& hashes, int64_t offset, uint64_t frame) {
    return hashes.joined &&
           static_cast<int64_t>(frame) >= static_cast<int64_t>(hashes.firstUncertain) + offset;
}

std::string UncertainOrderText(const HashEvidence& hashes) {
    return "the order after the end of sequence at frame " +
           std::to_string(static_cast<int64_t>(hashes.firstAfterJoin) + hashes.offset) +
           " is uncertain (the model of the decoder's buffer dropped " +
           Plural(hashes.droppedUnshown, "picture", "pictures") +
           " unshown, a guess from the stream's reordering, latency and buffer bounds that a "
           "decoder which keeps references in its buffer, or outputs by the reordering alone, "
           "can prove wrong)";
}

// The findings and what is undecided, from the evidence gathered.
void Weigh(ChannelReport& r) {
    const StreamEvidence& stream = r.stream;
    const ReferenceEvidence& reference = r.reference;
    const LogEvidence& log = r.log;
    const HashEvidence& hashes = r.hashes;
    if (stream.checked && stream.match.faultCount != 0) {
        const UnitFault& fault = stream.match.faults.front();
        // In the clip's numbering: where the fault entered its stream.
        Finding finding{
            Finding::kStream, true, fault.sourceUnit,
            UnitFaultText(fault) +
                (stream.match.faultCount > 1
                     ? " (" + Plural(stream.match.faultCount, "fault", "faults") + " in all)"
                     : "")};
        r.findings.push_back(finding);
    } else if (!stream.checked && reference.made &&
               HashFault(reference.hashes, ReferenceLumaOnly(r))) {
        const HashTally& tally = reference.hashes;
        const uint64_t frame = ReferenceLumaOnly(r) ? tally.firstLumaBad : tally.firstBad;
        // FFmpeg's decode outputs another number of pictures than the
        // model of its buffer has it: the model, not the stream, is what
        // is wrong from the join on. A stream damaged after the join keeps
        // the count and is blamed.
        if (AfterJoin(hashes, reference.offset, frame) && reference.decoded != hashes.ordered) {
            r.undecided.push_back("from frame " + std::to_string(frame) +
                                  " the reference decode disagrees with the stream's own " +
                                  Tools::HashKindName(hashes.kind) + " hashes: " +
                                  UncertainOrderText(hashes) + ", so the stream is not blamed");
        } else {
            r.findings.push_back({Finding::kStream, false, frame,
                                  "the input dump decodes to pictures other than those its encoder "
                                  "hashed, from frame " +
                                      std::to_string(frame) + " (" +
                                      Plural(ReferenceLumaOnly(r) ? tally.LumaBad() : tally.bad,
                                             "picture", "pictures") +
                                      " of the reference decode against the stream's own " +
                                      Tools::HashKindName(hashes.kind) + " hashes)"});
        }
    }
    // From a damaged stream on, a decoder's pictures differ from FFmpeg's as
    // their concealment of the damage does, which no standard fixes: such
    // a difference says nothing of the decoder. A picture is output at most
    // kReorderDepth access units after the one that brings it.
    bool concealed = false;
    if (reference.made && reference.anyBad && !r.findings.empty()) {
        const Finding& damage = r.findings.front();
        const uint64_t unit = damage.accessUnit && stream.checked
                                  ? stream.match.faults.front().dumpUnit
                                  : damage.frame;
        concealed = reference.firstBad + kReorderDepth >= unit;
        if (concealed) {
            r.notes.push_back("frame " + std::to_string(reference.firstBad) +
                              " on differs from FFmpeg's decode of the damaged stream: a "
                              "decoder's concealment of damage is its own, so this is not "
                              "weighed against the decoder");
        }
    }
    const bool referenceBad = reference.made && reference.anyBad && !concealed;
    // Every frame off in every block, or in chroma alone, is what a capture
    // read in the wrong layout looks like as much as a decoder wrong in
    // every picture: the CRC log, over the bytes as stored, agrees either way.
    const std::string pattern = r.Pattern();
    const bool everyFrame = referenceBad && reference.badFrames == reference.compared &&
                            (pattern == "whole" || pattern == "chroma");
    if (everyFrame) {
        r.undecided.push_back(
            "every frame differs from the reference decode, " +
            std::string(pattern == "whole" ? "in every block" : "in chroma alone") +
            ": the capture read in a wrong layout (--format, --stride, --plane-height) and a "
            "decoder wrong in every picture look alike");
    }
    // The decoder's fault: its picture is not the decode of its input, and
    // the CRC it logged is of that wrong picture.
    if (referenceBad && !everyFrame && log.checked && log.byFrame[reference.firstBad] == 1) {
        r.findings.push_back({Finding::kDecoder, false, reference.firstBad,
                              "frame " + std::to_string(reference.firstBad) +
                                  " differs from the reference decode of the input dump (" +
                                  PsnrText(reference.firstDiff.psnr) + "; " +
                                  Plural(reference.firstDiff.badBlocks, "block", "blocks") +
                                  " of 16x16 in " + PlanesText(reference.firstDiff.planes) +
                                  "), and the decoder's CRC in the log is of that picture"});
    }
    // After the decoder: the capture's picture is not the one whose CRC the
    // decoder logged.
    if (log.checked && log.anyMismatch) {
        std::string evidence = "frame " + std::to_string(log.firstMismatch) +
                               "'s CRCs differ from the log's (log frame " +
                               std::to_string(log.logFrame) + ")";
        if (reference.made && reference.anyBad && reference.firstBad == log.firstMismatch &&
            reference.referenceCrc == log.logged) {
            evidence += ", which are the reference decode's: the decoder made the right picture";
        } else if (reference.made && !reference.anyBad) {
            evidence += "; the reference decode is the capture's picture there";
        }
        r.findings.push_back({Finding::kAfterDecoder, false, log.firstMismatch, evidence});
    }
    if (referenceBad && !(log.checked && log.byFrame[reference.firstBad] != 0)) {
        r.undecided.push_back(
            "frame " + std::to_string(reference.firstBad) +
            " differs from the reference decode, and no CRC log tells whether the decoder made it "
            "so or it changed after: " +
            (log.checked ? "the frame is not in the log" : log.whyNot));
    }
    if (!reference.made && hashes.checked && HashFault(hashes.tally, hashes.lumaOnly)) {
        const uint64_t frame = hashes.lumaOnly ? hashes.tally.firstLumaBad : hashes.tally.firstBad;
        const bool logged = log.checked && log.byFrame[frame] == 1;
        const std::string against =
            "frame " + std::to_string(frame) + " disagrees with the stream's " +
            Tools::HashKindName(hashes.kind) + " hash of its picture (" +
            PlanesText(hashes.lumaOnly ? kLumaDiffers : hashes.tally.planes) + ")";
        if (AfterJoin(hashes, hashes.offset, frame)) {
            r.undecided.push_back(against + ": " + UncertainOrderText(hashes) +
                                  ", and without a reference decode (" + reference.whyNot +
                                  ") nothing tells the guess from a fault");
        } else if (logged && stream.checked && stream.match.faultCount == 0) {
            r.findings.push_back({Finding::kDecoder, false, frame,
                                  against + ", the stream is the clip's and the decoder's CRC in "
                                            "the log is of that picture"});
        } else if (!(log.checked && log.byFrame[frame] == 2)) {
            r.undecided.push_back(against + "; without a reference decode (" + reference.whyNot +
                                  ") or the clip, the stream and the decoder cannot be told apart");
        }
    }
    if (hashes.lumaOnly) {
        // What is known, from x265's streams set against ffmpeg's uncropped
        // decode of them (x265_picture_hash_test keeps it so): x265 3.5
        // (ffmpeg's libx265, hash=2) starts its chroma CRC anew at each row
        // of coding tree blocks, so the CRC it writes for U and V is the
        // standard CRC of the last row's chroma rows alone, whatever lies
        // above: rows 112-119 of a 320x240 picture's 120 with 32-row blocks
        // (96-119 with 64-row ones), 528-543 of the 544 of 1920x1080 coded
        // as 1920x1088. A picture one row of blocks tall is hashed right, and
        // so is luma, at 8 and 10 bits, cropped or not, and so is every
        // plane by MD5 and by checksum: the plane order, the chroma size,
        // the byte order and the CRC itself (polynomial, start, bit order,
        // flush) are the standard's and x265's alike, and the fault is its.
        r.notes.push_back(
            "every frame's chroma disagrees with the stream's CRC hashes: luma alone weighed (a "
            "chroma fault on every picture, or an encoder whose chroma CRCs are not the "
            "standard's: x265 3.5's, at 8 and 10 bits, cropped or not, cover only the last row of "
            "coding tree blocks of a picture taller than one, while its luma CRCs and its MD5 and "
            "checksum hashes are the standard's; MD5 or checksum hashes tell)");
    }
    if (r.findings.empty() && r.undecided.empty()) {
        const bool anyEvidence = stream.checked || reference.made || log.checked || hashes.checked;
        if (!anyEvidence) {
            r.undecided.push_back(
                "nothing to set the pictures against: " +
                (r.files.output.empty() ? std::string("no decoder-output capture") : log.whyNot) +
                (r.files.input.empty() ? ", no decoder-input dump" : ""));
        } else if (!reference.made && !hashes.checked && !log.checked) {
            r.undecided.push_back("the pictures were set against nothing: " + reference.whyNot);
        }
    }
    if (hashes.droppedUnshown != 0) {
        r.notes.push_back(DroppedUnshownText(hashes));
    }
    if (!stream.checked) {
        r.notes.push_back("the stream was not set against the clip: " + stream.whyNot);
    }
    if (!reference.made) {
        r.notes.push_back("no reference decode: " + reference.whyNot);
    }
    if (!log.checked) {
        r.notes.push_back("the CRC log was not used: " + log.whyNot);
    }
}

}  // namespace

std::string DroppedUnshownText(const HashEvidence& hashes) {
    return "an end of sequence dropped " + Plural(hashes.droppedUnshown, "picture", "pictures") +
           " unshown: a key frame that began a new sequence emptied the decoder's buffer of the "
           "pictures still held back there for reordering, so they are not in the hashes' order";
}

void HashTally::Add(uint64_t frame, uint8_t differs) {
    ++compared;
    if (differs == 0) {
        return;
    }
    if (bad == 0) {
        firstBad = frame;
        planes = differs;
    }
    if ((differs & (kUDiffers | kVDiffers)) != 0) {
        ++chromaBad;
    }
    if ((differs & kLumaDiffers) == 0) {
        ++chromaOnly;
    } else if (bad == chromaOnly) {
        firstLumaBad = frame;
    }
    ++bad;
}

const char* PlaceKey(Finding::Place place) {
    switch (place) {
        case Finding::kStream:
            return "stream";
        case Finding::kDecoder:
            return "decoder";
        case Finding::kAfterDecoder:
            return "after_decoder";
    }
    return "?";
}

std::string ChannelReport::VerdictKey() const {
    return !findings.empty()    ? PlaceKey(findings.front().place)
           : !undecided.empty() ? "undecided"
                                : "none";
}

std::string ChannelReport::Pattern() const {
    if (!reference.made || !reference.anyBad) {
        return "";
    }
    const FrameDiff& diff = reference.firstDiff;
    const uint64_t blocks = uint64_t{diff.blocksWide} * diff.blocksHigh;
    // Chroma alone first: a swapped or shifted chroma plane is off in every
    // block too, and the plane says more than the extent.
    if ((diff.planes & kLumaDiffers) == 0) {
        return "chroma";
    }
    if (static_cast<double>(diff.badBlocks) >= kWholePicture * static_cast<double>(blocks)) {
        return "whole";
    }
    return "region";
}

std::string ChannelReport::VerdictLine() const {
    if (!findings.empty()) {
        static const char* const kPlaces[] = {"in the stream before the decoder", "in the decoder",
                                              "after the decoder"};
        std::string line;
        for (size_t i = 0; i < findings.size(); ++i) {
            const Finding& finding = findings[i];
            line += std::string(i == 0 ? "FAULT " : "; and ") + kPlaces[finding.place] + " at " +
                    (finding.accessUnit ? "the clip's access unit " : "frame ") +
                    std::to_string(finding.frame) + ": " + finding.evidence;
        }
        return line;
    }
    if (!undecided.empty()) {
        return "UNDECIDED: " + undecided.front();
    }
    std::string line = "no fault:";
    std::string sep = " ";
    if (stream.checked) {
        line += sep + "the stream is the clip's (" +
                Plural(stream.match.matched, "access unit", "access units") +
                " from the clip's access unit " + std::to_string(stream.match.start) + ")";
        sep = ", ";
    }
    if (reference.made) {
        line += sep + "the decoder's pictures are the reference decode's (" +
                Plural(reference.identical, "frame", "frames") + " bit-exact)";
        sep = ", ";
    }
    if (log.checked) {
        line += sep + "the CRC log agrees (" + std::to_string(log.match) + " match)";
        sep = ", ";
    }
    if (hashes.checked) {
        line += sep + "the stream's " + Tools::HashKindName(hashes.kind) + " hashes agree (" +
                std::to_string(hashes.tally.compared) + " frames" +
                (hashes.lumaOnly ? ", luma alone" : "") + ")";
    }
    return line;
}

Status TriageChannel(const ChannelFiles& files, const CaptureOptions& options,
                     const SourceStream* source, ChannelReport& report) {
    report.files = files;
    std::string mediaWhyNot;
    const bool media = MediaAvailable(mediaWhyNot);
    Capture capture;
    // The comparison's own reading of the capture, on the comparison's
    // thread, while the CRC log is checked on another (the check reads the
    // whole capture too, and need not wait for the decode, nor it for it).
    Capture compared;
    bool haveCapture = false;
    std::vector<FrameCrc> captureCrcs;
    Status logStatus;
    Tools::Picture420 captured;  // the capture's picture, read while the log is checked
    struct Joined {
        std::thread thread;
        ~Joined() {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } logCheck;
    if (files.output.empty()) {
        report.log.whyNot = "no decoder-output capture of this channel";
        report.reference.whyNot = report.log.whyNot;
        report.hashes.whyNot = report.log.whyNot;
    } else {
        const Status opened = capture.Open({files.output}, options);
        report.said = capture.Said();
        if (opened.IsUsage()) {
            // Its buffer is in doubt: a verdict on it would rest on a guess.
            report.undecided.push_back(opened.message());
            return Status::Ok();
        }
        if (!opened.ok()) {
            return opened;
        }
        haveCapture = true;
        report.captured = capture.Frames();
        captured = capture.picture();
        if (!files.input.empty() && media) {
            if (Status status = compared.Open({files.output}, options); !status.ok()) {
                return status;
            }
            logCheck.thread =
                std::thread([&]() { logStatus = CheckLog(capture, report.log, captureCrcs); });
        } else if (Status status = CheckLog(capture, report.log, captureCrcs); !status.ok()) {
            return status;
        }
    }
    if (source == nullptr) {
        report.stream.whyNot = "no clip given (--source CLIP)";
    }
    if (files.input.empty()) {
        report.stream.whyNot = "no decoder-input dump of this channel";
        if (haveCapture) {
            report.reference.whyNot = report.stream.whyNot;
            report.hashes.whyNot = report.stream.whyNot;
        }
        Weigh(report);
        return Status::Ok();
    }

    Tools::StreamSummary summary;
    if (Status status = Tools::ScanAnnexBFile(files.input, summary, Tools::kCodecPrefixBytes,
                                              nullptr, Tools::FinalLink::kRefuse, true);
        !status.ok()) {
        return status;
    }
    Tools::StreamCodec codec = summary.codec;
    if (codec == Tools::StreamCodec::kUnknown && source != nullptr) {
        codec = source->codec;
    }
    report.stream.codec = codec;
    if (codec == Tools::StreamCodec::kUnknown) {
        report.stream.whyNot = "the input dump's codec is unknown (no parameter sets)";
        report.reference.whyNot = report.stream.whyNot;
        report.hashes.whyNot = report.stream.whyNot;
        if (logCheck.thread.joinable()) {
            logCheck.thread.join();
        }
        if (!logStatus.ok()) {
            return logStatus;
        }
        Weigh(report);
        return Status::Ok();
    }
    if (source != nullptr && source->codec != codec) {
        return Status::Failure(Tools::TerminalText(files.input) + " is " + Tools::CodecName(codec) +
                               ", the clip " + Tools::CodecName(source->codec));
    }

    // One pass over the input dump: its access units, its picture hashes and
    // the cut a decoder can start at, fed to the reference decoder.
    Tools::AccessUnitIndexer units(codec);
    Tools::StreamPictureHashes hashes;
    const bool h265 = codec == Tools::StreamCodec::kH265;
    ReferenceDecoder decoder;
    Status decodeStatus;
    const bool decode = haveCapture && media;
    if (!media && haveCapture) {
        report.reference.whyNot = mediaWhyNot;
    }
    Tools::StreamCutter cutter(codec, [&](const uint8_t* data, size_t length) {
        if (decodeStatus.ok()) {
            decodeStatus = decoder.Feed(data, length);
        }
    });
    if (source != nullptr) {
        for (const std::vector<uint8_t>& set : source->parameterSets) {
            cutter.Borrow(set.data(), set.size());
            if (h265) {
                hashes.Unit(set.data(), set.size());
            }
        }
    }
    // The hashes are read in the same pass, and the reference compared as it
    // decodes; the comparison needs the hashes' order, so with a capture and
    // an H.265 stream the stream is read for its hashes first.
    std::vector<Tools::StreamPicture> hashOrder;
    Tools::FileIdentity identity;
    if (h265) {
        Status read = Tools::ReadNalUnits(
            files.input, Tools::FinalLink::kRefuse, identity,
            [&](const uint8_t* nal, size_t length) { hashes.Unit(nal, length); });
        if (!read.ok()) {
            return read;
        }
        hashOrder = hashes.OutputOrder();
        report.hashes.hashed = hashes.HashedPictures();
        report.hashes.droppedUnshown = hashes.DroppedUnshown();
        report.hashes.firstAfterDrop = hashes.FirstAfterDrop();
        report.hashes.joined = hashes.Joined();
        report.hashes.firstAfterJoin = hashes.FirstAfterJoin();
        report.hashes.firstUncertain = hashes.FirstUncertain();
        report.hashes.ordered = hashOrder.size();
    }
    const bool hashesUsable = h265 && haveCapture && report.hashes.hashed != 0 &&
                              HashMismatchOfGeometry(hashes.Geometry(), captured).empty();
    if (haveCapture) {
        if (!h265) {
            report.hashes.whyNot = "an H.264 stream carries no decoded picture hashes";
        } else if (report.hashes.hashed == 0) {
            report.hashes.whyNot = "the stream carries no decoded picture hash SEI messages";
        } else if (!hashesUsable) {
            report.hashes.whyNot = HashMismatchOfGeometry(hashes.Geometry(), captured);
        }
    }
    ReferenceComparison comparison(compared, hashesUsable ? &hashOrder : nullptr, report.reference);
    std::unique_ptr<FramePipeline> pipeline;
    if (decode) {
        pipeline = std::make_unique<FramePipeline>(
            [&comparison](const DecodedFrame& frame) { return comparison.Frame(frame); });
        Status opened = decoder.Open(
            codec, [&pipeline](const DecodedFrame& frame) { return pipeline->Push(frame); });
        if (!opened.ok()) {
            report.reference.whyNot = opened.message();
        }
        decodeStatus = opened;
    }
    Status read = Tools::ReadNalUnitsAt(files.input, Tools::FinalLink::kRefuse, identity,
                                        [&](const uint8_t* nal, size_t length, uint64_t offset) {
                                            units.Unit(nal, length, offset);
                                            if (decode && decodeStatus.ok()) {
                                                cutter.Unit(nal, length);
                                            }
                                        });
    if (!read.ok()) {
        return read;
    }
    if (decode && decodeStatus.ok()) {
        cutter.Finish();
        if (decodeStatus.ok()) {
            decodeStatus = decoder.Finish();
        }
        if (decodeStatus.ok()) {
            decodeStatus = pipeline->Finish();
        }
        if (decodeStatus.ok()) {
            decodeStatus = comparison.Finish();
        }
        if (!decodeStatus.ok()) {
            return decodeStatus;
        }
        report.reference.decodeErrors = decoder.Errors();
        if (!cutter.Summary().started) {
            report.reference.whyNot =
                "the input dump has no key frame with its parameter sets" +
                std::string(source == nullptr ? " (--source CLIP lends them)" : "");
        } else if (report.reference.whyNot.empty()) {
            report.reference.made = report.reference.compared != 0;
            if (!report.reference.made) {
                report.reference.whyNot = "no reference picture is a picture of the capture";
            }
        }
    }
    if (logCheck.thread.joinable()) {
        logCheck.thread.join();
    }
    if (!logStatus.ok()) {
        return logStatus;
    }
    if (source != nullptr) {
        report.stream.match = MatchUnits(units.Units(), source->units);
        report.stream.checked = report.stream.match.placed;
        if (!report.stream.checked) {
            report.stream.whyNot = "no access unit of the input dump is the clip's: another clip?";
        }
    }
    if (hashesUsable) {
        report.hashes.checked = true;
        report.hashes.kind = hashOrder.empty() ? Tools::PictureHashKind::kMd5 : hashOrder[0].kind;
        for (const Tools::StreamPicture& picture : hashOrder) {
            if (picture.hashed) {
                report.hashes.kind = picture.kind;
                break;
            }
        }
        if (Status status = CheckHashes(capture, hashOrder, report.reference.made,
                                        report.reference.offset, report.hashes);
            !status.ok()) {
            return status;
        }
        report.hashes.lumaOnly = report.hashes.kind == Tools::PictureHashKind::kCrc &&
                                 report.hashes.tally.ChromaAlwaysOff();
    }
    Weigh(report);
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
