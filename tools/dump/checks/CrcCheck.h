// Places a capture's frames in the CRC log the decoder wrote. The log
// numbers frames from the process's first decoded picture and holds every
// channel of the process, interleaved (its lines carry no channel); the
// capture starts where the dump switch was flipped, holds one channel, and
// a whole-video dump keeps growing across runs while the log starts anew
// with each process. So the capture is set against the log as an ordered
// subsequence of it: each captured frame matched at its log frame, set
// against the log frame it stands for as a mismatch, or not in the log
// (with the reason); log frames in between are other channels' pictures
// or frames not dumped, counted apart.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_CRC_CHECK_H
#define KALVOR_TOOLS_DUMP_CHECKS_CRC_CHECK_H

#include <cstdint>
#include <vector>

#include "formats/CrcLog.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct CheckStep {
    enum Kind {
        kMatch,     // the captured frame is the log frame's picture
        kMismatch,  // it stands in the log frame's place, with other CRCs
        kBetween,   // a log frame between captured ones, not in the capture
        kNotInLog,  // a captured frame with no place in the log
    };
    // Why a captured frame has no place in the log.
    enum Reason {
        kNoReason,
        kBeforeLog,  // before the frames the log holds: an earlier run's, or the log began later
        kAfterLog,   // after the log's last frame: a log cut short, or of another run
        kNoRoom,     // between two matched frames that are neighbours in the log
        kElsewhere,  // its CRCs are another log frame's, out of order: another run's, or a repeat
    };
    Kind kind = kMatch;
    uint64_t capture = 0;  // capture frame; not for kBetween
    uint64_t log = 0;      // index into the log; for kElsewhere the log frame it equals
    Reason reason = kNoReason;
};

struct Alignment {
    bool found = false;  // false when no captured frame is in the log
    // Another placement leaves as few frames unexplained: the steps are the
    // latest of them; [otherFirst, otherLast] the log indexes of the first
    // and last match of the earliest.
    bool ambiguous = false;
    uint64_t firstMatch = 0;  // log indexes of the first and last match
    uint64_t lastMatch = 0;
    uint64_t otherFirst = 0;
    uint64_t otherLast = 0;
    // Of a per-image capture: images whose pair is at several log frames,
    // each placed at one of them.
    uint64_t ambiguousFrames = 0;
    std::vector<CheckStep> steps;  // in capture order, log frames between in log order
};

// Above this many cells of the alignment table (capture frames times log
// frames) the capture is first cut at pictures that appear once in both.
constexpr uint64_t kAlignCellBudget = uint64_t{1} << 25;

// `positions`, when given, is the log's index of its pairs (PositionsOf),
// kept by a command that sets several captures against one log.
Alignment AlignWithLog(const std::vector<FrameCrc>& capture, const std::vector<LogFrame>& log,
                       uint64_t cellBudget = kAlignCellBudget,
                       const CrcPositions* positions = nullptr);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_CRC_CHECK_H
