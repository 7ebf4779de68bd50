#include "dump/checks/ImagePlacement.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

constexpr uint64_t kNone = UINT64_MAX;

// The first free place at or after a place, among `size` places that are
// only ever taken: each taken place points past itself, and a look halves
// the paths it walks, so a placement of n images costs about n steps
// whatever the pairs repeat (a black intro: thousands of images, each with
// a choice of a million log frames).
class NextFree {
public:
    explicit NextFree(uint64_t size) : next_(size + 1) {
        for (uint64_t k = 0; k <= size; ++k) {
            next_[k] = k;
        }
    }
    // The first free place at or after `k`, or size() when none is.
    uint64_t Find(uint64_t k) {
        while (next_[k] != k) {
            next_[k] = next_[next_[k]];
            k = next_[k];
        }
        return k;
    }
    void Take(uint64_t k) { next_[k] = k + 1; }
    uint64_t size() const { return next_.size() - 1; }

private:
    std::vector<uint64_t> next_;
};

// The log frames of one pair, in log order, and which of them are free.
struct PairFrames {
    std::vector<uint64_t> frames;
    NextFree free{0};
};

}  // namespace

Alignment PlaceImages(const std::vector<FrameCrc>& capture, const std::vector<LogFrame>& log) {
    Alignment result;
    std::unordered_map<uint64_t, size_t> pairOf;  // a pair's entry in `pairs`
    std::vector<PairFrames> pairs;
    for (uint64_t j = 0; j < log.size(); ++j) {
        const auto added = pairOf.emplace(CrcKey(log[j].crc), pairs.size());
        if (added.second) {
            pairs.emplace_back();
        }
        pairs[added.first->second].frames.push_back(j);
    }
    for (PairFrames& pair : pairs) {
        pair.free = NextFree(pair.frames.size());
    }
    const uint64_t n = capture.size();
    std::vector<uint64_t> at(n, kNone);  // the log frame each image stands at
    std::vector<CheckStep::Kind> kind(n, CheckStep::kNotInLog);
    std::vector<CheckStep::Reason> reason(n, CheckStep::kNoReason);
    std::vector<uint8_t> taken(log.size(), 0);
    // Pairs at one log frame first, so that an image with a choice never
    // takes the one frame another image can stand at. An image with a
    // choice takes the first free frame of its pair after its
    // predecessor's, else the first free one.
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t previous = kNone;
        for (uint64_t i = 0; i < n; ++i) {
            auto found = pairOf.find(CrcKey(capture[i]));
            if (found == pairOf.end()) {
                continue;
            }
            PairFrames& pair = pairs[found->second];
            const std::vector<uint64_t>& list = pair.frames;
            if ((list.size() == 1) != (pass == 0)) {
                if (at[i] != kNone) {
                    previous = at[i];
                }
                continue;
            }
            const uint64_t after =
                previous == kNone
                    ? 0
                    : static_cast<uint64_t>(std::upper_bound(list.begin(), list.end(), previous) -
                                            list.begin());
            uint64_t k = pair.free.Find(after);
            if (k == list.size() && after != 0) {
                k = pair.free.Find(0);
            }
            if (k == list.size()) {
                // Every log frame of its pair is another image's: a repeat.
                reason[i] = CheckStep::kElsewhere;
                at[i] = list.front();
                continue;
            }
            pair.free.Take(k);
            const uint64_t chosen = list[k];
            taken[chosen] = 1;
            at[i] = chosen;
            kind[i] = CheckStep::kMatch;
            previous = chosen;
            if (list.size() > 1) {
                ++result.ambiguousFrames;
            }
        }
    }
    uint64_t first = kNone;
    uint64_t last = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (kind[i] == CheckStep::kMatch) {
            first = std::min(first, at[i]);
            last = std::max(last, at[i]);
        }
    }
    if (first == kNone) {
        return result;  // no image is in the log
    }
    // A changed picture stands at the log frame no image took nearest to its
    // neighbour's in the capture (the one before it, else the one after):
    // the images of several channels interleave, so the frame it stood for
    // may lie on either side. The nearest free frames to the right and to
    // the left (counted from the end) are found as the pairs' are.
    std::vector<uint64_t> nextMatch(n + 1, kNone);  // the log frame of the next match after i
    for (uint64_t i = n; i-- > 0;) {
        nextMatch[i] = kind[i] == CheckStep::kMatch ? at[i] : nextMatch[i + 1];
    }
    const uint64_t size = log.size();
    NextFree right(size);
    NextFree left(size);  // place k is log frame size - 1 - k
    for (uint64_t j = 0; j < size; ++j) {
        if (taken[j] != 0) {
            right.Take(j);
            left.Take(size - 1 - j);
        }
    }
    uint64_t before = kNone;  // the log frame of the last image placed
    for (uint64_t i = 0; i < n; ++i) {
        if (kind[i] == CheckStep::kNotInLog && reason[i] != CheckStep::kElsewhere) {
            const uint64_t after = nextMatch[i + 1];
            const uint64_t near = before != kNone ? before : after;
            const uint64_t r = near + 1 < size ? right.Find(near + 1) : size;
            const uint64_t l = near > 0 ? left.Find(size - near) : size;  // log frame size - 1 - l
            uint64_t chosen = kNone;
            if (r < size && (l == size || r - near <= near - (size - 1 - l))) {
                chosen = r;
            } else if (l < size) {
                chosen = size - 1 - l;
            }
            if (chosen == kNone) {
                reason[i] = before == kNone  ? CheckStep::kBeforeLog
                            : after == kNone ? CheckStep::kAfterLog
                                             : CheckStep::kNoRoom;
            } else {
                taken[chosen] = 1;
                right.Take(chosen);
                left.Take(size - 1 - chosen);
                at[i] = chosen;
                kind[i] = CheckStep::kMismatch;
            }
        }
        if (kind[i] != CheckStep::kNotInLog) {
            before = at[i];
        }
    }
    result.found = true;
    result.firstMatch = first;
    result.lastMatch = last;
    result.otherFirst = first;
    result.otherLast = last;
    result.ambiguous = result.ambiguousFrames != 0;
    for (uint64_t i = 0; i < n; ++i) {
        result.steps.push_back(
            {kind[i], i, at[i] == kNone ? 0 : at[i],
             kind[i] == CheckStep::kNotInLog ? reason[i] : CheckStep::kNoReason});
    }
    for (uint64_t j = first; j <= last; ++j) {
        if (taken[j] == 0) {
            result.steps.push_back({CheckStep::kBetween, 0, j, CheckStep::kNoReason});
        }
    }
    return result;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
