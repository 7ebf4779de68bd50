// The CRC log the decoder writes ("video_decode_image.crc"): two lines per
// decoded picture, "frame[N]-Luma: xxxxxxxx" and "frame[N]-Chroma: xxxxxxxx",
// N counted from the process's first decoded picture.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_CRC_LOG_H
#define KALVOR_TOOLS_DUMP_CHECKS_CRC_LOG_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct FrameCrc {
    uint32_t luma = 0;
    uint32_t chroma = 0;
    bool operator==(const FrameCrc& other) const {
        return luma == other.luma && chroma == other.chroma;
    }
    bool operator!=(const FrameCrc& other) const { return !(*this == other); }
};

// A frame's CRC pair as one key, for the tables that look pairs up.
inline uint64_t CrcKey(const FrameCrc& crc) {
    return (uint64_t{crc.luma} << 32) | crc.chroma;
}

struct LogFrame {
    uint64_t number = 0;  // the log's own frame number
    FrameCrc crc;
};

// The log indexes of each CRC pair (by CrcKey), in log order: how a
// capture's frames find their places, built once for a log however many
// captures are set against it.
using CrcPositions = std::unordered_map<uint64_t, std::vector<uint64_t>>;
CrcPositions PositionsOf(const std::vector<LogFrame>& log);

// Reads the log at `path`; a frame counts once both of its lines are there.
// `ignored` counts the lines that are neither. Only a regular file is read
// (a FIFO or device is refused rather than waited on), a line at a time in
// a buffer of its own size: a log without newlines costs no more memory
// than one with them.
Tools::Status ReadCrcLog(const std::string& path, std::vector<LogFrame>& frames, uint64_t& ignored,
                         Tools::FinalLink link = Tools::FinalLink::kFollow);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_CRC_LOG_H
