// triage: for each channel of a dump directory, where a fault entered the
// pictures (the stream before the decoder, the decoder, or after it), with
// the evidence, in one verdict line a channel.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/JsonWriter.h"
#include "cli/LibraryNames.h"
#include "cli/TerminalText.h"
#include "dump/commands/Commands.h"
#include "dump/commands/DumpDirectory.h"
#include "dump/commands/PictureOptions.h"
#include "dump/pictures/CrcLogs.h"
#include "dump/triage/ChannelTriage.h"
#include "dump/triage/TriageText.h"
#include "formats/DirectoryScan.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Status;

constexpr Tools::OptionSpec kSource = Tools::PathValued(
    "--source", "CLIP",
    "the clip the decoder's stream came from (any file FFmpeg opens): the input dumps' access "
    "units are set against its own, and its parameter sets lent to a dump armed mid-stream");
constexpr Tools::OptionSpec kJson =
    Tools::Flag("--json", "a JSON object per channel, then one for the directory");
constexpr Tools::OptionSpec kLog =
    Tools::PathValued("--log", "CRC_LOG", "the decoder's CRC log", "video_decode_image.crc in DIR");
constexpr Tools::OptionSpec kMaps =
    Tools::Flag("--maps", "print the first bad frame's map of 16x16 blocks under its channel");

// The channels of `dir`: each decoder-output capture (a whole-video dump)
// with the decoder-input stream of its channel and the CRC log.
Status FindChannels(const std::string& dir, std::vector<ChannelFiles>& channels,
                    std::vector<std::string>& notes) {
    std::vector<Tools::ScannedFile> files;
    if (Status status = Tools::ScanDirectory(dir, files); !status.ok()) {
        return status;
    }
    std::map<int, std::string> inputs;
    std::map<int, std::vector<std::string>> outputs;
    std::string log;
    bool images = false;
    for (const Tools::ScannedFile& file : files) {
        const std::string path = dir + "/" + file.name;
        if (file.name == Tools::kCrcLogName) {
            log = path;
        }
        if (!file.isDump || file.dump.port.empty()) {
            continue;
        }
        const Tools::DumpName& name = file.dump;
        if (name.kind == Tools::DumpKind::kInputStream && name.port == "DECODER_INPUT" &&
            name.hasChannel) {
            inputs[name.channel] = path;
        } else if (name.kind == Tools::DumpKind::kWholeVideo && name.port == "DECODER_OUTPUT" &&
                   name.hasChannel) {
            outputs[name.channel].push_back(path);
        } else if (name.kind == Tools::DumpKind::kImage && name.port == "DECODER_OUTPUT") {
            images = true;
        }
    }
    if (images) {
        notes.push_back(
            "decoder-output images (one file a picture) carry no channel and are not triaged: "
            "dump the decoder's output as a whole video (save type 1)");
    }
    std::map<int, bool> seen;
    for (const auto& output : outputs) {
        seen[output.first] = true;
        for (const std::string& path : output.second) {
            ChannelFiles channel;
            channel.channel = output.first;
            channel.output = path;
            auto input = inputs.find(output.first);
            channel.input = input == inputs.end() ? "" : input->second;
            channel.log = log;
            channels.push_back(channel);
        }
    }
    for (const auto& input : inputs) {
        if (!seen[input.first]) {
            ChannelFiles channel;
            channel.channel = input.first;
            channel.input = input.second;
            channel.log = log;
            channels.push_back(channel);
        }
    }
    return Status::Ok();
}

Status RunTriage(const Arguments& args) {
    std::string dir;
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
    options.logs = &logs;
    options.stopOnDoubt = true;
    options.sayBuffer = false;
    options.crcLog = args.Value(kLog);
    std::vector<ChannelFiles> channels;
    std::vector<std::string> notes;
    if (Status status = FindChannels(dir, channels, notes); !status.ok()) {
        return status;
    }
    if (channels.empty()) {
        return Status::Undecided(Tools::TerminalText(dir) +
                                 ": no decoder-output capture and no decoder-input stream of a "
                                 "channel: nothing to triage");
    }
    SourceStream source;
    const bool withSource = args.Has(kSource);
    if (withSource) {
        std::string whyNot;
        if (!MediaAvailable(whyNot)) {
            return Status::Failure("--source: " + whyNot);
        }
        if (Status status = ReadSourceClip(args.Value(kSource), source); !status.ok()) {
            return status;
        }
    }
    const bool json = args.Has(kJson);
    int exit = 0;
    std::vector<std::string> verdicts;
    for (const ChannelFiles& files : channels) {
        ChannelReport report;
        if (Status status = TriageChannel(files, options, withSource ? &source : nullptr, report);
            !status.ok()) {
            return status;
        }
        const int channelExit = report.Exit();
        exit = channelExit == 1 || exit == 1 ? 1 : channelExit > exit ? channelExit : exit;
        if (json) {
            ChannelJson(report).WriteLineTo(stdout);
        } else {
            std::fputs(ChannelText(report, args.Has(kMaps)).c_str(), stdout);
        }
        verdicts.push_back(VerdictText(report));
    }
    if (json) {
        Tools::JsonWriter line;
        line.Object()
            .FileName("directory", dir)
            .Unsigned("channels", channels.size())
            .Text("verdict", exit == 0   ? "none"
                             : exit == 1 ? "fault"
                                         : "undecided")
            .Unsigned("exit", static_cast<unsigned long long>(exit));
        line.Array("notes");
        for (const std::string& note : notes) {
            line.Text(nullptr, note);
        }
        line.End().End().WriteLineTo(stdout);
    } else {
        for (const std::string& note : notes) {
            std::printf("note: %s\n", Tools::TerminalText(note).c_str());
        }
        for (const std::string& verdict : verdicts) {
            std::printf("%s\n", Tools::TerminalText(verdict).c_str());
        }
    }
    if (std::fflush(stdout) != 0) {
        return Status::Failure("standard output: cannot be written");
    }
    return exit == 0 ? Status::Ok() : exit == 1 ? Status::Failure("") : Status::Undecided("");
}

}  // namespace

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
         {kSource, kLog, kJson, kMaps, kStrideOption, kPlaneHeightOption},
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
