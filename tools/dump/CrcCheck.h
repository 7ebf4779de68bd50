// Checks a capture's frames against the CRC log the decoder wrote
// ("video_decode_image.crc"). The log numbers frames from the process's
// first decoded frame, the capture starts where the dump switch was
// flipped: the capture is placed in the log by matching CRCs, and frames
// dropped on either side are found by looking ahead for where the two agree
// again.
#ifndef KALVOR_TOOLS_DUMP_CRC_CHECK_H
#define KALVOR_TOOLS_DUMP_CRC_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "Status.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct FrameCrc {
    uint32_t luma = 0;
    uint32_t chroma = 0;
    bool operator==(const FrameCrc& other) const {
        return luma == other.luma && chroma == other.chroma;
    }
};

struct LogFrame {
    uint64_t number = 0;  // the log's own frame number
    FrameCrc crc;
};

// Reads "frame[N]-Luma: xxxxxxxx" / "frame[N]-Chroma: xxxxxxxx" lines; a
// frame counts once both of its lines are there. `ignored` counts the lines
// that are neither.
Tools::Status ReadCrcLog(const std::string& path, std::vector<LogFrame>& frames, uint64_t& ignored);

struct CheckStep {
    enum Kind { kMatch, kMismatch, kMissingFromCapture, kNotInLog } kind;
    uint64_t capture = 0;  // capture frame, except for kMissingFromCapture
    uint64_t log = 0;      // index into the log, except for kNotInLog
};

// Aligns `capture` with `log`; false when no captured frame is in the log.
bool AlignWithLog(const std::vector<FrameCrc>& capture, const std::vector<LogFrame>& log,
                  std::vector<CheckStep>& steps);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CRC_CHECK_H
