// kalvor-codec-sim: one codec channel, feeding libkalvordfx at its dump
// points frame by frame, the way a decoder and an encoder behind it would.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifdef KALVOR_SIM_WITH_FFMPEG
#include "ClipChannel.h"
#endif

#include "CommonUtils.h"
#include "DataDump.h"
#include "DumpSummary.h"
#include "FrameRecord.h"
#include "Pacing.h"
#include "ParamStore.h"
#include "PictureSource.h"
#include "PlaneCrc.h"
#include "SimOptions.h"

namespace Sim = Vendor::Kalvor::Sim;
using Vendor::Kalvor::DataDump;
using Vendor::Kalvor::ImageCrc;
using Vendor::Kalvor::SaveFrameDataParameter;

namespace {

constexpr int kFailure = 1;
constexpr int kBadUsage = 2;
constexpr uint64_t kPatternFrames = 100;
constexpr double kProgressSeconds = 0.25;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "kalvor-codec-sim: %s\n", message.c_str());
    if (status == kBadUsage) {
        std::fprintf(stderr, "try 'kalvor-codec-sim --help'\n");
    }
    return status;
}

SaveFrameDataParameter Describe(const Sim::SimOptions& options, int32_t module, size_t size) {
    return Sim::FrameRecord(module, size, options.width, options.height, options.channel,
                            options.bitDepth);
}

std::string HumanBytes(uint64_t bytes) {
    char text[32];
    if (bytes >= (1u << 20)) {
        std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof(text), "%llu B", static_cast<unsigned long long>(bytes));
    }
    return text;
}

