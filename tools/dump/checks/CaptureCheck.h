// check's verdict on one capture, for the commands that show it: the
// decoder's CRC log read, the capture's CRCs taken a frame at a time, and
// the capture placed in the log.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_CAPTURE_CHECK_H
#define KALVOR_TOOLS_DUMP_CHECKS_CAPTURE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/checks/CrcCheck.h"
#include "dump/pictures/Capture.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct CaptureCheck {
    std::vector<FrameCrc> crcs;  // of each captured frame
    // The log, as the command holds it: read once for all its captures.
    const HeldCrcLog* held = nullptr;
    Alignment alignment;
    const std::vector<LogFrame>& log() const { return held->frames; }
};

// Sets `capture` against the CRC log its buffer was decided with (the one
// beside it, or the one named), read once by the command that holds it. A
// failure when the log is missing (named, with --log FILE to give one) or
// cannot be read (`held` stays null), or when no captured frame is in it
// (`held` set, the alignment not found): it says which buffer would put
// frames there, and blames different runs or streams only when none does.
// `progress`, when given, is called with each frame's index as its CRC is
// taken.
Tools::Status CheckCapture(Capture& capture, CaptureCheck& out,
                           void (*progress)(void* context, uint64_t frame) = nullptr,
                           void* context = nullptr);

// What the steps say, counted.
struct CheckTally {
    unsigned long long match = 0;
    unsigned long long mismatch = 0;
    unsigned long long notInLog = 0;
    unsigned long long between = 0;  // log frames between captured ones
    bool anyMismatch = false;
    uint64_t firstMismatch = 0;         // the log's frame number
    uint64_t firstMismatchCapture = 0;  // and the captured frame's
};

CheckTally TallySteps(const CaptureCheck& check);

// check's words for an alignment that fits elsewhere as well; empty when
// it does not.
std::string AmbiguityText(const CaptureCheck& check);

// check's summary line, without its newline: "N captured frames: ...".
std::string SummaryText(uint64_t captured, const CheckTally& tally);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_CAPTURE_CHECK_H
