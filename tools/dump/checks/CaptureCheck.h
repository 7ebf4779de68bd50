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
    std::vector<LogFrame> log;
    bool logRead = false;
    uint64_t ignored = 0;  // log lines that are no CRC line
    Alignment alignment;
};

// Sets `capture` against the CRC log at `logPath`. A failure when the log
// cannot be read or no captured frame is in it (the log read, the
// alignment not found); `progress`, when given, is called with each
// frame's index as its CRC is taken. `logLink` says whether a link at the
// log's name is followed (a log named by the user) or refused (one found
// beside the capture).
Tools::Status CheckCapture(Capture& capture, const std::string& logPath, CaptureCheck& out,
                           void (*progress)(void* context, uint64_t frame) = nullptr,
                           void* context = nullptr,
                           Tools::FinalLink logLink = Tools::FinalLink::kFollow);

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
