// kalvor-codec-sim: codec channels feeding libkalvordfx at their dump points
// frame by frame, the way a decoder and an encoder behind it would. This file
// reads the command line, sets the switch, starts the channels and prints
// what they dumped.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#ifdef KALVOR_SIM_WITH_FFMPEG
#include "sim/ClipChannel.h"
#endif

#include "CommonUtils.h"
#include "cli/CommandLine.h"
#include "cli/InputFile.h"
#include "cli/Status.h"
#include "cli/TerminalText.h"
#include "cli/ToolPages.h"
#include "sim/DumpSummary.h"
#include "sim/PatternChannel.h"
#include "sim/PictureSource.h"
#include "sim/PictureView.h"
#include "sim/RunProgress.h"
#include "sim/RunStop.h"
#include "sim/RunSwitch.h"
#include "sim/SimOptions.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using Tools::Status;

constexpr char kProgram[] = "kalvor-codec-sim";
// Used only when options.frames is 0 and the source reports no frame count of its own.
constexpr uint64_t kPatternFrames = 100;

// Called after the channels have ended. The second ScanDumps is set against `before`, taken ahead
// of the first picture, so the directory's earlier content can be told apart from what this run
// added. The branches then go from the most specific reason for an empty result to the most
// general one, and the order matters: a later message would be misleading if an earlier condition
// held.
void PrintDumps(FILE* out, const std::string& dumpDir, const DumpFiles& before, uint32_t bitDepth,
                const SimOptions& options, const RunProgress& progress, RunSwitch& runSwitch) {
    auto rows = Summarize(dumpDir, before, ScanDumps(dumpDir), bitDepth, options.padding);
    struct stat st;
    // Tested before the directory is looked at: with no library call made, a missing directory is
    // no sign of a failure and there are no log lines to point to.
    if (options.calls == LibraryCalls::kLeftOut) {
        std::fprintf(out, "nothing dumped (--no-dump: no library call made)\n");
    } else if (stat(dumpDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(out,
                     "nothing dumped: the dump directory %s does not exist (the log lines "
                     "above say what failed)\n",
                     Tools::TerminalText(dumpDir).c_str());
    } else if (rows.empty() && progress.SwitchArmedRun()) {
        // Rows are empty here although the directory exists, so SwitchArmedRun decides between the
        // two causes left: an armed dump point whose writes failed, or a switch that arms nothing
        // in this run.
        std::fprintf(out,
                     "nothing dumped: vendor.video.mntn armed a dump point of this run, and every "
                     "write to %s failed (the log lines above say why)\n",
                     Tools::TerminalText(dumpDir).c_str());
    } else if (rows.empty()) {
        std::fprintf(out, "nothing dumped (vendor.video.mntn arms no module of this channel)\n");
    } else {
        // The rows of a stopped run are real but partial, so the signal is named ahead of them.
        if (StopRequested()) {
            std::fprintf(out, "stopped by %s; dumped until then:\n", strsignal(StopSignal()));
        }
        PrintSummary(out, rows);
    }
    // Printed whichever branch was taken above, so a run that dumped nothing still accounts for
    // its faults.
    if (options.faults != nullptr) {
        options.faults->Print(out);
    }
    // A run stopped by a signal says what became of the switch as it ends.
    const std::string switchLine = StopRequested() ? std::string() : runSwitch.EndLine();
    // An empty line stands for two cases: a stopped run, where EndLine was not even asked, and a
    // switch that has nothing to tell.
    if (!switchLine.empty()) {
        std::fprintf(out, "%s\n", switchLine.c_str());
    }
}

// A switch this run sets that arms only modules none of its dump points
// has dumps nothing, which the summary would say only at the end.
void WarnWhenNoDumpPointArmed(const SimOptions& options) {
    // Both cases make the warning pointless: a switch left alone is not this run's choice, and
    // without library calls no dump point is reached whatever the switch says.
    if (options.switchUse == SwitchUse::kLeftAlone || options.calls == LibraryCalls::kLeftOut) {
        return;
    }
    const SwitchEffect effect = EffectOf(options.switchValue, options.modules);
    if (effect.armsRun || effect.text == "switch: off") {
        return;  // arms the run, or nothing (the advice has said so)
    }
    const DumpModules& m = options.modules;
    // Standard output is buffered and standard error is not, so without this flush the warning
    // could show up ahead of lines printed before it.
    std::fflush(stdout);
    // The effect's text is printed without its leading "switch: ", eight characters: "switch: off"
    // would become "off". The substr call needs a text at least that long, since a shorter one
    // makes it throw std::out_of_range.
    std::fprintf(stderr,
                 "%s: warning: %s %s: %s: this run's dump points are modules %d (decoder "
                 "input), %d (decoder output) and %d (encoder input); --modules I,O,E sets "
                 "them\n",
                 kProgram, options.switchUse == SwitchUse::kSet ? "--set" : "--set-for-run",
                 Tools::TerminalText(options.switchValue).c_str(),
                 effect.text.substr(std::string("switch: ").size()).c_str(), m.decoderInput,
                 m.decoderOutput, m.encoderInput);
}

#ifdef KALVOR_SIM_WITH_FFMPEG
// Where a clip's own lines go: standard output, unless the encoder's stream
// takes it.
FILE* Reports(const SimOptions& options) {
    return options.output == "-" ? stderr : stdout;
}

// Where channel `channel` of several writes its encoded stream: OUT, or
// OUT with "-chanC" before its extension.
std::string OutputOf(const std::string& output, int channels, int32_t channel) {
    // An empty name means no encoded stream and stays empty; a single channel writes to the name
    // exactly as given.
    if (output.empty() || channels == 1) {
        return output;
    }
    size_t slash = output.find_last_of('/');
    size_t dot = output.find_last_of('.');
    // A dot counts as the start of an extension only after the last slash. For channel 2,
    // "out/clip.h265" becomes "out/clip-chan2.h265", while in "out.d/clip" the dot at 3 lies
    // before the slash at 5, so the suffix goes at the end: "out.d/clip-chan2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        dot = output.size();
    }
    return output.substr(0, dot) + "-chan" + std::to_string(channel) + output.substr(dot);
}

