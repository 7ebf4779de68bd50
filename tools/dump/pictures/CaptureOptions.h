// What the command line says of a capture's pictures, beside their names,
// and how a command wants doubt about their buffer answered.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_CAPTURE_OPTIONS_H
#define KALVOR_TOOLS_DUMP_PICTURES_CAPTURE_OPTIONS_H

#include <cstdint>
#include <string>

#include "dump/pictures/CrcLogs.h"
#include "dump/pictures/PaddedFrame.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct CaptureOptions {
    bool hasSize = false;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasFormat = false;
    Tools::Layout layout = Tools::Layout::kNv12;
    std::string port;  // for a directory: the image port to take, when it holds several
    // The buffer the pictures lie in: packed unless given, or found from
    // the files' sizes. Given, they always win over what is found.
    bool hasStride = false;
    uint64_t stride = 0;  // bytes a row
    bool hasPlaneHeight = false;
    uint64_t planeHeight = 0;  // rows a plane
    CrcArea crcArea = CrcArea::kVisible;
    // The CRC log that decides between buffers that explain a size alike;
    // empty: video_decode_image.crc beside the capture, where there is one.
    std::string crcLog;
    // The logs the command has read, so that each is read once whatever
    // asks; null: the capture reads its own.
    CrcLogs* logs = nullptr;
    // What a capture whose buffer neither the log nor the pictures decide
    // does: stop with bad usage listing the buffers that fit (for the
    // commands whose verdict would rest on a guess: check, compare, crc),
    // or read the likeliest and say so (for the commands that show
    // pictures, where a wrong one shows as such).
    bool stopOnDoubt = true;
    // Whether what the capture has to say (the buffer found, a cut frame)
    // goes to standard error as it is opened; else the caller takes it
    // from Capture::Said() and says it once.
    bool sayBuffer = true;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_CAPTURE_OPTIONS_H
