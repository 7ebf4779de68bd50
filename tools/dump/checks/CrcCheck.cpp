#include "dump/checks/CrcCheck.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "dump/checks/CrcSteps.h"

// The placement is an alignment with costs, computed by dynamic programming
// over a table of capture frames by log frames. The most captured frames
// matched wins; among placements that match as many, the one that leaves
// the least unexplained, by the costs below. Repeated pictures (a black
// intro, a still) repeat their CRC pair, so a frame's pair alone does not
// tell its place: the table sees the whole capture, and the costs keep a
// run of repeated pictures next to the frames that do tell.
//
// Time and memory: a table of c x l cells costs O(c l) time and 4 bits a
// cell. Up to kAlignCellBudget cells (32 Mi: 16 MiB, about 0.7 s at -O2)
// the whole capture goes into one table. Above, the capture is first cut at
// pictures that appear exactly once in the capture and once in the log
// (found with hash tables in O(c + l), put in order by a longest increasing
// subsequence in O(u log u) for u such pictures); each piece between two
// such anchors is a table of its own, and a piece still above the budget is
// cut again the same way. A piece before the first anchor (or after the
// last) that still has none gets the log frames next to its anchor, as
// many as the budget allows; a piece with no picture of its own at all,
// both ends open, is placed by matching from its end (and said to be
// approximate). Measured: 5000 captured frames in a log of 50,000 take
// 50 ms, of one of four channels with a still intro 130 ms, and a capture
// broken all through but for one frame, two full tables, 1.4 s.
//
// A capture of interleaved channels whose changed picture the stride leaves
// without a log frame (the channels' records did not come in turn, or the
// log lacks the frame) is placed a second time, as a whole: twice the time,
// and one bit more for each cell of a changed picture's row. Every other
// capture costs what it did.

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// What a placement leaves unexplained, each matched frame outweighing all
// of these together; counted in halves, so that a changed picture in fewer
// frames than the stride can cost what lies between.
constexpr int64_t kMismatchCost = 2;  // a captured picture standing in a log frame's place
constexpr int64_t kBetweenCost = 2;   // a log frame passed over between captured frames
constexpr int64_t kBeforeCost = 6;    // a captured frame before the placement: an earlier run's
constexpr int64_t kNotInLogCost = 8;  // a captured frame with no place, inside or after it
// A changed picture that takes fewer log frames than the stride, where the
// channels' records did not come in turn (one decoder faster, a channel
// started late or stopped early): dearer than a mismatch over the stride,
// so that a placement keeping the stride wins where one fits nearly as
// well, and cheaper than calling the picture not in the log.
constexpr int64_t kShortSpanCost = kNotInLogCost + kBetweenCost - kMismatchCost - 1;
constexpr int64_t kInfinite = std::numeric_limits<int64_t>::max() / 4;

using Pairs = CrcMatches;

// The alignment's inputs and what it learns of them; the log's places
// (each pair's log indexes, which captured frames are foreign: a captured
// frame whose pair is nowhere in the log is a changed picture, a mismatch
// where it stands; one whose pair is in the log elsewhere is that log
// frame's picture out of order, another run's or a repeat, never a
// mismatch) are the step writer's too.
struct Problem : CrcLogPlaces {
    const std::vector<FrameCrc>& capture;
    const std::vector<LogFrame>& log;
    uint64_t budget;
    int64_t matchWeight = 0;
    // The log distance between captured neighbours: one for a capture of
    // the process's only channel, the number of channels for interleaved
    // ones. A mismatch stands for a stride of log frames, as a match does
    // with the frames between, so that a changed picture never draws its
    // neighbours closer than they were. Where the channels' records did not
    // come in turn, fewer frames may lie between its neighbours: it then
    // takes a single one (the frames before it passed over, as between
    // captured frames), at kShortSpanCost. That is a second try, made only
    // when the first, with the stride alone, leaves a changed picture
    // without a place: a log whose records came in turn keeps the first.
    uint64_t stride = 1;

