/*
 * Turns one directory listing into channel reports. FindChannels sorts the scanned files by kind,
 * port and channel and pairs them into ChannelFiles; TriageDirectory then filters that list, reads
 * the clip at most once and runs TriageChannel on the entries in order. Status carries what stops
 * the run, such as an unreadable directory, while a fault found in a channel stays in its report
 * and reaches the caller through Exit().
 */
#include "dump/triage/DirectoryTriage.h"

#include <algorithm>
#include <map>

#include "cli/LibraryNames.h"
#include "cli/TerminalText.h"
#include "formats/DirectoryScan.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Status;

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
        // The log is matched by name before the dump filter below, so it is found whether or not
        // the scan counts it as a dump.
        if (file.name == Tools::kCrcLogName) {
            log = path;
        }
        if (!file.isDump || file.dump.port.empty()) {
            continue;
        }
        const Tools::DumpName& name = file.dump;
        if (name.kind == Tools::DumpKind::kInputStream && name.port == "DECODER_INPUT" &&
            name.hasChannel) {
            // One path a channel is kept: a later input stream of the same channel replaces the
            // earlier one. Captures are collected in a list instead.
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
        // Two captures of channel 3 give two entries numbered 3 with the same input and log, so a
        // channel number need not be unique in the list.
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
        // Channels with an input stream alone follow those with captures, so the list as a whole
        // is not in channel order.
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

}  // namespace

int DirectoryTriage::Exit() const {
    int exit = 0;
    for (const ChannelReport& report : channels) {
        const int channel = report.Exit();
        // A fault outranks undecided though its number is smaller, so a plain maximum would not
        // do: reports giving 2, 1, 2 end as 1, while 0, 2, 0 ends as 2.
        exit = channel == 1 || exit == 1 ? 1 : channel > exit ? channel : exit;
    }
    return exit;
}

Status TriageDirectory(const std::string& dir, const CaptureOptions& options,
                       const std::string& source, DirectoryTriage& out, bool withInputOnly) {
    std::vector<ChannelFiles> channels;
    if (Status status = FindChannels(dir, channels, out.notes); !status.ok()) {
        return status;
    }
    if (withInputOnly) {
        channels.erase(std::remove_if(channels.begin(), channels.end(),
                                      [](const ChannelFiles& c) { return c.input.empty(); }),
                       channels.end());
    }
    if (channels.empty()) {
        return Status::Undecided(Tools::TerminalText(dir) +
                                 ": no decoder-output capture and no decoder-input stream of a "
                                 "channel: nothing to triage");
    }
    SourceStream clip;
    if (!source.empty()) {
        std::string whyNot;
        if (!MediaAvailable(whyNot)) {
            return Status::Failure("--source: " + whyNot);
        }
        if (Status status = ReadSourceClip(source, clip); !status.ok()) {
            return status;
        }
    }
    for (const ChannelFiles& files : channels) {
        // The report is added before it is filled, so after a failure the caller still holds the
        // earlier reports and this one as far as it got.
        out.channels.emplace_back();
        if (Status status = TriageChannel(files, options, source.empty() ? nullptr : &clip,
                                          out.channels.back());
            !status.ok()) {
            return status;
        }
    }
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
