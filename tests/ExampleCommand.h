// A command table of the form kalvor-dump's png has: a valued option with a
// default, one with a short name, a choice and a flag. The tests of the
// command-line layer and of the pages made from the tables share it.
#ifndef KALVOR_TESTS_EXAMPLE_COMMAND_H
#define KALVOR_TESTS_EXAMPLE_COMMAND_H

#include "cli/CommandLine.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

constexpr OptionSpec kFrame = Valued("--frame", "N", "the frame to take", "0");
constexpr OptionSpec kOutput =
    PathValued("--output", "OUT", "the PNG to write; - for standard output").WithShortName("-o");
constexpr OptionSpec kMatrix = Choice("--matrix", "M", "bt601|bt709", "the YUV matrix", "bt601");
constexpr OptionSpec kJson = Flag("--json", "JSON lines");

inline const CommandSpec kSpec = {
    "png",
    "png FILE [OPTIONS]",
    "one frame as a PNG",
    "One frame of FILE as an RGB PNG.",
    {kFrame, kOutput, kMatrix, kJson},
    1,
    1,
    "FILE",
    nullptr,
    nullptr,
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_EXAMPLE_COMMAND_H
