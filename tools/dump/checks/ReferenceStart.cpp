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

// The CRCs of a frame's planar samples, luma and chroma, as one key: the
// same for the same picture whatever layout holds it.
uint64_t PictureKey(const PlanarFrame& frame) {
    const uint64_t lumaBytes = frame.picture.lumaSamples() * (frame.bits > 8 ? 2 : 1);
    const uint32_t luma = Tools::PlaneCrc32(frame.samples.data(), lumaBytes);
    const uint32_t chroma =
        Tools::PlaneCrc32(frame.samples.data() + lumaBytes, frame.samples.size() - lumaBytes);
    return CrcKey(FrameCrc{luma, chroma});
}

Status KeyOf(CompareSource& source, uint64_t index, PlanarFrame& scratch, uint64_t& key) {
    if (Status status = source.Read(index, scratch); !status.ok()) {
        return status;
    }
    key = PictureKey(scratch);
    return Status::Ok();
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

// PSNR Y of capture frame 0 against reference frame `j`, luma alone: the
// first look of the best match, which then scores the likeliest starts in
// full.
Status LumaPsnr(CompareSource& capture, CompareSource& reference, uint64_t j, double& db) {
    const uint64_t samples = capture.Picture().lumaSamples();
    uint64_t sum = 0;
    for (uint64_t first = 0; first < samples; first += kPieceSamples) {
        const uint64_t count = std::min(kPieceSamples, samples - first);
        FramePlanes a;
        FramePlanes b;
        if (Status status = capture.ReadPart(0, false, first, count, a); !status.ok()) {
            return status;
        }
        if (Status status = reference.ReadPart(j, false, first, count, b); !status.ok()) {
            return status;
        }
        uint64_t sums[3] = {0, 0, 0};
        SquaredErrors(a, b, sums);
        sum += sums[0];
    }
    const uint64_t sums[3] = {sum, 0, 0};
    const uint64_t counts[3] = {samples, 1, 1};
    const PlanePsnr psnr = PsnrOf(sums, counts, std::max(capture.Bits(), reference.Bits()));
    db = psnr.identical[0] ? 100.0 : psnr.db[0];
    return Status::Ok();
}

// Whether the capture's first frames are the reference's first ones, and
// more than one picture among them: then frame 0 is the start, and the
// reference need not be read whole. First frames all alike (a black
// intro) fit many starts, and are left to the search.
Status SameFromTheStart(CompareSource& capture, CompareSource& reference, bool& same) {
    const uint64_t frames = std::min({kFirstLook, capture.Frames(), reference.AllFrames()});
    PlanarFrame scratch;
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
    PlanarFrame scratch;
    std::unordered_map<uint64_t, std::vector<uint64_t>> where;
    for (uint64_t j = 0; j < frames; ++j) {
        uint64_t key = 0;
        if (Status status = KeyOf(reference, j, scratch, key); !status.ok()) {
            return status;
        }
        where[key].push_back(j);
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
    // Capture frame 0's luma against every reference frame first, then the
    // likeliest starts scored over the first frames in full.
    std::vector<std::pair<double, uint64_t>> looks;
    for (uint64_t j = 0; j < frames; ++j) {
        double db = 0;
        if (Status status = LumaPsnr(capture, reference, j, db); !status.ok()) {
            return status;
        }
        looks.emplace_back(db, j);
    }
    std::stable_sort(looks.begin(), looks.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    looks.resize(std::min<size_t>(looks.size(), kBestMatchCandidates));
    double atZero = 0;
    if (Status status = Score(capture, reference, 0, atZero); !status.ok()) {
        return status;
    }
    double highest = atZero;
    uint64_t start = 0;
    for (const auto& [db, j] : looks) {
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
