// y4m --follow: a whole-video dump out as YUV4MPEG2 while the codec still
// writes it, a frame as soon as it is whole, so that a viewer reading
// standard output shows the dump live.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_Y4M_FOLLOW_H
#define KALVOR_TOOLS_DUMP_PICTURES_Y4M_FOLLOW_H

#include <string>

#include "cli/CommandLine.h"
#include "cli/OutputFile.h"
#include "cli/Status.h"
#include "dump/pictures/Y4m.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

constexpr Tools::OptionSpec kFollowOption =
    Tools::Flag("--follow", "keep reading as the codec appends frames");
constexpr Tools::OptionSpec kIdleOption =
    Tools::Valued("--idle", "S", "with --follow: end after S seconds without a new frame", "5");

// Follows the one operand of `args` into `out` (named `output`), until
// --idle seconds without a new frame or SIGINT, which end it with success;
// the header says `rate` and `range`.
Tools::Status FollowToY4m(const Tools::Arguments& args, const std::string& output,
                          const FrameRate& rate, ColorRange range);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_Y4M_FOLLOW_H
