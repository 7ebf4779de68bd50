// What the picture commands (y4m, png, crc, check, compare) share: the
// options that say how a file's pictures are laid out where its name does
// not, the file a command writes (by default, and where its report goes).
#ifndef KALVOR_TOOLS_DUMP_COMMANDS_PICTURE_OPTIONS_H
#define KALVOR_TOOLS_DUMP_COMMANDS_PICTURE_OPTIONS_H

#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "cli/OutputFile.h"
#include "cli/Status.h"
#include "dump/pictures/Capture.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

constexpr Tools::OptionSpec kSizeOption =
    Tools::Valued("--size", "WxH", "picture size, in place of the name's");
constexpr Tools::OptionSpec kFormatOption = Tools::Choice(
    "--format", "F", "nv12|nv21|i420|p010|yuv420p|p010le",
    "picture layout, in place of the one the name implies", "from the name, else nv12");
// A hardware codec's buffer: rows longer than the picture's, planes of more
// rows than it has.
constexpr Tools::OptionSpec kStrideOption =
    Tools::Valued("--stride", "BYTES", "bytes from one row of the buffer to the next",
                  "found from the file's size, the CRC log beside it and the pictures");
constexpr Tools::OptionSpec kPlaneHeightOption = Tools::Valued(
    "--plane-height", "ROWS", "rows of the luma plane in the buffer; the chroma plane follows them",
    "found from the file's size, the CRC log beside it and the pictures");
constexpr Tools::OptionSpec kOutputOption =
    Tools::PathValued("--output", "OUT", "the file to write; - for standard output",
                      "FILE's name in this directory, with the new suffix")
        .WithShortName("-o");
// The clip a decoder-input dump came from, for triage.
constexpr Tools::OptionSpec kSourceOption = Tools::PathValued(
    "--source", "CLIP",
    "the clip the decoder's stream came from (any file FFmpeg opens): the input dumps' access "
    "units are set against its own, and its parameter sets lent to a dump armed mid-stream");
constexpr Tools::OptionSpec kPortOption = Tools::Valued(
    "--port", "PORT", "for a directory: the image port to take, when it holds several");

// What describes a raw reference (compare's B), beside the options that
// describe A: the two may differ, as a dump and ffmpeg's I420 do.
constexpr Tools::OptionSpec kRefSizeOption = Tools::Valued(
    "--ref-size", "WxH", "B's picture size, when B is raw", "B's name, else A's size");
constexpr Tools::OptionSpec kRefFormatOption =
    Tools::Choice("--ref-format", "F", "nv12|nv21|i420|p010|yuv420p|p010le",
                  "B's picture layout, when B is raw", "B's name, else A's layout");
constexpr Tools::OptionSpec kRefStrideOption = Tools::Valued(
    "--ref-stride", "BYTES", "B's stride, when B is raw", "found from B's size, else packed");
constexpr Tools::OptionSpec kRefPlaneHeightOption =
    Tools::Valued("--ref-plane-height", "ROWS", "B's plane height, when B is raw",
                  "found from B's size, else packed");
// The reference frame that A's frame 0 shows: a capture armed in the
// middle of a clip against the whole decoded clip.
constexpr Tools::OptionSpec kRefStartOption =
    Tools::Valued("--ref-start", "N", "B's frame that A's frame 0 shows, counted from 0",
                  "found: where B's pictures are A's first ones, else the best match by PSNR, "
                  "else 0");

// --size, --format, --stride, --plane-height and --port (for the commands
// that offer it), where given.
Tools::Status ReadCaptureOptions(const Tools::Arguments& args, CaptureOptions& options);
// --ref-size, --ref-format, --ref-stride and --ref-plane-height, where
// given, as the options of B.
Tools::Status ReadReferenceOptions(const Tools::Arguments& args, CaptureOptions& options);
// --stride and --plane-height alone, for a command that reads every capture
// of a directory.
Tools::Status ReadBufferOptions(const Tools::Arguments& args, CaptureOptions& options);

// Where the line that says what was written goes: standard error when
// standard output carries the file.
FILE* ReportStream(const Tools::OutputFile& out);

// The name of `file` without its directory and last suffix, plus `suffix`:
// what a command writes when not told where.
std::string DefaultOutput(const std::string& file, const std::string& suffix);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMMANDS_PICTURE_OPTIONS_H
