// triage: for each channel of a dump directory, where a fault entered the
// pictures (the stream before the decoder, the decoder, or after it), with
// the evidence, in one verdict line a channel.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/JsonWriter.h"
#include "cli/TerminalText.h"
#include "dump/commands/Commands.h"
#include "dump/commands/DumpDirectory.h"
#include "dump/commands/PictureOptions.h"
#include "dump/pictures/CrcLogs.h"
#include "dump/triage/DirectoryTriage.h"
#include "dump/triage/TriageText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Status;

constexpr Tools::OptionSpec kJson =
    Tools::Flag("--json", "a JSON object per channel, then one for the directory");
constexpr Tools::OptionSpec kLog =
    Tools::PathValued("--log", "CRC_LOG", "the decoder's CRC log", "video_decode_image.crc in DIR");
// Read only for the text report; with --json it changes nothing.
constexpr Tools::OptionSpec kMaps =
    Tools::Flag("--maps", "print the first bad frame's map of 16x16 blocks under its channel");

// TriageDirectory makes the findings; the rest of this function prints them. One exit value, taken
// from the whole triage, sets both the directory's verdict word in JSON and the status returned,
// so the two cannot disagree.
Status RunTriage(const Arguments& args) {
    std::string dir;
    // A directory given by the user wins; the default one is looked up only without an operand,
    // and a failure to find it ends the command.
    if (!args.operands().empty()) {
        dir = args.operands()[0];
    } else if (Status status = DefaultDumpDirectory(dir); !status.ok()) {
        return status;
    }
    CaptureOptions options;
    if (Status status = ReadBufferOptions(args, options); !status.ok()) {
        return status;
    }
    // One reading of the CRC log for every channel's buffer and check; a
    // buffer in doubt leaves its channel undecided rather than guessed.
    CrcLogs logs;
    // Only a pointer is kept, so `logs` has to live until TriageDirectory has returned.
    options.logs = &logs;
    options.stopOnDoubt = true;
    options.sayBuffer = false;
    // Where this is not empty, ChooseBuffer asks it instead of the log beside the dump.
    options.crcLog = args.Value(kLog);
    DirectoryTriage triage;
    // A failure here returns before anything is printed, so a reader of --json gets no directory
    // object at all, rather than one with a false verdict.
    if (Status status = TriageDirectory(dir, options, args.Value(kSourceOption), triage);
        !status.ok()) {
        return status;
    }
    const bool json = args.Has(kJson);
    for (const ChannelReport& report : triage.channels) {
        // Notes go to standard error, which keeps standard output to JSON objects alone under
        // --json.
        for (const CaptureNote& note : report.said) {
            SayNote(stderr, note);
        }
        // One object a line: a directory of four channels gives five lines, the last being the
        // directory's own.
        if (json) {
            ChannelJson(report).WriteLineTo(stdout);
        } else {
            std::fputs(ChannelText(report, args.Has(kMaps)).c_str(), stdout);
        }
    }
    // 0 is no fault and 1 a fault; any other value is reported as undecided.
    const int exit = triage.Exit();
    if (json) {
        Tools::JsonWriter line;
        line.Object()
            .FileName("directory", dir)
            .Unsigned("channels", triage.channels.size())
            .Text("verdict", exit == 0   ? "none"
                             : exit == 1 ? "fault"
                                         : "undecided")
            .Unsigned("exit", static_cast<unsigned long long>(exit));
        line.Array("notes");
        for (const std::string& note : triage.notes) {
            // Elements of an array carry no name, hence the null key. Of the two End calls after
            // the loop, the first closes the array and the second the object.
            line.Text(nullptr, note);
        }
        line.End().End().WriteLineTo(stdout);
    } else {
        for (const std::string& note : triage.notes) {
            std::printf("note: %s\n", Tools::TerminalText(note).c_str());
        }
        // A second pass over the channels, so that the verdicts stand together at the very end,
        // after all the evidence and the directory's notes, and not scattered between long
        // reports.
        for (const ChannelReport& report : triage.channels) {
            std::printf("%s\n", Tools::TerminalText(VerdictText(report)).c_str());
        }
    }
    // Standard output is buffered, so a full disk may show only at this flush. The check comes
    // before the verdict is returned: without it, a report that was never written could still end
    // as "no fault found".
    if (std::fflush(stdout) != 0) {
        return Status::Failure("standard output: cannot be written");
    }
    // The verdict becomes the command's status: a fault found is returned as a failure although
    // the triage itself went well, which lets a script tell the outcomes apart by exit code.
    return exit == 0 ? Status::Ok() : exit == 1 ? Status::Failure("") : Status::Undecided("");
}

}  // namespace

// The table lives as long as the program, so the reference stays valid. The operand is optional
// here, which is why RunTriage tests for an empty list before it reads one.
const Tools::Command& TriageCommand() {
    static const Tools::Command command = {
        {"triage",
         "triage [DIR] [--source CLIP] [--log CRC_LOG] [--json] [--maps]",
         "where a fault entered each channel's pictures: the stream, the decoder, or after it",
         "For each channel of a dump directory (by default the dump directory), says\n"
         "where a fault entered its pictures, with the evidence: (a) the decoder-input\n"
         "dump's access units against the clip's (--source), missing, repeated or altered,\n"
         "with their index, byte offset and NAL unit types; (b) FFmpeg's software decode\n"
         "of the input dump (from its first key frame, with the clip's parameter sets where\n"
         "it lacks them) against the decoder-output capture, frame by frame: bit-exact, or\n"
         "from which frame, in which planes, by how much; (c) the decoder's CRC log against\n"
         "both: the log equal to the reference and the capture different is a picture\n"
         "changed after the decoder took its CRC, the log equal to the capture and both\n"
         "different from the reference a decoder that made a wrong picture; (d) where in\n"
         "the picture: the 16x16 blocks of the first bad frame and how the difference\n"
         "spreads up to the next key frame (from one region: an error in the stream or a\n"
         "reference picture; every block at once: a layout or format; chroma alone: a\n"
         "chroma fault). An H.265 stream's decoded picture hashes (MD5, CRC or checksum)\n"
         "are checked against the capture too, with no decode. The last lines give one\n"
         "verdict a channel.",
         {kSourceOption, kLog, kJson, kMaps, kStrideOption, kPlaneHeightOption},
         0,
         1,
         "DIR",
         "triage takes at most one directory",
         "0 no fault found, 1 a fault found, 2 what the evidence cannot decide (said why), or "
         "bad usage."},
        RunTriage};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