    Problem(const std::vector<FrameCrc>& c, const std::vector<LogFrame>& l, uint64_t b)
        : capture(c), log(l), budget(b) {}

    int64_t PairCost(uint64_t i, uint64_t j, int64_t match) const {
        if (capture[i] == log[j].crc) {
            return -match;
        }
        return foreign[i] != 0 ? kMismatchCost + static_cast<int64_t>(stride - 1) * kBetweenCost
                               : kInfinite;
    }
    // A changed picture in a single log frame, when the stride is more.
    bool MayTakeOne(uint64_t i) const { return uneven && stride > 1 && foreign[i] != 0; }
    // The log frames a captured frame set against log frame j takes.
    uint64_t Span(uint64_t i, uint64_t j, bool one) const {
        return one || capture[i] == log[j].crc ? 1 : stride;
    }
};

// A piece of the placement: captured frames [c0, c1) in log frames [l0, l1).
// An open start has nothing placed before it: log frames before its first
// match are free, and its first captured frames may come before the log.
// An open end has nothing placed after it: log frames after are free.
struct Box {
    uint64_t c0, c1, l0, l1;
    bool openStart, openEnd;
};

struct Placement {
    Pairs early;  // the earliest of the best placements
    Pairs late;   // the latest
    bool approximate = false;
};

// The moves that reach a cell at its best score, 4 bits a cell.
enum Move : uint8_t {
    kDiag = 1,   // the captured frame set against the log frame, after earlier ones
    kStart = 2,  // the same, as the first: the captured frames before stay before
    kLeft = 4,   // the log frame passed over
    kUp = 8,     // the captured frame not in the log
};

class MoveTable {
public:
    MoveTable(uint64_t rows, uint64_t cols)
        : cols_(cols), cells_(static_cast<size_t>((rows * cols + 1) / 2), 0) {}
    void Set(uint64_t i, uint64_t j, uint8_t moves) {
        const uint64_t at = (i - 1) * cols_ + (j - 1);
        cells_[at / 2] |= static_cast<uint8_t>(moves << (at % 2 * 4));
    }
    uint8_t Get(uint64_t i, uint64_t j) const {
        const uint64_t at = (i - 1) * cols_ + (j - 1);
        return static_cast<uint8_t>((cells_[at / 2] >> (at % 2 * 4)) & 0xf);
    }

private:
    uint64_t cols_;
    std::vector<uint8_t> cells_;
};

// Which of a changed picture's diagonal moves took a single log frame
// rather than the stride: a bit a cell, for the rows of changed pictures
// alone, so that a capture with few of them costs the table nothing more.
class OneFrameMoves {
public:
    OneFrameMoves(const Problem& p, const Box& box) : cols_(box.l1 - box.l0) {
        if (!p.uneven) {
            return;  // the first try: every mismatch over the stride
        }
        row_.assign(static_cast<size_t>(box.c1 - box.c0), kNone);
        uint64_t rows = 0;
        for (uint64_t i = box.c0; i < box.c1; ++i) {
            if (p.MayTakeOne(i)) {
                row_[static_cast<size_t>(i - box.c0)] = rows++;
            }
        }
        bits_.assign(static_cast<size_t>((rows * cols_ + 63) / 64), 0);
    }
    void Set(uint64_t i, uint64_t j) {
        const uint64_t at = row_[static_cast<size_t>(i - 1)] * cols_ + (j - 1);
        bits_[static_cast<size_t>(at / 64)] |= uint64_t{1} << (at % 64);
    }
    bool Get(uint64_t i, uint64_t j) const {
        if (row_.empty()) {
            return false;
        }
        const uint64_t row = row_[static_cast<size_t>(i - 1)];
        if (row == kNone) {
            return false;
        }
        const uint64_t at = row * cols_ + (j - 1);
        return ((bits_[static_cast<size_t>(at / 64)] >> (at % 64)) & 1) != 0;
    }

private:
    static constexpr uint64_t kNone = UINT64_MAX;
    uint64_t cols_;
    std::vector<uint64_t> row_;  // each row's place among the changed pictures' rows
    std::vector<uint64_t> bits_;
};