void PrintDumps(const std::string& dumpDir, const Sim::DirSizes& before, uint32_t bitDepth) {
    auto rows = Sim::Summarize(dumpDir, before, Sim::ListSizes(dumpDir), bitDepth);
    struct stat st;
    if (stat(dumpDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::printf(
            "nothing dumped: the dump directory %s does not exist (the log lines "
            "above say what failed)\n",
            dumpDir.c_str());
    } else if (rows.empty()) {
        std::printf("nothing dumped (vendor.video.mntn arms no module of this channel)\n");
    } else {
        Sim::PrintSummary(stdout, rows);
    }
}

int SetSwitch(const Sim::SimOptions& options) {
    if (!options.setSwitch) {
        return 0;
    }
    namespace Host = Vendor::Kalvor::HostPlatform;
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
// Where channel `index` of several writes its encoded stream: OUT, or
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
int PlayClip(const Sim::SimOptions& options) {
#ifdef KALVOR_SIM_WITH_FFMPEG
    Sim::QuietCodecLogs();
    Sim::ClipInfo info;
    std::string error;
    if (!Sim::ProbeClip(options.input, info, error)) {
        return Fail(kFailure, error);
    }
    if (int status = SetSwitch(options); status != 0) {
        return status;
    }
    const double fps = options.fpsGiven ? options.fps : info.frameRate;
    const std::string dumpDir = Vendor::Kalvor::CommonUtils::DumpDataPath();
    const Sim::DirSizes before = Sim::ListSizes(dumpDir);
    if (!options.quiet) {
        std::printf("%s: %s %ux%u %u-bit, %d channel%s from %d%s\ndump directory: %s\n",
                    options.input.c_str(), info.codec.c_str(), info.width, info.height,
                    info.bitDepth, options.channels, options.channels == 1 ? "" : "s",
                    options.channel, fps > 0 ? (", " + std::to_string(fps) + " fps").c_str() : "",
                    dumpDir.c_str());
        std::fflush(stdout);
    }
    std::vector<Sim::ChannelResult> results(static_cast<size_t>(options.channels));
    std::vector<std::thread> threads;
    for (int i = 0; i < options.channels; ++i) {
        threads.emplace_back([&, i] {
            const int32_t channel = options.channel + i;
            results[static_cast<size_t>(i)] = Sim::RunClipChannel(
                options, channel, fps, OutputOf(options.output, options.channels, channel));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int status = 0;
    for (int i = 0; i < options.channels; ++i) {
        const Sim::ChannelResult& r = results[static_cast<size_t>(i)];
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

}  // namespace

int main(int argc, char** argv) {
    Sim::SimOptions options;
    std::string error;
    switch (Sim::ParseOptions(argc, argv, options, error)) {
        case Sim::ParseResult::kHelp:
            std::fputs(Sim::UsageText(), stdout);
            return 0;
        case Sim::ParseResult::kBadUsage:
            return Fail(kBadUsage, error);
        case Sim::ParseResult::kRun:
            break;
    }

    if (!options.input.empty() && !options.raw) {
        return PlayClip(options);
    }
    std::unique_ptr<Sim::PictureSource> source;
    if (options.input.empty()) {
        source = Sim::MakePattern(options.width, options.height, options.bitDepth);
    } else {
        bool badUsage = false;
        source = Sim::OpenPictureFile(options.input, options.width, options.height,
                                      options.bitDepth, error, badUsage);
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

    const std::string dumpDir = Vendor::Kalvor::CommonUtils::DumpDataPath();
    const Sim::DirSizes before = Sim::ListSizes(dumpDir);
    const bool progress = !options.quiet && isatty(STDOUT_FILENO);
    if (!options.quiet) {
        std::printf(
            "%ux%u %u-bit %s from %s, %llu frames%s, channel %d, modules %d,%d,%d\n"
            "dump directory: %s\n",
            options.width, options.height, options.bitDepth, options.bitDepth > 8 ? "P010" : "NV12",
            source->Description().c_str(), static_cast<unsigned long long>(frames),
            options.fps > 0 ? (" at " + std::to_string(options.fps) + " fps").c_str() : "",
            options.channel, options.inputModule, options.outputModule, options.encoderModule,
            dumpDir.empty() ? "(none)" : dumpDir.c_str());
        std::fflush(stdout);
    }

    DataDump& dump = DataDump::GetInstance();
    const size_t lumaBytes = Sim::LumaBytes(options.width, options.height, options.bitDepth);
    std::vector<uint8_t> picture;
    std::vector<uint8_t> packet;
    std::vector<uint8_t> hdr;
    const double start = Sim::Now();
    double nextProgress = start;
    for (uint64_t n = 0; n < frames; ++n) {
        if (!source->Next(picture, error)) {
            return Fail(kFailure, error);
        }
        Sim::MakePacket(n, picture.size(), packet);
        dump.SaveFrameData(packet.data(), "DECODER_INPUT",
                           Describe(options, options.inputModule, packet.size()));
        dump.SaveFrameData(picture.data(), "DECODER_OUTPUT",
                           Describe(options, options.outputModule, picture.size()));
        dump.SaveFrameData(picture.data(), "ENCODER_INPUT",
                           Describe(options, options.encoderModule, picture.size()));

        ImageCrc crc;
        crc.lumaCrc = KalvorTools::PlaneCrc32(picture.data(), lumaBytes);
        crc.chromaCrc =
            KalvorTools::PlaneCrc32(picture.data() + lumaBytes, picture.size() - lumaBytes);
        dump.SaveCrcImgData(&crc);
        Sim::MakeHdrMetadata(n, hdr);
        dump.SaveHdrDynData(hdr.data(), static_cast<uint32_t>(hdr.size()));
        dump.SaveVencRoiData(
            "frame " + std::to_string(n) + " roi " + std::to_string(options.width / 4) + "," +
            std::to_string(options.height / 4) + "," + std::to_string(options.width / 2) + "," +
            std::to_string(options.height / 2) + " qp -3\n");

        const double now = Sim::Now();
        if (progress && (now >= nextProgress || n + 1 == frames)) {
            uint64_t dumped = Sim::BytesAdded(before, Sim::ListSizes(dumpDir));
            double elapsed = now - start;
            std::printf("\r\033[Kframe %llu/%llu  %.1f fps  %s dumped",
                        static_cast<unsigned long long>(n + 1),
                        static_cast<unsigned long long>(frames),
                        elapsed > 0 ? static_cast<double>(n + 1) / elapsed : 0.0,
                        HumanBytes(dumped).c_str());
            std::fflush(stdout);
            nextProgress = now + kProgressSeconds;
        }
        if (options.fps > 0) {
            Sim::SleepUntil(start + static_cast<double>(n + 1) / options.fps);
        }
    }
    if (progress) {
        std::printf("\n");
    }
    if (!options.quiet) {
        PrintDumps(dumpDir, before, options.bitDepth);
    }
    return 0;
}
