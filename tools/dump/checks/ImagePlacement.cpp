#include "dump/checks/ImagePlacement.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

constexpr uint64_t kNone = UINT64_MAX;

uint64_t Key(const FrameCrc& crc) {
    return (uint64_t{crc.luma} << 32) | crc.chroma;
}

}  // namespace

Alignment PlaceImages(const std::vector<FrameCrc>& capture, const std::vector<LogFrame>& log) {
    Alignment result;
    std::unordered_map<uint64_t, std::vector<uint64_t>> positions;  // log indexes of each pair
    for (uint64_t j = 0; j < log.size(); ++j) {
        positions[Key(log[j].crc)].push_back(j);
    }
    const uint64_t n = capture.size();
    std::vector<uint64_t> at(n, kNone);  // the log frame each image stands at
    std::vector<CheckStep::Kind> kind(n, CheckStep::kNotInLog);
    std::vector<CheckStep::Reason> reason(n, CheckStep::kNoReason);
    std::vector<uint8_t> taken(log.size(), 0);
    // Pairs at one log frame first, so that an image with a choice never
    // takes the one frame another image can stand at.
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t previous = kNone;
        for (uint64_t i = 0; i < n; ++i) {
            auto found = positions.find(Key(capture[i]));
            if (found == positions.end()) {
                continue;
            }
            const std::vector<uint64_t>& list = found->second;
            if ((list.size() == 1) != (pass == 0)) {
                if (at[i] != kNone) {
                    previous = at[i];
                }
                continue;
            }
            uint64_t chosen = kNone;
            for (uint64_t j : list) {
                if (taken[j] == 0 &&
                    (chosen == kNone || (previous != kNone && chosen < previous && j > previous))) {
                    chosen = j;
                }
            }
            if (chosen == kNone) {
                // Every log frame of its pair is another image's: a repeat.
                reason[i] = CheckStep::kElsewhere;
                at[i] = list.front();
                continue;
            }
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
    // may lie on either side.
    for (uint64_t i = 0; i < n; ++i) {
        if (kind[i] == CheckStep::kMatch || reason[i] == CheckStep::kElsewhere) {
            continue;
        }
        uint64_t before = kNone;
        uint64_t after = kNone;
        for (uint64_t k = i; k-- > 0;) {
            if (kind[k] != CheckStep::kNotInLog) {
                before = at[k];
                break;
            }
        }
        for (uint64_t k = i + 1; k < n; ++k) {
            if (kind[k] == CheckStep::kMatch) {
                after = at[k];
                break;
            }
        }
        const uint64_t near = before != kNone ? before : after;
        uint64_t chosen = kNone;
        for (uint64_t d = 1; chosen == kNone && (d <= near || near + d < log.size()); ++d) {
            if (near + d < log.size() && taken[near + d] == 0) {
                chosen = near + d;
            } else if (d <= near && taken[near - d] == 0) {
                chosen = near - d;
            }
        }
        if (chosen == kNone) {
            reason[i] = before == kNone  ? CheckStep::kBeforeLog
                        : after == kNone ? CheckStep::kAfterLog
                                         : CheckStep::kNoRoom;
            continue;
        }
        taken[chosen] = 1;
        at[i] = chosen;
        kind[i] = CheckStep::kMismatch;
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
