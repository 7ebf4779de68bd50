// kalvor-codec-sim: codec channels feeding libkalvordfx at their dump points
// frame by frame, the way a decoder and an encoder behind it would. This file
// parses the command line, sets the switch, starts the channels and prints
// what they dumped.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifdef KALVOR_SIM_WITH_FFMPEG
#include "ClipChannel.h"
#endif

#include "CommonUtils.h"
#include "DumpSummary.h"
#include "ParamStore.h"
#include "PatternChannel.h"
#include "PictureSource.h"
#include "SimOptions.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

constexpr int kFailure = 1;
constexpr int kBadUsage = 2;
constexpr uint64_t kPatternFrames = 100;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "kalvor-codec-sim: %s\n", message.c_str());
    if (status == kBadUsage) {
        std::fprintf(stderr, "try 'kalvor-codec-sim --help'\n");
    }
    return status;
}

void PrintDumps(const std::string& dumpDir, const DirSizes& before, uint32_t bitDepth) {
    auto rows = Summarize(dumpDir, before, ListSizes(dumpDir), bitDepth);
    struct stat st;
    if (stat(dumpDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::printf(
            "nothing dumped: the dump directory %s does not exist (the log lines "
            "above say what failed)\n",
            dumpDir.c_str());
    } else if (rows.empty()) {
        std::printf("nothing dumped (vendor.video.mntn arms no module of this channel)\n");
    } else {
        PrintSummary(stdout, rows);
    }
}

int SetSwitch(const SimOptions& options) {
    if (!options.setSwitch) {
        return 0;
    }
    namespace Host = HostPlatform;
    std::string detail;
    Host::StoreStatus status =
        Host::SetParameter(Host::ParameterDir(), "vendor.video.mntn", options.switchValue, &detail);
    if (status != Host::StoreStatus::kOk) {
        return Fail(
            status == Host::StoreStatus::kValueTooLong ? kBadUsage : kFailure,
            "--set: " + (detail.empty() ? std::string(Host::DescribeStatus(status)) : detail));
    }
    return 0;
}

#ifdef KALVOR_SIM_WITH_FFMPEG
// Where channel `channel` of several writes its encoded stream: OUT, or
// OUT with "-chanC" before its extension.
std::string OutputOf(const std::string& output, int channels, int32_t channel) {
    if (output.empty() || channels == 1) {
        return output;
    }
    size_t slash = output.find_last_of('/');
    size_t dot = output.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        dot = output.size();
    }
    return output.substr(0, dot) + "-chan" + std::to_string(channel) + output.substr(dot);
}
#endif

// A video file through FFmpeg's libraries: N channels, one thread each.
int PlayClip(const SimOptions& options) {
#ifdef KALVOR_SIM_WITH_FFMPEG
    QuietCodecLogs();
    ClipInfo info;
    std::string error;
    if (!ProbeClip(options.input, info, error)) {
        return Fail(kFailure, error);
    }
    if (int status = SetSwitch(options); status != 0) {
        return status;
    }
    const double fps = options.fpsGiven ? options.fps : info.frameRate;
    const std::string dumpDir = CommonUtils::DumpDataPath();
    const DirSizes before = ListSizes(dumpDir);
    if (!options.quiet) {
        std::printf("%s: %s %ux%u %u-bit, %d channel%s from %d%s\ndump directory: %s\n",
                    options.input.c_str(), info.codec.c_str(), info.width, info.height,
                    info.bitDepth, options.channels, options.channels == 1 ? "" : "s",
                    options.channel, fps > 0 ? (", " + std::to_string(fps) + " fps").c_str() : "",
                    dumpDir.c_str());
        std::fflush(stdout);
    }
    std::vector<ChannelResult> results(static_cast<size_t>(options.channels));
    std::vector<std::thread> threads;
    for (int i = 0; i < options.channels; ++i) {
        threads.emplace_back([&, i] {
            const int32_t channel = options.channel + i;
            results[static_cast<size_t>(i)] = RunClipChannel(
                options, channel, fps, OutputOf(options.output, options.channels, channel));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int status = 0;
    for (int i = 0; i < options.channels; ++i) {
        const ChannelResult& r = results[static_cast<size_t>(i)];
        if (!r.error.empty()) {
            status = Fail(kFailure, r.error);
        } else if (r.decodeErrors != 0) {
            status =
                Fail(kFailure, options.input + ": channel " + std::to_string(options.channel + i) +
                                   ": " + std::to_string(r.decodeErrors) +
                                   " packets the decoder could not read (above)");
        }
        if (!options.quiet) {
            std::printf("channel %d: %llu packets, %llu pictures, %llu HDR10+ blocks\n",
                        options.channel + i, static_cast<unsigned long long>(r.packets),
                        static_cast<unsigned long long>(r.pictures),
                        static_cast<unsigned long long>(r.hdrBlocks));
        }
    }
    if (!options.quiet) {
        PrintDumps(dumpDir, before, info.bitDepth);
    }
    return status;
#else
    return Fail(kFailure, options.input +
                              ": this kalvor-codec-sim was built without FFmpeg's libraries; give "
                              "raw frames with --size, or build it where libavformat-dev is");
#endif
}

// The moving pattern, or raw frames of a file.
int PlayPattern(const SimOptions& options) {
    std::unique_ptr<PictureSource> source;
    std::string error;
    if (options.input.empty()) {
        source = MakePattern(options.width, options.height, options.bitDepth);
    } else {
        bool badUsage = false;
        source = OpenPictureFile(options.input, options.width, options.height, options.bitDepth,
                                 error, badUsage);
        if (source == nullptr) {
            return Fail(badUsage ? kBadUsage : kFailure, error);
        }
    }
    const uint64_t frames = options.frames != 0         ? options.frames
                            : source->FrameCount() != 0 ? source->FrameCount()
                                                        : kPatternFrames;
    if (int status = SetSwitch(options); status != 0) {
        return status;
    }
    const std::string dumpDir = CommonUtils::DumpDataPath();
    const DirSizes before = ListSizes(dumpDir);
    if (!options.quiet) {
        std::printf(
            "%ux%u %u-bit %s from %s, %llu frames%s, channel %d, modules %d,%d,%d\n"
            "dump directory: %s\n",
            options.width, options.height, options.bitDepth, options.bitDepth > 8 ? "P010" : "NV12",
            source->Description().c_str(), static_cast<unsigned long long>(frames),
            options.fps > 0 ? (" at " + std::to_string(options.fps) + " fps").c_str() : "",
            options.channel, options.modules.decoderInput, options.modules.decoderOutput,
            options.modules.encoderInput, dumpDir.empty() ? "(none)" : dumpDir.c_str());
        std::fflush(stdout);
    }
    if (!PlayPictures(options, *source, frames, dumpDir, before, error)) {
        return Fail(kFailure, error);
    }
    if (!options.quiet) {
        PrintDumps(dumpDir, before, options.bitDepth);
    }
    return 0;
}

int Main(int argc, char** argv) {
    SimOptions options;
    std::string error;
    switch (ParseOptions(argc, argv, options, error)) {
        case ParseResult::kHelp:
            std::fputs(UsageText(), stdout);
            return 0;
        case ParseResult::kBadUsage:
            return Fail(kBadUsage, error);
        case ParseResult::kRun:
            break;
    }
    return !options.input.empty() && !options.raw ? PlayClip(options) : PlayPattern(options);
}

}  // namespace
}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

int main(int argc, char** argv) {
    return Vendor::Kalvor::Sim::Main(argc, argv);
}