// The clip's identity, where it is a regular file that an output could
// write over ("-": standard input); none otherwise.
std::vector<Tools::FileIdentity> ClipIdentity(const std::string& input) {
    struct stat st;
    // Device and inode together identify the file itself, so another path, a link to it or a shell
    // redirection to standard input still leads to the same identity. A failed stat gives no
    // identity and no error here; ProbeClip is what reports a clip that cannot be opened.
    const int read = input == "-" ? fstat(STDIN_FILENO, &st) : stat(input.c_str(), &st);
    if (read != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    return {Tools::FileIdentity{st.st_dev, st.st_ino}};
}
#endif

// A video file through FFmpeg's libraries: N channels, one thread each.
Status PlayClip(const SimOptions& options, RunSwitch& runSwitch) {
#ifdef KALVOR_SIM_WITH_FFMPEG
    QuietCodecLogs();
    const std::string name = ClipName(options.input);
    // Before anything is opened for writing, the store included.
    const std::vector<Tools::FileIdentity> clip = ClipIdentity(options.input);
    // The names of all channels are checked before the first one starts, so a clash on the last
    // channel's name also stops the run with nothing written.
    for (int i = 0; i < options.channels && !options.output.empty(); ++i) {
        const std::string output = OutputOf(options.output, options.channels, options.channel + i);
        if (Status status = Tools::RefuseInputAsOutput(output, clip); !status.ok()) {
            return status;
        }
    }
    // Only the first channel takes over the probe's demuxer; the others open the input again, and
    // a pipe has nothing left to give them.
    if (options.channels > 1 && ReadOnce(options.input)) {
        return Status::Usage(name + ": a pipe or device is read once; --channels " +
                             std::to_string(options.channels) + " needs a file");
    }
    ClipInfo info;
    std::unique_ptr<Demuxer> probed;
    // Probing comes before the switch is set, so a clip that cannot be read returns with the
    // switch untouched.
    if (Status status = ProbeClip(options.input, info, probed); !status.ok()) {
        return status;
    }
    // Set before the channel threads start, so that the first packet of each channel already meets
    // the switch of this run.
    if (Status status = runSwitch.Set(); !status.ok()) {
        return status;
    }
    WarnWhenNoDumpPointArmed(options);
    FILE* reports = Reports(options);
    // An --fps on the command line wins even when it is 0, which means unpaced; otherwise the
    // stream's own rate is used, and that is 0 too when the stream does not say.
    const EncoderClock clock{options.fpsGiven ? options.fps : info.frameRate, info.timeBase};
    const std::string dumpDir = CommonUtils::DumpDataPath();
    // Has to be taken before the threads start: files dumped earlier than this scan would count as
    // already there and drop out of the summary.
    const DumpFiles before = ScanDumps(dumpDir);
    if (!options.quiet) {
        std::fprintf(reports, "%s: %s %ux%u %u-bit, %d channel%s from %d%s\ndump directory: %s\n",
                     name.c_str(), info.codec.c_str(), info.width, info.height, info.bitDepth,
                     options.channels, options.channels == 1 ? "" : "s", options.channel,
                     clock.fps > 0 ? (", " + std::to_string(clock.fps) + " fps").c_str() : "",
                     Tools::TerminalText(dumpDir).c_str());
        std::fflush(reports);
    }
    // The total covers all channels: 30 frames on 4 channels make 120. With options.frames at 0
    // the total is 0 as well, since the clip's length is not known here.
    RunProgress progress(reports, !options.quiet && isatty(fileno(reports)) != 0, options.modules,
                         options.calls, dumpDir, before,
                         options.frames * static_cast<uint64_t>(options.channels));
    // Sized once, before the first thread, and never resized while they run. Each thread writes
    // only its own element, so the results need no lock, and they are read only after the joins.
    std::vector<ChannelResult> results(static_cast<size_t>(options.channels));
    std::vector<std::thread> threads;
    for (int i = 0; i < options.channels; ++i) {
        // The first channel reads on from where the probe stopped; the others
        // open the file anew.
        std::unique_ptr<Demuxer> opened = i == 0 ? std::move(probed) : nullptr;
        // The lambda refers to this function's locals, which is sound because the threads are
        // joined before the function returns. `i` is copied because the loop goes on changing it,
        // and the demuxer travels as a thread argument because `opened` ends with this pass of the
        // loop.
        threads.emplace_back(
            [&, i](std::unique_ptr<Demuxer> demuxer) {
                const int32_t channel = options.channel + i;
                ChannelResult& result = results[static_cast<size_t>(i)];
                // An exception that leaves a thread's function ends the whole process through
                // std::terminate, so running out of memory is turned into this channel's status
                // and the other channels play on.
                try {
                    result = RunClipChannel(options, channel, clock,
                                            OutputOf(options.output, options.channels, channel),
                                            std::move(demuxer), progress);
                } catch (const std::bad_alloc&) {
                    result.status = Status::Failure(name + ": channel " + std::to_string(channel) +
                                                    ": out of memory");
                }
            },
            std::move(opened));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Comes after the joins, when no channel can report a picture any more, and before the result
    // lines go to the same stream.
    progress.Finish();
    // Each failed channel says why; the last of them is the run's status.
    Status status;
    for (int i = 0; i < options.channels; ++i) {
        const ChannelResult& r = results[static_cast<size_t>(i)];
        Status channelStatus = r.status;
        // A channel that played to its end still fails if packets were undecodable. A status it
        // already carries is kept, as it says what stopped the channel.
        if (channelStatus.ok() && r.decodeErrors != 0) {
            channelStatus = Status::Failure(
                name + ": channel " + std::to_string(options.channel + i) + ": " +
                std::to_string(r.decodeErrors) + " packets the decoder could not read (above)");
        }
        if (!channelStatus.ok()) {
            // An earlier failure is reported just before a later one replaces it, so none is lost.
            // If channels 0 and 2 fail, reaching 2 reports the status of 0, and that of 2 is
            // returned.
            if (!status.ok()) {
                Tools::Report(kProgram, status, kProgram);
            }
            status = channelStatus;
        }
        if (!options.quiet) {
            std::fprintf(reports, "channel %d: %llu packets, %llu pictures, %llu HDR10+ blocks\n",
                         options.channel + i, static_cast<unsigned long long>(r.packets),
                         static_cast<unsigned long long>(r.pictures),
                         static_cast<unsigned long long>(r.hdrBlocks));
        }
    }
    // The summary is printed for failed channels too, since the others, or the failed one before
    // it stopped, may have dumped files.
    if (!options.quiet) {
        PrintDumps(reports, dumpDir, before, info.bitDepth, options, progress, runSwitch);
    }
    return status;
#else
    (void)runSwitch;  // a clip never plays, so the switch is never set
    return Status::Failure(Tools::TerminalText(options.input) +
                           ": this kalvor-codec-sim was built without FFmpeg's libraries; give "
                           "raw frames with --size, or build it where libavformat-dev is");
#endif
}

// The moving pattern, or raw frames of a file.
Status PlayPattern(const SimOptions& options, RunSwitch& runSwitch) {
    Tools::Picture420 geometry;
    // The size and depth are checked here, before an input is opened or the switch is set, and the
    // geometry then serves the source, the dumps and the summary alike.
    Status status = Tools::Picture420::Make(options.width, options.height,
                                            LayoutForDepth(options.bitDepth), geometry);
    if (!status.ok()) {
        return status;
    }
    std::unique_ptr<PictureSource> source;
    if (options.input.empty()) {
        source = MakePattern(geometry);
    } else if (status = OpenPictureFile(options.input, geometry, source); !status.ok()) {
        return status;
    }
    // An explicit count comes first, then the file's length, then the default: a file of 48 frames
    // plays 48 without a count and 30 when 30 are asked for.
    const uint64_t frames = options.frames != 0         ? options.frames
                            : source->FrameCount() != 0 ? source->FrameCount()
                                                        : kPatternFrames;
    // Set once the source is open, so a bad size or an unreadable file leaves the switch as it
    // was.
    if (status = runSwitch.Set(); !status.ok()) {
        return status;
    }
    WarnWhenNoDumpPointArmed(options);
    const std::string dumpDir = CommonUtils::DumpDataPath();
    const DumpFiles before = ScanDumps(dumpDir);
    if (!options.quiet) {
        std::printf(
            "%ux%u %u-bit %s from %s, %llu frames%s, channel %d, modules %d,%d,%d\n"
            "dump directory: %s\n",
            geometry.width(), geometry.height(), geometry.bitDepth(),
            geometry.bitDepth() > 8 ? "P010" : "NV12", source->Description().c_str(),
            static_cast<unsigned long long>(frames),
            options.fps > 0 ? (" at " + std::to_string(options.fps) + " fps").c_str() : "",
            options.channel, options.modules.decoderInput, options.modules.decoderOutput,
            options.modules.encoderInput,
            dumpDir.empty() ? "(none)" : Tools::TerminalText(dumpDir).c_str());
        std::fflush(stdout);
    }
    RunProgress progress(stdout, !options.quiet && isatty(STDOUT_FILENO) != 0, options.modules,
                         options.calls, dumpDir, before, frames);
    try {
        // Finish is called before the status is examined, so progress is closed off for a run that
        // failed as well as for one that succeeded.
        status = PlayPictures(options, geometry, *source, frames, progress);
        progress.Finish();
    } catch (const std::bad_alloc&) {
        // Any size --size takes is a picture; not every one fits in memory.
        return Status::Failure(geometry.SizeText() + " " + Tools::LayoutName(geometry.layout()) +
                               ": no memory for a frame of " +
                               std::to_string(geometry.frameBytes()) + " bytes");
    }
    // Unlike a clip, a failed pattern run prints no summary; Run then tells what became of the
    // switch.
    if (!status.ok()) {
        return status;
    }
    if (!options.quiet) {
        PrintDumps(stdout, dumpDir, before, geometry.bitDepth(), options, progress, runSwitch);
    }
    return Status::Ok();
}

// Reads the options, plays the clip or the pattern, then settles the switch. The RunSwitch lives
// in this function so that it outlasts the channels and is still there for each way of ending
// below.
Status Run(const Tools::Arguments& args) {
    SimOptions options;
    if (Status status = ReadOptions(args, options); !status.ok()) {
        return status;
    }
    // Before any thread starts: --set-for-run holds the ending signals back
    // in all of them.
    RunSwitch runSwitch(options.switchUse, options.switchValue);
    Status status =
        options.PlaysClip() ? PlayClip(options, runSwitch) : PlayPattern(options, runSwitch);
    // Checked ahead of the ordinary endings. The run's own failure is reported first, before
    // EndBySignal takes over the ending.
    if (const int signal = StopSignal(); signal != 0) {
        if (!status.ok()) {
            Tools::Report(kProgram, status, kProgram);
        }
        runSwitch.EndBySignal(signal);
    }
    // Needed for failures that skipped PrintDumps, such as a quiet run or a pattern that broke
    // off. Written limits it to runs that really changed the switch.
    if (!status.ok() && runSwitch.Written()) {
        // A run that failed still says what became of the switch, unless
        // the summary it printed has said it already.
        const std::string switchLine = runSwitch.EndLine();
        if (!switchLine.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", kProgram, switchLine.c_str());
        }
    }
    return status;
}

}  // namespace
}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