// Back from (i, j) along the moves `order` prefers, collecting the matches.
void TraceBack(const Problem& p, const Box& box, const MoveTable& table,
               const OneFrameMoves& oneFrame, uint64_t i, uint64_t j, const Move (&order)[4],
               Pairs& out) {
    Pairs found;
    while (i > 0 || j > 0) {
        // A closed start reaches the table's edges by passing over log
        // frames (row 0) or leaving captured frames out (column 0).
        if (i == 0) {
            --j;
            continue;
        }
        if (j == 0) {
            --i;
            continue;
        }
        const uint8_t moves = table.Get(i, j);
        Move chosen = kUp;
        for (Move m : order) {
            if ((moves & m) != 0) {
                chosen = m;
                break;
            }
        }
        const uint64_t ci = box.c0 + i - 1;
        const uint64_t lj = box.l0 + j - 1;
        if ((chosen == kDiag || chosen == kStart) && p.capture[ci] == p.log[lj].crc) {
            found.emplace_back(ci, lj);
        }
        if (chosen == kStart) {
            break;
        }
        const uint64_t span = chosen == kDiag ? p.Span(ci, lj, oneFrame.Get(i, j)) : 1;
        i -= chosen == kLeft ? 0 : 1;
        j -= chosen == kUp ? 0 : span;
    }
    out.insert(out.end(), found.rbegin(), found.rend());
}

// A box's weights: of a match, and of a changed picture left without a
// place inside it. In the second try the latter outweighs the box's other
// costs together, so that every changed picture the log has room for is
// placed, however far that sets the placement's ends apart; a match still
// outweighs it. Where a box is so large that its scores would near the
// integers' range, the first try's weights stand.
struct Weights {
    int64_t match;
    int64_t lostChange;
};

Weights WeightsOf(const Problem& p, uint64_t rows, uint64_t cols) {
    const Weights first = {p.matchWeight, kNotInLogCost};
    if (!p.uneven) {
        return first;
    }
    const double rest = static_cast<double>(rows) * (kMismatchCost + kShortSpanCost) +
                        static_cast<double>(cols) * kBetweenCost + 1;
    const double most = static_cast<double>(rows + 1) * static_cast<double>(rows + 1) * rest;
    if (most > static_cast<double>(kInfinite) / 16) {
        return first;
    }
    const int64_t lost = static_cast<int64_t>(rest);
    return {static_cast<int64_t>(rows + 1) * lost + 1, lost};
}

