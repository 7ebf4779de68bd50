// playable: a decoder-input dump that began in the middle of a stream, cut
// at its first key frame with the parameter sets in front, so that a
// decoder or ffprobe plays it from there without errors.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/OutputFile.h"
#include "cli/TerminalText.h"
#include "dump/commands/Commands.h"
#include "dump/commands/PictureOptions.h"
#include "formats/AnnexB.h"
#include "formats/NalUnits.h"
#include "formats/StreamCut.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Status;
using Tools::StreamCodec;

constexpr Tools::OptionSpec kParameterSets =
    Tools::PathValued("--parameter-sets", "FROM",
                      "an Annex B stream of the same encoder (another dump, the clip as .h264 or "
                      ".h265) whose parameter sets go in front where the dump lacks them");

// Success does not mean the codec is known: a readable stream may still leave kUnknown in `codec`,
// which the caller has to test for itself.
Status CodecOf(const std::string& path, StreamCodec& codec) {
    Tools::StreamSummary summary;
    if (Status status = Tools::ScanAnnexBFile(path, summary); !status.ok()) {
        return status;
    }
    codec = summary.codec;
    return Status::Ok();
}

// Everything but H.264 is named .h265 here, so kUnknown must be ruled out before the call.
std::string Suffix(StreamCodec codec) {
    return codec == StreamCodec::kH264 ? ".h264" : ".h265";
}

// What was written, in one line.
std::string Said(const std::string& out, const std::string& in, const std::string& from,
                 const Tools::CutSummary& cut) {
    // Access units are counted from 0, so the last one is accessUnits - 1: a start of 12 in a dump
    // of 100 reads "access units 12 to 99", with the 12 before it reported as left out below.
    std::string line = out + ": access units " + std::to_string(cut.start) + " to " +
                       std::to_string(cut.accessUnits - 1) + " of " + in + " (" +
                       std::to_string(cut.written) + " written), from its first key frame with " +
                       (cut.borrowed ? "the parameter sets of " + from : "its own parameter sets");
    if (cut.start != 0) {
        line += "; the " + std::to_string(cut.start) +
                (cut.start == 1 ? " access unit" : " access units") + " before it left out";
    }
    // These pictures lie inside the range printed above, so the range alone does not tell how much
    // was written; the written count does.
    if (cut.raslLeftOut != 0) {
        line += "; " + std::to_string(cut.raslLeftOut) +
                (cut.raslLeftOut == 1 ? " picture" : " pictures") +
                " after it left out (pictures that refer to pictures before the cut)";
    }
    return line;
}