int main(int argc, char** argv) {
    namespace Sim = Vendor::Kalvor::Sim;
    namespace Tools = Vendor::Kalvor::Tools;
    // Ties the option list to Run, which RunSingleCommand gets together with the help page below.
    const Tools::Command command{Sim::SimCommandSpec(), &Sim::Run};
    const Tools::ToolPage page = {
        "plays a codec channel against libkalvordfx",
        false,
        {Tools::kParamDirEntry,
         Tools::kDumpDirEntry,
         {"KALVOR_LOG_FILE",
          "Appends the library's log lines to this file instead of standard error."},
         {"KALVOR_LOG_LEVEL", "The lowest level of log line shown: D, I (the default), W, E or F."},
         {"KALVOR_LOG_PRIVATE",
          "show: log arguments not marked public are shown, not replaced by <private>."}},
        {Tools::kStoreFile, Tools::kDumpDirFile, Tools::kCrcLogFile, Tools::kHdrLogFile,
         Tools::kRoiLogFile},
        {{"kalvor-codec-sim --input clip.mp4 --set-for-run setsave,0,1,30,1",
          "Plays clip.mp4 through a real decoder and encoder and dumps 30 packets and 30\n"
          "pictures of the decoder, one file each; the switch is put back at the end."},
         {"kalvor-codec-sim --frames 30 --set setsave,0,1,30,1",
          "Plays 30 frames of a moving pattern with the switch armed; it stays armed."}},
        {"kalvor-param(1)", "kalvor-dump(1)"},
    };
    return Tools::RunSingleCommand(Sim::kProgram, command, page, argc, argv);
}
