#include "dump/checks/ReferenceStart.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "formats/CrcLog.h"
#include "formats/PlaneCrc.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Status;

// Capture frames looked at first; doubled while several starts agree as well.
constexpr uint64_t kFirstLook = 16;
// Capture frames whose PSNR makes the best match's score.
constexpr uint64_t kBestMatchFrames = 3;
// How much better than frame 0 a best match must be to be taken.
constexpr double kBestMatchMargin = 1.0;
constexpr size_t kAlikeKept = 4;
// Starts scored in full after the first look at capture frame 0's luma.
constexpr size_t kBestMatchCandidates = 4;

// A frame's luma a piece at a time, each piece as the samples' values (16
// bits little-endian above 8 bits, P010's ten bits shifted down), so that a
// dump and a .y4m of one picture give the same bytes. `piece` gets each as
// it lies where it needs no change, else from `values`.
template <typename F>
Status EachLumaPiece(CompareSource& source, uint64_t index, std::vector<uint8_t>& values, F piece) {
    const uint64_t samples = source.Picture().lumaSamples();
    for (uint64_t first = 0; first < samples; first += kPieceSamples) {
        const uint64_t count = std::min(kPieceSamples, samples - first);
        FramePlanes part;
        if (Status status = source.ReadPart(index, false, first, count, part); !status.ok()) {
            return status;
        }
        if (part.bytes == 1 || part.shift == 0) {
            piece(part.y, static_cast<size_t>(count * part.bytes));
            continue;
        }
        values.resize(static_cast<size_t>(2 * count));
        for (uint64_t k = 0; k < count; ++k) {
            const uint32_t word =
                (part.y[2 * k] | (uint32_t{part.y[2 * k + 1]} << 8)) >> part.shift;
            values[2 * k] = static_cast<uint8_t>(word & 0xff);
            values[2 * k + 1] = static_cast<uint8_t>(word >> 8);
        }
        piece(values.data(), values.size());
    }
    return Status::Ok();
}

// The CRC of a frame's luma values: the same for the same picture whatever
// layout holds it. Luma alone sets the start; a change in chroma is
// compare's to show.
Status KeyOf(CompareSource& source, uint64_t index, std::vector<uint8_t>& values, uint64_t& key) {
    uint32_t crc = 0;
    Status status = EachLumaPiece(source, index, values, [&](const uint8_t* v, size_t bytes) {
        crc = Tools::PlaneCrc32Continue(crc, v, bytes);
    });
    key = crc;
    return status;
}

// The sum of squared differences of two pieces of luma values, through
// compare's own sums.
uint64_t SquaredDifference(const std::vector<uint8_t>& a, const uint8_t* b, size_t bytes,
                           bool wide) {
    FramePlanes x;
    x.bytes = wide ? 2 : 1;
    x.bits = wide ? 10 : 8;
    x.lumaSamples = bytes / x.bytes;
    x.chromaSamples = 0;
    FramePlanes y = x;
    x.y = a.data();
    y.y = b;
    uint64_t sums[3] = {0, 0, 0};
    SquaredErrors(x, y, sums);
    return sums[0];
}

// The start most of the capture's first `looked` frames agree with, and
// the others that agree as often.
void Vote(const std::vector<uint64_t>& captureKeys, uint64_t looked,
          const std::unordered_map<uint64_t, std::vector<uint64_t>>& where,
          std::vector<uint64_t>& best, uint64_t& votes) {
    std::map<uint64_t, uint64_t> count;
    for (uint64_t i = 0; i < looked; ++i) {
        auto found = where.find(captureKeys[i]);
        if (found == where.end()) {
            continue;
        }
        for (uint64_t j : found->second) {
            if (j >= i) {
                ++count[j - i];
            }
        }
    }
    best.clear();
    votes = 0;
    for (const auto& [start, n] : count) {
        if (n > votes) {
            best.assign(1, start);
            votes = n;
        } else if (n == votes) {
            best.push_back(start);
        }
    }
}

