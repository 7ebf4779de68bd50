// The steps of a placement found by the alignment: each captured frame as
// a match, a mismatch where it stands, or not in the log with the reason,
// and the log frames between them, in order.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_CRC_STEPS_H
#define KALVOR_TOOLS_DUMP_CHECKS_CRC_STEPS_H

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dump/checks/CrcCheck.h"
#include "formats/CrcLog.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// (capture, log) indexes of each match, in capture order.
using CrcMatches = std::vector<std::pair<uint64_t, uint64_t>>;

// What the alignment knows of the log, which the steps use again.
struct CrcLogPlaces {
    // The log indexes of each CRC pair, in order: the log's own index where
    // the command holds one, else `ownPositions`.
    const CrcPositions* positions = nullptr;
    CrcPositions ownPositions;
    // For each captured frame, 1 when its pair is nowhere in the log.
    std::vector<uint8_t> foreign;
    // The channels' records are taken not to have come in turn: a changed
    // picture may take fewer log frames than the stride.
    bool uneven = false;
};

// The log distance between captured neighbours: one for a capture of the
// only channel, the number of channels for interleaved ones. The median
// over neighbours that both matched.
uint64_t CrcStride(const CrcMatches& matches);

// The steps of `matches` (at least one) over the captured frames' CRCs
// and a log of `logFrames` frames.
void WriteSteps(const std::vector<FrameCrc>& capture, uint64_t logFrames,
                const CrcLogPlaces& places, const CrcMatches& matches,
                std::vector<CheckStep>& steps);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_CRC_STEPS_H
