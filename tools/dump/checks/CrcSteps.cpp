#include "dump/checks/CrcSteps.h"

#include <algorithm>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// The frames around the matches: a captured frame whose pair is nowhere in
// the log is a mismatch where it stands, a log frame at the same distance
// from its matched neighbours, when there is one; log frames left over
// between placed frames are between.
class StepWriter {
public:
    StepWriter(const std::vector<FrameCrc>& capture, const CrcLogPlaces& places,
               std::vector<CheckStep>& steps)
        : capture_(capture), places_(places), steps_(steps) {}

    // A captured frame set against log frame `at` (a match or a mismatch).
    void Placed(CheckStep::Kind kind, uint64_t capture, uint64_t at) {
        if (!started_) {
            next_ = at;
            started_ = true;
        }
        for (; next_ < at; ++next_) {
            steps_.push_back({CheckStep::kBetween, 0, next_, CheckStep::kNoReason});
        }
        steps_.push_back({kind, capture, at, CheckStep::kNoReason});
        next_ = at + 1;
    }
    void NotInLog(uint64_t capture, CheckStep::Reason reason) {
        uint64_t at = 0;
        if (reason == CheckStep::kElsewhere) {
            at = places_.positions->at(CrcKey(capture_[capture])).front();
        }
        steps_.push_back({CheckStep::kNotInLog, capture, at, reason});
    }

private:
    const std::vector<FrameCrc>& capture_;
    const CrcLogPlaces& places_;
    std::vector<CheckStep>& steps_;
    bool started_ = false;
    uint64_t next_ = 0;  // the first log frame not yet written
};

}  // namespace

uint64_t CrcStride(const CrcMatches& matches) {
    std::vector<uint64_t> gaps;
    for (size_t k = 1; k < matches.size(); ++k) {
        if (matches[k].first == matches[k - 1].first + 1) {
            gaps.push_back(matches[k].second - matches[k - 1].second);
        }
    }
    if (gaps.empty()) {
        return 1;
    }
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return std::max<uint64_t>(gaps[gaps.size() / 2], 1);
}

void WriteSteps(const std::vector<FrameCrc>& capture, uint64_t logFrames,
                const CrcLogPlaces& places, const CrcMatches& matches,
                std::vector<CheckStep>& steps) {
    StepWriter out(capture, places, steps);
    const uint64_t stride = CrcStride(matches);
    const uint64_t n = capture.size();
    const uint64_t m = logFrames;
    // Before the first match and after the last, captured frames stand a
    // stride apart. In a log whose channels' records did not come in turn
    // (another channel not started yet, or stopped, leaves a channel's own
    // records closer), where that puts some of them outside the log, they
    // stand as far apart as puts them all in it.
    const auto [i0, j0] = matches.front();
    uint64_t before = stride;
    if (places.uneven && i0 > j0 / stride && j0 / i0 > 0) {
        before = j0 / i0;
    }
    const auto [in, jn] = matches.back();
    uint64_t lastChanged = in;  // the last changed picture after the last match
    for (uint64_t i = in + 1; i < n; ++i) {
        lastChanged = places.foreign[i] != 0 ? i : lastChanged;
    }
    const uint64_t beyond = lastChanged - in;
    uint64_t after = stride;
    if (places.uneven && beyond > 0 && jn + beyond * stride >= m && (m - 1 - jn) / beyond > 0) {
        after = (m - 1 - jn) / beyond;
    }
    // Before the first match: this run's frames, when the log holds enough
    // frames before it for all of them; else frames from before the log
    // began (an earlier run's: the log starts anew with each process).
    const bool thisRun = i0 <= j0 / before;
    for (uint64_t i = 0; i < i0; ++i) {
        if (!thisRun) {
            out.NotInLog(i, CheckStep::kBeforeLog);
        } else if (places.foreign[i] != 0) {
            out.Placed(CheckStep::kMismatch, i, j0 - (i0 - i) * before);
        } else {
            out.NotInLog(i, CheckStep::kElsewhere);
        }
    }
    for (size_t k = 0; k < matches.size(); ++k) {
        const auto [ia, ja] = matches[k];
        out.Placed(CheckStep::kMatch, ia, ja);
        const bool last = k + 1 == matches.size();
        const uint64_t ib = last ? n : matches[k + 1].first;
        const uint64_t jb = last ? m : matches[k + 1].second;
        uint64_t placed = ja;
        for (uint64_t i = ia + 1; i < ib; ++i) {
            if (places.foreign[i] == 0) {
                out.NotInLog(i, CheckStep::kElsewhere);
                continue;
            }
            // Between two matches, at the same share of the log's gap as of
            // the capture's; after the last, a stride on from it.
            const uint64_t d = i - ia;
            uint64_t at =
                last ? ja + d * after : ja + (2 * d * (jb - ja) + (ib - ia)) / (2 * (ib - ia));
            at = std::max(at, placed + 1);
            if (at < jb) {
                out.Placed(CheckStep::kMismatch, i, at);
                placed = at;
            } else {
                out.NotInLog(i, last ? CheckStep::kAfterLog : CheckStep::kNoRoom);
            }
        }
    }
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