// Mean PSNR Y of the capture's first frames against the reference's from
// `start`; identical planes count as 100 dB, as compare counts them.
Status Score(CompareSource& capture, CompareSource& reference, uint64_t start, double& score) {
    const uint64_t frames =
        std::min({kBestMatchFrames, capture.Frames(), reference.AllFrames() - start});
    double sum = 0;
    for (uint64_t i = 0; i < frames; ++i) {
        PlanePsnr psnr;
        if (Status status = CompareFrames(capture, i, reference, start + i, psnr); !status.ok()) {
            return status;
        }
        sum += psnr.identical[0] ? 100.0 : psnr.db[0];
    }
    score = frames == 0 ? 0 : sum / static_cast<double>(frames);
    return Status::Ok();
}

// Whether the capture's first frames are the reference's first ones, and
// more than one picture among them: then frame 0 is the start, and the
// reference need not be read whole. First frames all alike (a black
// intro) fit many starts, and are left to the search.
Status SameFromTheStart(CompareSource& capture, CompareSource& reference, bool& same) {
    const uint64_t frames = std::min({kFirstLook, capture.Frames(), reference.AllFrames()});
    std::vector<uint8_t> scratch;
    same = frames != 0;
    bool alike = true;
    uint64_t first = 0;
    for (uint64_t i = 0; i < frames && same; ++i) {
        uint64_t a = 0;
        uint64_t b = 0;
        if (Status status = KeyOf(capture, i, scratch, a); !status.ok()) {
            return status;
        }
        if (Status status = KeyOf(reference, i, scratch, b); !status.ok()) {
            return status;
        }
        first = i == 0 ? a : first;
        alike = alike && a == first;
        same = a == b;
    }
    same = same && (!alike || frames == capture.Frames());
    return Status::Ok();
}

}  // namespace

Status FindReferenceStart(CompareSource& capture, CompareSource& reference, ReferenceStart& out) {
    out = ReferenceStart();
    const uint64_t frames = reference.AllFrames();
    if (frames == 0 || capture.Frames() == 0) {
        return Status::Ok();
    }
    bool same = false;
    if (Status status = SameFromTheStart(capture, reference, same); !status.ok() || same) {
        return status;
    }
    // One pass over the reference: each frame's luma key, and how far its
    // luma is from the capture's first frame's, for the best match.
    std::vector<uint8_t> scratch;
    std::vector<std::vector<uint8_t>> first;  // capture frame 0's luma pieces
    if (Status status = EachLumaPiece(
            capture, 0, scratch,
            [&](const uint8_t* v, size_t bytes) { first.emplace_back(v, v + bytes); });
        !status.ok()) {
        return status;
    }
    const bool wide = std::max(capture.Bits(), reference.Bits()) > 8;
    std::unordered_map<uint64_t, std::vector<uint64_t>> where;
    std::vector<std::pair<uint64_t, uint64_t>> distances;  // sum of squares, frame
    for (uint64_t j = 0; j < frames; ++j) {
        uint32_t crc = 0;
        uint64_t squares = 0;
        size_t piece = 0;
        Status status = EachLumaPiece(reference, j, scratch, [&](const uint8_t* v, size_t bytes) {
            crc = Tools::PlaneCrc32Continue(crc, v, bytes);
            if (piece < first.size() && first[piece].size() == bytes) {
                squares += SquaredDifference(first[piece], v, bytes, wide);
            }
            ++piece;
        });
        if (!status.ok()) {
            return status;
        }
        where[crc].push_back(j);
        distances.emplace_back(squares, j);
    }
    std::vector<uint64_t> captureKeys;
    std::vector<uint64_t> best;
    uint64_t votes = 0;
    for (uint64_t looked = std::min(kFirstLook, capture.Frames());;
         looked = std::min(2 * looked, capture.Frames())) {
        while (captureKeys.size() < looked) {
            uint64_t key = 0;
            if (Status status = KeyOf(capture, captureKeys.size(), scratch, key); !status.ok()) {
                return status;
            }
            captureKeys.push_back(key);
        }
        Vote(captureKeys, looked, where, best, votes);
        out.looked = looked;
        if (best.size() <= 1 || looked == capture.Frames()) {
            break;
        }
    }
    if (votes != 0) {
        out.how = ReferenceStart::How::kSamePictures;
        out.frame = best.front();
        out.matched = votes;
        out.alike.assign(best.begin() + 1, best.begin() + std::min(best.size(), kAlikeKept + 1));
        return Status::Ok();
    }
    // No picture is the reference's anywhere: the best match, if clearly.
    // The starts whose first frame's luma is closest are scored over the
    // first frames in full.
    std::stable_sort(distances.begin(), distances.end());
    distances.resize(std::min<size_t>(distances.size(), kBestMatchCandidates));
    double atZero = 0;
    if (Status status = Score(capture, reference, 0, atZero); !status.ok()) {
        return status;
    }
    double highest = atZero;
    uint64_t start = 0;
    for (const auto& [squares, j] : distances) {
        double score = 0;
        if (Status status = Score(capture, reference, j, score); !status.ok()) {
            return status;
        }
        if (score > highest) {
            highest = score;
            start = j;
        }
    }
    out.looked = std::min(kBestMatchFrames, capture.Frames());
    if (start != 0 && highest >= atZero + kBestMatchMargin) {
        out.how = ReferenceStart::How::kBestMatch;
        out.frame = start;
        out.psnrY = highest;
    }
    return Status::Ok();
}