// Works in two passes over the dump: a scan that settles the codec, then the cut itself. The
// output is opened between them, after the codec, the borrowed parameter sets and the output's
// identity have passed, so a failure in any of these leaves an existing output file as it was.
Status RunPlayable(const Arguments& args) {
    const std::string& input = args.operands()[0];
    const std::string from = args.Value(kParameterSets);
    StreamCodec codec = StreamCodec::kUnknown;
    if (Status status = CodecOf(input, codec); !status.ok()) {
        return status;
    }
    if (!from.empty()) {
        StreamCodec theirs = StreamCodec::kUnknown;
        if (Status status = CodecOf(from, theirs); !status.ok()) {
            return status;
        }
        if (theirs == StreamCodec::kUnknown) {
            return Status::Failure(
                Tools::TerminalText(from) +
                ": no H.264 or H.265 parameter sets in Annex B form (an MP4 or Matroska clip: "
                "ffmpeg -i CLIP -c:v copy -bsf:v h264_mp4toannexb (or hevc_mp4toannexb) "
                "clip.h264 first)");
        }
        // Two known codecs must agree. A dump whose own codec is unknown is no conflict: it takes
        // the codec of the --parameter-sets stream below.
        if (codec != StreamCodec::kUnknown && codec != theirs) {
            return Status::Failure(Tools::TerminalText(from) + " is " + Tools::CodecName(theirs) +
                                   ", " + Tools::TerminalText(input) + " " +
                                   Tools::CodecName(codec));
        }
        codec = theirs;
    }
    if (codec == StreamCodec::kUnknown) {
        return Status::Failure(Tools::TerminalText(input) +
                               ": no parameter sets tell its codec (H.264 or H.265): give "
                               "--parameter-sets FROM, another dump of the stream or the clip");
    }
    // The default name depends on the codec, so it can be made only now: an H.264 "in.bin" becomes
    // "in.h264" in the current directory.
    const std::string output = args.Value(kOutputOption, DefaultOutput(input, Suffix(codec)));
    Tools::OutputFile out;
    // Slot 0 is for the dump, slot 1 for the --parameter-sets stream; both are compared with the
    // output before it is opened.
    std::vector<Tools::FileIdentity> inputs(2);
    // The callback holds `out` by reference and asks for its stream at each write, so the cutter
    // can be built before the file is opened. `out` has to stay declared ahead of the cutter, so
    // that it outlives it.
    Tools::StreamCutter cutter(codec, [&out](const uint8_t* data, size_t length) {
        std::fwrite(data, 1, length, out.get());
    });
    // The foreign sets are lent before the dump's first unit goes in, so that the cutter already
    // has them when it meets the first key frame.
    if (!from.empty()) {
        Status borrowed = Tools::ReadNalUnits(
            from, Tools::FinalLink::kFollow, inputs[1],
            [&](const uint8_t* nal, size_t length) { cutter.Borrow(nal, length); });
        if (!borrowed.ok()) {
            return borrowed;
        }
    }
    {
        // Opened only to learn the dump's identity, then closed at once; ReadNalUnits opens the
        // path again for the cut.
        int fd = -1;
        uint64_t bytes = 0;
        if (Status status = Tools::OpenRegularFile(input, fd, bytes, inputs[0]); !status.ok()) {
            return status;
        }
        close(fd);
    }
    // Must come before out.Open: a dump opened for writing as its own output could be emptied
    // before it is read.
    if (Status status = Tools::RefuseInputAsOutput(output, inputs); !status.ok()) {
        return status;
    }
    if (Status status = out.Open(output); !status.ok()) {
        return status;
    }
    Tools::FileIdentity read;
    Status status =
        Tools::ReadNalUnits(input, Tools::FinalLink::kFollow, read,
                            [&](const uint8_t* nal, size_t length) { cutter.Unit(nal, length); });
    // A failed read does not return at once: the cutter is finished and the file closed first, so
    // that the clean-up below deals with a closed file.
    cutter.Finish();
    const Tools::CutSummary& cut = cutter.Summary();
    Status closed = out.Close();
    // The dump was read to its end, yet no cut began. UINT64_MAX stands for no key frame seen.
    // With 300 access units and a first key frame at 40, the message names both numbers, and it
    // suggests --parameter-sets only when none was given.
    if (status.ok() && !cut.started) {
        const std::string key =
            cut.firstKeyFrame == UINT64_MAX
                ? "no key frame"
                : "its first key frame at access unit " + std::to_string(cut.firstKeyFrame);
        status = Status::Failure(
            Tools::TerminalText(input) + ": " + std::to_string(cut.accessUnits) +
            " access units, " + key + ", none with its parameter sets before it" +
            (from.empty() ? ": give --parameter-sets FROM (another dump of the stream, or the clip)"
                          : " or in " + Tools::TerminalText(from)));
    }
    // A file is removed after a failed read, cut or close, but what went to standard output cannot
    // be taken back. When both statuses are bad, the one from reading or cutting is returned, as
    // it came first.
    if (!status.ok() || !closed.ok()) {
        if (!out.IsStandardOutput()) {
            std::remove(output.c_str());  // no stream that only looks whole
        }
        return status.ok() ? closed : status;
    }
    std::fprintf(ReportStream(out), "%s\n",
                 Said(Tools::TerminalText(out.Name()), Tools::TerminalText(input),
                      Tools::TerminalText(from), cut)
                     .c_str());
    return Status::Ok();
}

}  // namespace

// The table is built on the first call and lives as long as the program, so the reference stays
// valid. RunPlayable reads operands()[0] unchecked and relies on this entry to demand one operand.
const Tools::Command& PlayableCommand() {
    static const Tools::Command command = {
        {"playable",
         "playable FILE [-o OUT] [--parameter-sets FROM]",
         "a decoder-input dump cut where it plays: its first key frame, parameter sets in front",
         "Writes a decoder-input dump (H.264 or H.265, Annex B) from its first key frame\n"
         "on, with the parameter sets it needs in front: a dump armed in the middle of a\n"
         "stream begins at whatever packet came next, often without the parameter sets\n"
         "and with pictures that refer to earlier ones, which a decoder reports as errors.\n"
         "The dump's own parameter sets are taken where they come before a key frame;\n"
         "--parameter-sets FROM takes them from another stream of the same encoder\n"
         "(another dump, the clip in Annex B form), so the cut begins at the first key\n"
         "frame. H.265 pictures after a CRA that refer to pictures before it (RASL) are\n"
         "left out. It says which access units it wrote.",
         {kOutputOption.WithDefault("FILE's name in this directory, .h264 or .h265"),
          kParameterSets},
         1,
         1,
         "FILE",
         "playable takes one decoder-input dump",
         "0 the stream written, 1 failure (no key frame with parameter sets), 2 bad usage."},
        RunPlayable};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
