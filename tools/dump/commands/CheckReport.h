// check's report of a capture set against the CRC log: the same steps and
// counts written as text for a person or as JSON lines for scripts, by two
// writers behind one interface, so that each says every step and neither
// decides what the steps are.
#ifndef KALVOR_TOOLS_DUMP_COMMANDS_CHECK_REPORT_H
#define KALVOR_TOOLS_DUMP_COMMANDS_CHECK_REPORT_H

#include <cstdint>
#include <memory>
#include <string>

#include "dump/checks/CaptureCheck.h"
#include "dump/pictures/Capture.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

class CheckWriter {
public:
    virtual ~CheckWriter() = default;
    // A captured frame: a match or a mismatch at `entry`, or not in the log
    // (`entry` null); `file` the image it comes from, empty for one file.
    virtual void Frame(const CheckStep& step, const std::string& file, const LogFrame* entry,
                       const FrameCrc& got, const std::vector<LogFrame>& log) = 0;
    // A run of log frames between captured ones, by their log numbers.
    virtual void Between(uint64_t first, uint64_t last) = 0;
    // The counts and the verdict, after the frames.
    virtual void Summary(const CaptureCheck& check, const CheckTally& tally, uint64_t captured,
                         const char* verdict) = 0;
    // No captured frame is in the log (the failure says why).
    virtual void Unaligned(uint64_t captured, uint64_t logFrames) = 0;
};

// Lines for a person, or JSON lines for scripts.
std::unique_ptr<CheckWriter> TextCheckWriter();
std::unique_ptr<CheckWriter> JsonCheckWriter();

// Writes every step of `check` (of `capture`) to `writer`, log frames
// between captured ones as one run each, then the summary; returns the
// verdict's word: "match", "mismatch" or "unverified".
const char* WriteCheck(CheckWriter& writer, const Capture& capture, const CaptureCheck& check);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMMANDS_CHECK_REPORT_H
