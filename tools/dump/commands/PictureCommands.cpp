// y4m, png and crc: a capture read a frame at a time, out as YUV4MPEG2, as
// one frame's PNG, or as the CRC log's lines.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/OutputFile.h"
#include "cli/TerminalText.h"
#include "dump/commands/Commands.h"
#include "dump/commands/PictureOptions.h"
#include "dump/commands/Y4mFollow.h"
#include "dump/pictures/Capture.h"
#include "dump/pictures/PictureConvert.h"
#include "dump/pictures/PngWriter.h"
#include "dump/pictures/Y4m.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Status;

// Turns a picture capture into a YUV4MPEG2 file, a PNG of one frame, or checksum lines on stdout.
// Each Run function opens a Capture through OpenCapture and reads it by frame index; y4m with
// --follow instead hands over to FollowToY4m before any Capture exists. Where a file is written,
// the order is fixed: open the capture, refuse an output that is one of its inputs, open the
// output, write, close, and only then report. The functions at the end pair each Run function with
// its options and operand bounds.
constexpr Tools::OptionSpec kFps =
    Tools::Valued("--fps", "R", "frames per second: 25, 29.97 or 30000/1001", "30");
// The default "none" is not one of the choices: RunY4m asks whether the option was given and
// otherwise leaves the range at kUnsaid.
constexpr Tools::OptionSpec kColorRange = Tools::Choice(
    "--color-range", "R", "limited|full", "the header's XCOLORRANGE: limited or full", "none");
constexpr Tools::OptionSpec kFrame =
    Tools::Valued("--frame", "N", "the frame, counted from 0", "0");
constexpr Tools::OptionSpec kMatrix =
    Tools::Choice("--matrix", "M", "bt601|bt709",
                  "the YUV to RGB matrix: bt709 only for a source tagged BT.709", "bt601");

// `pictures`: the command shows pictures (y4m, png), so a buffer in doubt
// is read as the likeliest and said, where a wrong one shows as such; crc's
// lines would carry a guess unseen, so it stops.
Status OpenCapture(const Arguments& args, bool pictures, Capture& capture) {
    CaptureOptions options;
    if (Status status = ReadCaptureOptions(args, options); !status.ok()) {
        return status;
    }
    // Set after the options are read, so the command's own choice holds whatever they contained:
    // y4m and png pass true and go on, crc passes false and stops.
    options.stopOnDoubt = !pictures;
    // The operands go over as one list, so several images open as a single capture.
    return capture.Open(args.operands(), options);
}

Status RunY4m(const Arguments& args) {
    FrameRate rate;
    // Without --fps the rate stays as FrameRate constructs it, and nothing is parsed.
    if (args.Has(kFps)) {
        if (Status status = ParseFrameRate(kFps.name, args.Value(kFps), rate); !status.ok()) {
            return status;
        }
    }
    ColorRange range = ColorRange::kUnsaid;
    if (args.Has(kColorRange)) {
        if (Status status = ParseColorRange(kColorRange.name, args.Value(kColorRange), range);
            !status.ok()) {
            return status;
        }
    }
    // Decided before OpenCapture, because a followed file need not exist yet. The default output
    // name is formed as it is for a plain run.
    if (args.Has(kFollowOption)) {
        return FollowToY4m(args,
                           args.Value(kOutputOption, DefaultOutput(args.operands()[0], ".y4m")),
                           rate, range);
    }
    // Reached only without --follow, where an idle time would have no effect; a usage error says
    // so instead of ignoring it.
    if (args.Has(kIdleOption)) {
        return Status::Usage("--idle goes with --follow");
    }
    Capture capture;
    if (Status status = OpenCapture(args, true, capture); !status.ok()) {
        return status;
    }
    const Tools::Picture420& picture = capture.picture();
    const std::string output = args.Value(kOutputOption, DefaultOutput(args.operands()[0], ".y4m"));
    // This needs the opened capture, since a directory operand stands for files known only then.
    // It comes before the output is opened, so that a refusal has not touched an input.
    if (Status status = Tools::RefuseInputAsOutput(output, capture.Inputs()); !status.ok()) {
        return status;
    }
    Tools::OutputFile out;
    if (Status status = out.Open(output); !status.ok()) {
        return status;
    }
    Y4mWriter writer;
    // One status runs through the header and all frames: a failed Begin keeps the loop from
    // starting, a failed read skips its write, and either ends the loop. A capture of no frames
    // still gets its header.
    Status status = writer.Begin(out.get(), out.Name(), picture, rate, range);
    // One buffer serves every frame, so this loop holds a single frame however long the capture
    // is.
    std::vector<uint8_t> frame;
    for (uint64_t i = 0; i < capture.Frames() && status.ok(); ++i) {
        status = capture.Read(i, frame);
        if (status.ok()) {
            status = writer.Write(frame.data());
        }
    }
    if (!status.ok()) {
        return status;
    }
    // Buffered data may fail to reach the disk only at closing, so the success line below waits
    // for this result.
    if (Status closed = out.Close(); !closed.ok()) {
        return closed;
    }
    const uint64_t frames = capture.Frames();
    // The stream depends on the output, because with "-o -" the pictures themselves go to stdout.
    // The plural follows the count: "1 frame", but "0 frames" and "2 frames".
    std::fprintf(ReportStream(out), "%s: %llu frame%s, %ux%u %s\n",
                 Tools::TerminalText(out.Name()).c_str(), static_cast<unsigned long long>(frames),
                 frames == 1 ? "" : "s", picture.width(), picture.height(),
                 picture.bitDepth() > 8 ? "4:2:0 10-bit" : "4:2:0 8-bit");
    return Status::Ok();
}

