// check: a decoder-output capture against the decoder's CRC log, frame by
// frame, once the capture is placed in the log by its CRCs.
#include <cstdio>
#include <string>
#include <vector>

#include "Capture.h"
#include "Commands.h"
#include "CrcCheck.h"
#include "PictureOptions.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Status;

// No default case, so a compiler that warns about unhandled enumerators points at a kind added
// without a name. RunCheck's counts array is indexed by the same kinds and would have to grow with
// them.
const char* StepName(CheckStep::Kind kind) {
    switch (kind) {
        case CheckStep::kMatch:
            return "match";
        case CheckStep::kMismatch:
            return "mismatch";
        case CheckStep::kMissingFromCapture:
            return "missing from the capture";
        case CheckStep::kNotInLog:
            return "not in the log";
    }
    return "";
}

Status RunCheck(const Arguments& args) {
    CaptureOptions options;
    if (Status status = ReadCaptureOptions(args, options); !status.ok()) {
        return status;
    }
    Capture capture;
    if (Status status = capture.Open(args.operands(), options); !status.ok()) {
        return status;
    }
    // The default log is looked for beside the capture, so the capture has to be open before its
    // directory can be asked for.
    const std::string logPath =
        args.Value("--log", capture.Directory() + "/video_decode_image.crc");
    std::vector<LogFrame> log;
    uint64_t ignored = 0;
    if (Status status = ReadCrcLog(logPath, log, ignored); !status.ok()) {
        return status;
    }
    // ReadCrcLog counts lines of another form, chroma lines without their luma line, and luma
    // lines overtaken by the next one. They only earn a warning, on stderr, which keeps it out of
    // the report on stdout.
    if (ignored != 0) {
        std::fprintf(stderr, "kalvor-dump: warning: %s: %llu lines that are no CRC line ignored\n",
                     logPath.c_str(), static_cast<unsigned long long>(ignored));
    }
    // All CRC pairs are taken before any is compared: the alignment looks past the current frame
    // on both sides, to score an anchor and to find where a gap ends.
    std::vector<FrameCrc> crcs(capture.Frames());
    for (uint64_t i = 0; i < capture.Frames(); ++i) {
        if (Status status = capture.Crc(i, crcs[i].luma, crcs[i].chroma); !status.ok()) {
            return status;
        }
    }
    std::vector<CheckStep> steps;
    if (!AlignWithLog(crcs, log, steps)) {
        return Status::Failure("no captured frame is in " + logPath + " (" +
                               std::to_string(log.size()) + " frames): no alignment found");
    }
    uint64_t counts[4] = {0, 0, 0, 0};
    bool anyMismatch = false;
    uint64_t firstMismatch = 0;
    // Each captured frame has one step, and log frames skipped between them have their own. With
    // log frames 0 to 99, all different, and a capture of 40 to 99 that lost 45, captured frames 0
    // to 4 match 40 to 44, one step reports 45 missing, and captured frame 5 matches 46.
    for (const CheckStep& step : steps) {
        ++counts[step.kind];
        // Such a step has no captured frame and its capture index is a filler 0, so it must leave
        // before Describe and crcs use that index.
        if (step.kind == CheckStep::kMissingFromCapture) {
            std::printf("log frame %llu: %s\n",
                        static_cast<unsigned long long>(log[step.log].number), StepName(step.kind));
            continue;
        }
        const std::string from = capture.Describe(step.capture);
        std::printf("frame %llu%s: ", static_cast<unsigned long long>(step.capture),
                    from.empty() ? "" : (" (" + from + ")").c_str());
        if (step.kind == CheckStep::kNotInLog) {
            std::printf("%s\n", StepName(step.kind));
            continue;
        }
        const LogFrame& entry = log[step.log];
        std::printf("log frame %llu: %s", static_cast<unsigned long long>(entry.number),
                    StepName(step.kind));
        if (step.kind == CheckStep::kMismatch) {
            const FrameCrc& got = crcs[step.capture];
            std::printf(": capture luma %08x chroma %08x, log luma %08x chroma %08x", got.luma,
                        got.chroma, entry.crc.luma, entry.crc.chroma);
            // A flag of its own, since log frame 0 can be the first mismatch; the number kept is
            // the log's, not the capture's index.
            if (!anyMismatch) {
                anyMismatch = true;
                firstMismatch = entry.number;
            }
        }
        std::printf("\n");
    }
    // Match, mismatch and not in the log add up to the captured frames. Missing log frames stand
    // apart and do not fail the check: in the example above 59 of 59 match, and the result is Ok.
    std::printf(
        "%llu captured frames: %llu match, %llu mismatch, %llu not in the log; %llu log "
        "frames missing from the capture",
        static_cast<unsigned long long>(capture.Frames()),
        static_cast<unsigned long long>(counts[CheckStep::kMatch]),
        static_cast<unsigned long long>(counts[CheckStep::kMismatch]),
        static_cast<unsigned long long>(counts[CheckStep::kNotInLog]),
        static_cast<unsigned long long>(counts[CheckStep::kMissingFromCapture]));
    if (anyMismatch) {
        std::printf("; first mismatch at log frame %llu",
                    static_cast<unsigned long long>(firstMismatch));
    }
    std::printf("\n");
    // Every frame matched, or the verdict is a failure; the report says why.
    return counts[CheckStep::kMatch] == capture.Frames() ? Status::Ok() : Status::Failure("");
}

}  // namespace

const Tools::Command& CheckCommand() {
    static const Tools::Command command = {
        {"check",
         "check FILE... [--log CRC_LOG] [--size WxH] [--format F] [--port PORT]",
         "a decoder-output capture against the decoder's CRC log, frame by frame",
         "Sets a decoder-output capture against the decoder's CRC log. The log numbers\n"
         "frames from the process's first decoded frame, the capture starts where the\n"
         "switch was flipped: the capture is placed in the log by its CRCs, then each\n"
         "frame is reported as a match, a mismatch (with both CRC pairs), a log frame\n"
         "missing from the capture, or a captured frame not in the log.",
         {{"--log", nullptr, "CRC_LOG", "the decoder's CRC log",
           "video_decode_image.crc beside the capture", nullptr},
          kSizeOption,
          kFormatOption,
          kPortOption},
         1,
         Tools::kAnyNumber,
         "FILE",
         nullptr,
         "0 every captured frame matches, 1 otherwise or when no captured frame is in the "
         "log, 2 bad usage."},
        RunCheck};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