void SolveBox(const Problem& p, const Box& box, Placement& placement) {
    const uint64_t rows = box.c1 - box.c0;
    const uint64_t cols = box.l1 - box.l0;
    const Weights weights = WeightsOf(p, rows, cols);
    MoveTable table(rows, cols);
    OneFrameMoves oneFrame(p, box);
    std::vector<int64_t> prev(static_cast<size_t>(cols + 1));
    std::vector<int64_t> cur(static_cast<size_t>(cols + 1));
    for (uint64_t j = 0; j <= cols; ++j) {
        prev[j] = box.openStart ? kInfinite : static_cast<int64_t>(j) * kBetweenCost;
    }
    for (uint64_t i = 1; i <= rows; ++i) {
        const uint64_t ci = box.c0 + i - 1;
        const int64_t before = static_cast<int64_t>(i - 1) * kBeforeCost;
        const int64_t notInLog = p.foreign[ci] != 0 ? weights.lostChange : kNotInLogCost;
        const bool mayTakeOne = p.MayTakeOne(ci);
        cur[0] = box.openStart ? kInfinite : prev[0] + notInLog;
        for (uint64_t j = 1; j <= cols; ++j) {
            int64_t best = kInfinite;
            uint8_t moves = 0;
            auto consider = [&](int64_t score, Move move) {
                if (score < best) {
                    best = score;
                    moves = move;
                } else if (score == best && score < kInfinite) {
                    moves |= move;
                }
            };
            const int64_t pair = p.PairCost(ci, box.l0 + j - 1, weights.match);
            if (pair != kInfinite) {
                const uint64_t span = p.Span(ci, box.l0 + j - 1, false);
                int64_t diag = j >= span ? prev[j - span] : kInfinite;
                diag = diag == kInfinite ? kInfinite : diag + pair;
                // A single frame only where it explains more than the stride
                // does: on a tie the stride keeps the neighbours apart.
                if (mayTakeOne && prev[j - 1] != kInfinite &&
                    prev[j - 1] + kMismatchCost + kShortSpanCost < diag) {
                    diag = prev[j - 1] + kMismatchCost + kShortSpanCost;
                    oneFrame.Set(i, j);
                }
                if (diag != kInfinite) {
                    consider(diag, kDiag);
                }
                if (box.openStart) {
                    consider(before + pair, kStart);
                }
            }
            if (cur[j - 1] != kInfinite) {
                consider(cur[j - 1] + kBetweenCost, kLeft);
            }
            if (prev[j] != kInfinite) {
                consider(prev[j] + notInLog, kUp);
            }
            cur[j] = best;
            table.Set(i, j, moves);
        }
        std::swap(prev, cur);
    }
    // Where the placement may end: the last cell of a closed end (the next
    // anchor follows), any cell of the last row for an open one; with an
    // open start, also nowhere (every captured frame before the log).
    const int64_t allBefore = box.openStart ? static_cast<int64_t>(rows) * kBeforeCost : kInfinite;
    int64_t best = allBefore;
    const uint64_t firstEnd = box.openEnd ? 0 : cols;
    for (uint64_t j = firstEnd; j <= cols; ++j) {
        best = std::min(best, prev[j]);
    }
    if (best == kInfinite || best == allBefore) {
        return;  // no captured frame placed
    }
    static const Move kEarly[4] = {kLeft, kUp, kDiag, kStart};
    static const Move kLate[4] = {kDiag, kStart, kUp, kLeft};
    uint64_t early = firstEnd;
    while (prev[early] != best) {
        ++early;
    }
    TraceBack(p, box, table, oneFrame, rows, early, kEarly, placement.early);
    uint64_t late = cols;
    while (prev[late] != best) {
        --late;
    }
    TraceBack(p, box, table, oneFrame, rows, late, kLate, placement.late);
}