Status RunPng(const Arguments& args) {
    uint64_t index = 0;
    // Any 64-bit number passes here; whether the frame exists can be told only once the capture is
    // open.
    if (Status status = args.Unsigned(kFrame, 0, UINT64_MAX, index); !status.ok()) {
        return status;
    }
    Capture capture;
    if (Status status = OpenCapture(args, true, capture); !status.ok()) {
        return status;
    }
    const std::string& file = args.operands()[0];
    // Frames count from 0, so a capture of 5 takes 0 to 4, and --frame 5 fails with "no frame 5
    // (it holds 5)". An empty capture refuses even the default 0.
    if (index >= capture.Frames()) {
        return Status::Failure(Tools::TerminalText(file) + ": no frame " + std::to_string(index) +
                               " (it holds " + std::to_string(capture.Frames()) + ")");
    }
    std::vector<uint8_t> frame;
    // The frame is read and converted before the output is opened, so a failed read leaves no file
    // behind.
    if (Status status = capture.Read(index, frame); !status.ok()) {
        return status;
    }
    const Tools::Picture420& picture = capture.picture();
    std::vector<uint8_t> rgb;
    // Only "bt709" is compared; the option's other choice and its default both end at BT.601.
    ToRgb(frame.data(), picture, args.Value(kMatrix) == "bt709" ? Matrix::kBt709 : Matrix::kBt601,
          rgb);
    // The index is part of the default name, so frames 3 and 12 of one dump end in "_frame3.png"
    // and "_frame12.png" and do not overwrite each other.
    const std::string output =
        args.Value(kOutputOption, DefaultOutput(file, "_frame" + std::to_string(index) + ".png"));
    if (Status status = Tools::RefuseInputAsOutput(output, capture.Inputs()); !status.ok()) {
        return status;
    }
    Tools::OutputFile out;
    if (Status status = out.Open(output); !status.ok()) {
        return status;
    }
    if (Status status = WritePng(out.get(), out.Name(), picture.width(), picture.height(), rgb);
        !status.ok()) {
        return status;
    }
    if (Status closed = out.Close(); !closed.ok()) {
        return closed;
    }
    std::fprintf(ReportStream(out), "%s: frame %llu, %ux%u\n",
                 Tools::TerminalText(out.Name()).c_str(), static_cast<unsigned long long>(index),
                 picture.width(), picture.height());
    return Status::Ok();
}

// Lines are printed as each frame is computed, with no output file to close. A failure at frame 3
// therefore comes after the lines of frames 0 to 2, and the returned status alone tells that the
// list is cut short.
Status RunCrc(const Arguments& args) {
    Capture capture;
    if (Status status = OpenCapture(args, false, capture); !status.ok()) {
        return status;
    }
    for (uint64_t i = 0; i < capture.Frames(); ++i) {
        uint32_t luma = 0;
        uint32_t chroma = 0;
        if (Status status = capture.Crc(i, luma, chroma); !status.ok()) {
            return status;
        }
        // Two lines per frame, each checksum padded to eight hex digits, so 0x1a2b prints as
        // 00001a2b and the text can be compared with a log line for line.
        std::printf("frame[%llu]-Luma: %08x\nframe[%llu]-Chroma: %08x\n",
                    static_cast<unsigned long long>(i), luma, static_cast<unsigned long long>(i),
                    chroma);
    }
    return Status::Ok();
}