std::string ReferenceStartText(const ReferenceStart& start) {
    std::string text = "capture frame 0 is reference frame " + std::to_string(start.frame) + " (";
    if (start.how == ReferenceStart::How::kSamePictures) {
        text += "the same pictures: " + std::to_string(start.matched) + " of the " +
                std::to_string(start.looked) + " frames looked at";
        if (!start.alike.empty()) {
            text += "; frames";
            for (uint64_t other : start.alike) {
                text += " " + std::to_string(other);
            }
            text += " fit as well";
        }
    } else if (start.how == ReferenceStart::How::kBestMatch) {
        char psnr[32];
        std::snprintf(psnr, sizeof(psnr), "%.2f", start.psnrY);
        text += "the best match, mean PSNR Y " + std::string(psnr) + " dB over " +
                std::to_string(start.looked) + " frames; no picture is the same";
    } else {
        text += "assumed";
    }
    return text + "); --ref-start N pins it";
}

Status StartReference(CompareSource& capture, CompareSource& reference, const uint64_t* pinned,
                      std::vector<std::string>& said) {
    said.clear();
    if (pinned != nullptr) {
        if (*pinned >= reference.AllFrames()) {
            return Status::Usage("--ref-start " + std::to_string(*pinned) + ": the reference has " +
                                 std::to_string(reference.AllFrames()) +
                                 (reference.AllFrames() == 1 ? " frame" : " frames"));
        }
        reference.StartAt(*pinned);
    } else {
        ReferenceStart start;
        if (Status status = FindReferenceStart(capture, reference, start); !status.ok()) {
            return status;
        }
        if (start.frame != 0) {
            said.push_back(ReferenceStartText(start));
        }
        reference.StartAt(start.frame);
    }
    const uint64_t from = reference.FirstFrame();
    const std::string fromText = from == 0 ? "" : " from its frame " + std::to_string(from);
    if (capture.Frames() != reference.Frames()) {
        const uint64_t compared = std::min(capture.Frames(), reference.Frames());
        said.push_back("the capture has " + std::to_string(capture.Frames()) +
                       " frames, the reference " + std::to_string(reference.Frames()) + fromText +
                       ": the first " + std::to_string(compared) + " of each are compared");
    }
    if (!capture.Rate().empty() && !reference.Rate().empty() &&
        capture.Rate() != reference.Rate()) {
        said.push_back("the two have other frame rates (" + capture.Rate() + " and " +
                       reference.Rate() + " frames a second): they are set frame by frame");
    }
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
