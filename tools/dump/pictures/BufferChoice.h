// The buffer a dump's pictures lie in. The library writes a codec's buffer
// as it is and names only the visible size, so a hardware buffer (rows and
// planes padded to an alignment) shows as a size that is no whole number of
// packed frames. Such a size is explained by the paddings codecs commonly
// use, never guessed silently: one that fits is used and said, several are
// set against the CRC log beside the file, and what is still open is left
// to the user to pin.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_BUFFER_CHOICE_H
#define KALVOR_TOOLS_DUMP_PICTURES_BUFFER_CHOICE_H

#include <cstdint>
#include <string>

#include "cli/Status.h"
#include "dump/pictures/Capture.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct BufferQuestion {
    std::string path;
    uint64_t bytes = 0;
    bool wholeVideo = true;  // frames appended to one file; else one image
    // The visible picture its name or the command line gives; `layoutKnown`
    // false when nothing says whether it is 8 or 10 bits (an image's name).
    Tools::Picture420 picture;
    bool layoutKnown = true;
};

// The buffer of `question`'s pictures into `stored`: --stride and
// --plane-height where given (bad usage when they cannot hold the picture),
// else the packed picture when it fits the size (unless the CRC log bears
// out a padding of a whole-video file better), else the one padding that
// explains it (said in `note`, with the options that pin it). Several
// paddings that explain it are set against the CRC log (`options.crcLog`,
// else `logBeside`): bad usage listing them when the log does not decide.
// When none explains it, the packed picture: the last frame is cut.
Tools::Status ChooseBuffer(const BufferQuestion& question, const CaptureOptions& options,
                           const std::string& logBeside, Tools::Picture420& stored,
                           std::string& note);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_BUFFER_CHOICE_H