// Pictures that appear once in the box's captured frames and once in its
// log frames, in an order both agree on: the longest increasing run of
// their log indexes.
Pairs Anchors(const Problem& p, const Box& box) {
    // A pair once in the box's log frames, found from the log's index: the
    // cost follows the captured frames, not the log's length.
    auto onceInLog = [&](uint64_t key, uint64_t& at) {
        auto found = p.positions->find(key);
        if (found == p.positions->end()) {
            return false;
        }
        const std::vector<uint64_t>& list = found->second;
        auto first = std::lower_bound(list.begin(), list.end(), box.l0);
        auto end = std::lower_bound(first, list.end(), box.l1);
        if (end - first != 1) {
            return false;
        }
        at = *first;
        return true;
    };
    std::unordered_map<uint64_t, int64_t> inCapture;
    for (uint64_t i = box.c0; i < box.c1; ++i) {
        auto [at, added] = inCapture.emplace(CrcKey(p.capture[i]), static_cast<int64_t>(i));
        if (!added) {
            at->second = -1;
        }
    }
    Pairs candidates;
    for (uint64_t i = box.c0; i < box.c1; ++i) {
        const uint64_t key = CrcKey(p.capture[i]);
        uint64_t at = 0;
        if (inCapture[key] == static_cast<int64_t>(i) && onceInLog(key, at)) {
            candidates.emplace_back(i, at);
        }
    }
    std::vector<size_t> tails;  // tails[k]: the candidate ending the best run of k + 1
    std::vector<size_t> before(candidates.size());
    for (size_t c = 0; c < candidates.size(); ++c) {
        auto at = std::lower_bound(
            tails.begin(), tails.end(), candidates[c].second,
            [&](size_t t, uint64_t value) { return candidates[t].second < value; });
        before[c] = at == tails.begin() ? SIZE_MAX : *(at - 1);
        if (at == tails.end()) {
            tails.push_back(c);
        } else {
            *at = c;
        }
    }
    Pairs chain;
    for (size_t c = tails.empty() ? SIZE_MAX : tails.back(); c != SIZE_MAX; c = before[c]) {
        chain.push_back(candidates[c]);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Matching outward from the box's fixed end (from its end when neither is
// fixed): each captured frame at the next log frame when that one has its
// pair, else at the nearest log frame further on with its pair. Only for
// a box of repeated pictures too large for a table. A changed picture (its
// pair nowhere in the log) keeps its place, a stride on, but only as long
// as that place is not wanted: a frame whose pair is in the log and not
// found past the changed pictures' places is looked for a log frame on
// from the last match for each changed picture since (the channels'
// records need not come in turn), then from the last match, so a broken
// run longer than the log never uses up the log before the pictures that
// are in it.
void PlaceGreedily(const Problem& p, const Box& box, Placement& placement) {
    const bool fromEnd = box.openStart || !box.openEnd;
    Pairs found;
    uint64_t free = fromEnd ? box.l1 : box.l0;  // the next log frame on the way
    uint64_t matched = free;                    // the one after the last match
    uint64_t changed = 0;                       // changed pictures since it
    // The nearest log frame of `list` on the way from `from`, or false.
    auto nearest = [&](const std::vector<uint64_t>& list, uint64_t from, uint64_t& at) {
        auto bound = std::lower_bound(list.begin(), list.end(), from);
        if (fromEnd) {
            if (bound == list.begin() || *(bound - 1) < box.l0) {
                return false;
            }
            at = *(bound - 1);
        } else {
            if (bound == list.end() || *bound >= box.l1) {
                return false;
            }
            at = *bound;
        }
        return true;
    };
    for (uint64_t k = 0; k < box.c1 - box.c0; ++k) {
        const uint64_t i = fromEnd ? box.c1 - 1 - k : box.c0 + k;
        auto at = p.positions->find(CrcKey(p.capture[i]));
        if (at == p.positions->end()) {
            // A changed picture: it stands a stride on.
            free = fromEnd ? free - std::min(free - box.l0, p.stride)
                           : free + std::min(box.l1 - free, p.stride);
            ++changed;
            continue;
        }
        const uint64_t roomy = fromEnd ? matched - std::min(matched - box.l0, changed)
                                       : matched + std::min(box.l1 - matched, changed);
        uint64_t place = 0;
        if (nearest(at->second, free, place) || (p.uneven && nearest(at->second, roomy, place)) ||
            nearest(at->second, matched, place)) {
            found.emplace_back(i, place);
            free = matched = fromEnd ? place : place + 1;
            changed = 0;
        }
    }
    if (fromEnd) {
        std::reverse(found.begin(), found.end());
    }
    placement.early.insert(placement.early.end(), found.begin(), found.end());
    placement.late.insert(placement.late.end(), found.begin(), found.end());
    // With an end fixed, a run of repeated pictures lies next to it; with
    // neither, the place is a guess.
    placement.approximate = placement.approximate || (box.openStart && box.openEnd);
}

void Solve(const Problem& p, Box box, Placement& placement) {
    const uint64_t rows = box.c1 - box.c0;
    const uint64_t cols = box.l1 - box.l0;
    if (rows == 0 || cols == 0 || rows <= p.budget / cols) {
        SolveBox(p, box, placement);
        return;
    }
    const Pairs chain = Anchors(p, box);
    if (!chain.empty()) {
        Box piece = box;
        piece.openEnd = false;
        for (const auto& anchor : chain) {
            piece.c1 = anchor.first;
            piece.l1 = anchor.second;
            Solve(p, piece, placement);
            placement.early.push_back(anchor);
            placement.late.push_back(anchor);
            piece = {anchor.first + 1, 0, anchor.second + 1, 0, false, false};
        }
        piece.c1 = box.c1;
        piece.l1 = box.l1;
        piece.openEnd = box.openEnd;
        Solve(p, piece, placement);
        return;
    }
    // Repeated pictures throughout: the log frames next to the one end
    // that is fixed, as many as a table may hold when that is room enough
    // for the captured frames twice over; else matched outward from it.
    const uint64_t window = p.budget / rows;
    const bool roomy = window / 2 / p.stride >= rows;
    if (box.openStart && !box.openEnd && roomy && window < cols) {
        box.l0 = box.l1 - window;
        SolveBox(p, box, placement);
    } else if (!box.openStart && box.openEnd && roomy && window < cols) {
        box.l1 = box.l0 + window;
        SolveBox(p, box, placement);
    } else {
        PlaceGreedily(p, box, placement);
    }
}

// The placement the table (or the cut at anchors) finds, as steps.
Alignment Place(const Problem& p, const Box& whole) {
    Alignment result;
    Placement placement;
    Solve(p, whole, placement);
    if (placement.late.empty()) {
        return result;
    }
    // Of placements that fit as well, the latest: a whole-video dump grows
    // at its end, so the latest frames are the ones this log saw.
    result.found = true;
    result.ambiguous = placement.approximate || placement.early != placement.late;
    result.firstMatch = placement.late.front().second;
    result.lastMatch = placement.late.back().second;
    if (!placement.early.empty()) {
        result.otherFirst = placement.early.front().second;
        result.otherLast = placement.early.back().second;
    }
    WriteSteps(p.capture, p.log.size(), p, placement.late, result.steps);
    return result;
}

// Changed pictures (pairs nowhere in the log) the steps leave without a
// log frame.
uint64_t UnplacedChanges(const Problem& p, const Alignment& alignment) {
    uint64_t count = 0;
    for (const CheckStep& step : alignment.steps) {
        count += step.kind == CheckStep::kNotInLog && p.foreign[step.capture] != 0 ? 1 : 0;
    }
    return count;
}

}  // namespace

Alignment AlignWithLog(const std::vector<FrameCrc>& capture, const std::vector<LogFrame>& log,
                       uint64_t cellBudget, const CrcPositions* positions) {
    Alignment result;
    Problem p(capture, log, std::max<uint64_t>(cellBudget, 1));
    if (positions == nullptr) {
        p.ownPositions = PositionsOf(log);
        positions = &p.ownPositions;
    }
    p.positions = positions;
    bool anyInLog = false;
    p.foreign.resize(capture.size());
    for (uint64_t i = 0; i < capture.size(); ++i) {
        p.foreign[i] = p.positions->count(CrcKey(capture[i])) == 0 ? 1 : 0;
        anyInLog = anyInLog || p.foreign[i] == 0;
    }
    if (!anyInLog) {
        return result;
    }
    p.matchWeight = static_cast<int64_t>(capture.size()) *
                        std::max(kNotInLogCost, kMismatchCost + kShortSpanCost) +
                    static_cast<int64_t>(log.size()) * kBetweenCost + 1;
    const Box whole = {0, capture.size(), 0, log.size(), true, true};
    p.stride = CrcStride(Anchors(p, whole));
    result = Place(p, whole);
    const uint64_t unplaced = UnplacedChanges(p, result);
    if (unplaced > 0 && p.stride > 1) {
        p.uneven = true;
        Alignment uneven = Place(p, whole);
        if (UnplacedChanges(p, uneven) < unplaced) {
            result = std::move(uneven);
        }
    }
    return result;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