// Said by y4m and crc alike; a macro, so that each help is one literal.
#define KALVOR_CAPTURE_TEXT                                                             \
    "FILE is a picture dump (a whole-video file or one image), several images of one\n" \
    "capture, or a directory of images; images go in the order they were written,\n"    \
    "their modification times. The name gives the size and layout; --size and\n"        \
    "--format override it."

}  // namespace

// At least one operand is required, which is what lets RunY4m take the first one for its default
// output name without a check. --follow and --idle are accepted by this command alone of the
// three.
const Tools::Command& Y4mCommand() {
    static const Tools::Command command = {
        {"y4m",
         "y4m FILE... [-o OUT] [--fps R] [--color-range R] [--size WxH] [--format F] "
         "[--stride BYTES] [--plane-height ROWS] [--port PORT]",
         "a picture dump as YUV4MPEG2, for ffplay, mpv, ffmpeg",
         "Writes the frames of a capture as one YUV4MPEG2 file, for ffplay, mpv or ffmpeg.\n"
         "A 10-bit capture gives 10-bit samples (C420p10); 8 bits have their chroma sited\n"
         "as H.264 and H.265 decoders give it (C420mpeg2). A dump carries no frame rate:\n"
         "--fps gives it; nor whether it was interlaced: the header says progressive, as\n"
         "ffmpeg does when it does not know. Nor does it carry its range: --color-range\n"
         "adds XCOLORRANGE, which ffmpeg writes for a stream that signals its "
         "range.\n\n" KALVOR_CAPTURE_TEXT
         "\n\n--follow keeps reading one whole-video dump as the codec appends to it: each\n"
         "frame goes out as soon as it is whole, until --idle seconds pass without a new\n"
         "one or SIGINT (Ctrl-C) ends the stream after a whole frame. A file cut below\n"
         "the frames read, removed, replaced or rewritten in place (every frame sent is\n"
         "read again) stops it with a failure. A file that does not exist yet (the\n"
         "switch not flipped yet) is waited for, at most --idle seconds, as tail -F\n"
         "waits. To watch a dump live:\n"
         "  kalvor-dump y4m FILE --follow -o - | ffplay -",
         {kOutputOption, kFps, kColorRange, kSizeOption, kFormatOption, kStrideOption,
          kPlaneHeightOption, kPortOption, kFollowOption, kIdleOption},
         1,
         Tools::kAnyNumber,
         "FILE",
         nullptr,
         nullptr},
        RunY4m};
    return command;
}

// Exactly one operand, so the first is the whole input and the name used in messages. The shared
// capture text is not used here, since it speaks of several images on the command line.
const Tools::Command& PngCommand() {
    static const Tools::Command command = {
        {"png",
         "png FILE [--frame N] [-o OUT] [--matrix M] [--size WxH] [--format F] [--stride BYTES] "
         "[--plane-height ROWS]",
         "one frame as an RGB PNG (BT.601 limited range by default)",
         "Writes frame N of a picture dump as an 8-bit RGB PNG: limited-range YUV through\n"
         "the BT.601 or BT.709 matrix, chroma from the nearest sample.",
         {kFrame, kOutputOption, kMatrix, kSizeOption, kFormatOption, kStrideOption,
          kPlaneHeightOption},
         1,
         1,
         "FILE",
         nullptr,
         nullptr},
        RunPng};
    return command;
}

// There is no -o: the lines go to stdout. The size, format, stride, plane height and port options
// are those y4m takes, so one capture can be described to both in the same way.
const Tools::Command& CrcCommand() {
    static const Tools::Command command = {
        {"crc",
         "crc FILE... [--size WxH] [--format F] [--stride BYTES] [--plane-height ROWS] [--port "
         "PORT]",
         "CRC-32 of each frame's luma and chroma, in the CRC log's lines",
         "Prints the CRC-32 of each frame's luma plane and of its chroma (interleaved, as\n"
         "dumped) in the lines of the decoder's CRC log, frames counted from "
         "0.\n\n" KALVOR_CAPTURE_TEXT,
         {kSizeOption, kFormatOption, kStrideOption, kPlaneHeightOption, kPortOption},
         1,
         Tools::kAnyNumber,
         "FILE",
         nullptr,
         nullptr},
        RunCrc};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
