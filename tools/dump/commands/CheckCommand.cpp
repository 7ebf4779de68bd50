// check: a decoder-output capture against the decoder's CRC log, frame by
// frame, once the capture is placed in the log by its CRCs.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/JsonWriter.h"
#include "cli/LibraryNames.h"
#include "cli/TerminalText.h"
#include "dump/checks/CaptureCheck.h"
#include "dump/checks/CrcCheck.h"
#include "dump/commands/Commands.h"
#include "dump/commands/PictureOptions.h"
#include "dump/pictures/Capture.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Status;
using Tools::TerminalText;

constexpr Tools::OptionSpec kLog = Tools::PathValued("--log", "CRC_LOG", "the decoder's CRC log",
                                                     "video_decode_image.crc beside the capture");
// Codecs whose CRCs cover the whole allocated planes, padding included.
constexpr Tools::OptionSpec kCrcArea = Tools::Choice(
    "--crc-area", "AREA", "visible|buffer",
    "what the log's CRCs cover: the visible rows, or the whole buffer with its padding", "visible");
constexpr Tools::OptionSpec kJson =
    Tools::Flag("--json", "JSON lines, for scripts: one per frame, then a summary");

using Count = unsigned long long;

const char* ReasonKey(CheckStep::Reason reason) {
    switch (reason) {
        case CheckStep::kBeforeLog:
            return "before_log";
        case CheckStep::kAfterLog:
            return "after_log";
        case CheckStep::kNoRoom:
            return "no_room";
        case CheckStep::kElsewhere:
            return "elsewhere";
        case CheckStep::kNoReason:
            break;
    }
    return "";
}

std::string ReasonText(const CheckStep& step, const std::vector<LogFrame>& log) {
    switch (step.reason) {
        case CheckStep::kBeforeLog:
            return "captured before the log's first frame (log frame " +
                   std::to_string(log.front().number) +
                   "): a frame of an earlier run, the log starts anew with each process";
        case CheckStep::kAfterLog:
            return "captured after the log's last frame (log frame " +
                   std::to_string(log.back().number) + "): the log ends before the capture";
        case CheckStep::kNoRoom:
            return "no log frame is left between its neighbours' (a frame the log lacks)";
        case CheckStep::kElsewhere:
            return "its CRCs are log frame " + std::to_string(log[step.log].number) +
                   "'s, out of order (a frame of another run, or a repeat)";
        case CheckStep::kNoReason:
            break;
    }
    return "";
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

// Writes the steps, a line (or JSON object) each; log frames between
// captured ones as one line per run of them. The counts are TallySteps'.
class Report {
public:
    Report(bool json, const Capture& capture, const std::vector<LogFrame>& log,
           const std::vector<FrameCrc>& crcs)
        : json_(json), capture_(capture), log_(log), crcs_(crcs) {}

    void Step(const CheckStep& step) {
        if (step.kind == CheckStep::kBetween) {
            if (runLength_ != 0 && step.log == runFirst_ + runLength_) {
                ++runLength_;
            } else {
                EndRun();
                runFirst_ = step.log;
                runLength_ = 1;
            }
            return;
        }
        EndRun();
        const std::string from = capture_.Describe(step.capture);
        Tools::JsonWriter line;
        if (json_) {
            line.Object().Unsigned("frame", step.capture);
            if (!from.empty()) {
                line.FileName("file", from);
            }
        } else {
            std::printf("frame %llu%s: ", static_cast<Count>(step.capture),
                        from.empty() ? "" : (" (" + TerminalText(from) + ")").c_str());
        }
        if (step.kind == CheckStep::kNotInLog) {
            if (json_) {
                line.Text("verdict", "not_in_log").Text("reason", ReasonKey(step.reason));
                if (step.reason == CheckStep::kElsewhere) {
                    line.Unsigned("same_as_log_frame", log_[step.log].number);
                }
                line.End().WriteLineTo(stdout);
            } else {
                std::printf("not in the log: %s\n", ReasonText(step, log_).c_str());
            }
            return;
        }
        const LogFrame& entry = log_[step.log];
        const bool match = step.kind == CheckStep::kMatch;
        const FrameCrc& got = crcs_[step.capture];
        if (json_) {
            line.Unsigned("log_frame", entry.number).Text("verdict", match ? "match" : "mismatch");
            if (!match) {
                line.Text("capture_luma", Hex(got.luma))
                    .Text("capture_chroma", Hex(got.chroma))
                    .Text("log_luma", Hex(entry.crc.luma))
                    .Text("log_chroma", Hex(entry.crc.chroma));
            }
            line.End().WriteLineTo(stdout);
        } else if (match) {
            std::printf("log frame %llu: match\n", static_cast<Count>(entry.number));
        } else {
            std::printf(
                "log frame %llu: mismatch: capture luma %s chroma %s, log luma %s chroma %s\n",
                static_cast<Count>(entry.number), Hex(got.luma).c_str(), Hex(got.chroma).c_str(),
                Hex(entry.crc.luma).c_str(), Hex(entry.crc.chroma).c_str());
        }
    }

    void EndRun() {
        if (runLength_ == 0) {
            return;
        }
        const Count first = log_[runFirst_].number;
        const Count last = log_[runFirst_ + runLength_ - 1].number;
        if (json_) {
            Tools::JsonWriter line;
            line.Object()
                .Unsigned("log_frame", first)
                .Unsigned("last_log_frame", last)
                .Text("verdict", "between")
                .End()
                .WriteLineTo(stdout);
        } else if (runLength_ == 1) {
            std::printf("log frame %llu: not in the capture\n", first);
        } else {
            std::printf("log frames %llu-%llu: not in the capture\n", first, last);
        }
        runLength_ = 0;
    }

private:
    bool json_;
    const Capture& capture_;
    const std::vector<LogFrame>& log_;
    const std::vector<FrameCrc>& crcs_;
    uint64_t runFirst_ = 0;   // log index of the current run of frames between
    uint64_t runLength_ = 0;  // 0: none
};

Status RunCheck(const Arguments& args) {
    const bool json = args.Has(kJson);
    CaptureOptions options;
    if (Status status = ReadCaptureOptions(args, options); !status.ok()) {
        return status;
    }
    // The table allows only the two names.
    options.crcArea = args.Value(kCrcArea) == "buffer" ? CrcArea::kBuffer : CrcArea::kVisible;
    options.crcLog = args.Value(kLog);
    CrcLogs logs;  // the one reading of the log, for the buffer and the check alike
    options.logs = &logs;
    options.stopOnDoubt = false;
    options.sayBuffer = false;
    Capture capture;
    const Status opened = capture.Open(args.operands(), options);
    const HeldCrcLog* held = opened.ok() ? capture.Log().get() : nullptr;
    const bool logRead = held != nullptr && held->status.ok();
    if (logRead && capture.Decision().by == LayoutDecision::By::kDoubt &&
        !LogHoldsNone(capture.Decision())) {
        // A verdict would rest on a guess. Where the log holds no frame of
        // any buffer that fits, the check says so whichever is read.
        return DoubtAsUsage(capture.Question(), capture.Decision());
    }
    for (const CaptureNote& note : capture.Said()) {
        SayNote(stderr, note);
    }
    if (!opened.ok()) {
        return opened;
    }
    CaptureCheck check;
    const Status checked = CheckCapture(capture, check);
    if (check.held != nullptr && check.held->ignored != 0) {
        std::fprintf(stderr, "kalvor-dump: warning: %s: %llu lines that are no CRC line ignored\n",
                     TerminalText(check.held->path).c_str(),
                     static_cast<Count>(check.held->ignored));
    }
    const Alignment& alignment = check.alignment;
    if (!checked.ok()) {
        if (json && check.held != nullptr && !alignment.found) {
            Tools::JsonWriter line;
            line.Object()
                .Unsigned("captured", capture.Frames())
                .Unsigned("log_frames", check.log().size())
                .Bool("aligned", false)
                .Text("verdict", "unverified")
                .End()
                .WriteLineTo(stdout);
        }
        return checked;
    }
    const std::vector<LogFrame>& log = check.log();
    Report report(json, capture, log, check.crcs);
    for (const CheckStep& step : alignment.steps) {
        report.Step(step);
    }
    report.EndRun();
    // The counts are the report page's too.
    const CheckTally tally = TallySteps(check);
    const char* verdict = tally.mismatch != 0   ? "mismatch"
                          : tally.notInLog != 0 ? "unverified"
                                                : "match";
    if (json) {
        Tools::JsonWriter line;
        line.Object()
            .Unsigned("captured", capture.Frames())
            .Unsigned("log_frames", log.size())
            .Bool("aligned", true)
            .Unsigned("match", tally.match)
            .Unsigned("mismatch", tally.mismatch)
            .Unsigned("not_in_log", tally.notInLog)
            .Unsigned("between", tally.between);
        if (tally.anyMismatch) {
            line.Unsigned("first_mismatch", tally.firstMismatch);
        } else {
            line.Null("first_mismatch");
        }
        line.Bool("ambiguous", alignment.ambiguous);
        if (alignment.ambiguousFrames != 0) {
            line.Unsigned("ambiguous_frames", alignment.ambiguousFrames);
        } else if (alignment.ambiguous) {
            line.Numbers("also_fits_log_frames",
                         {log[alignment.otherFirst].number, log[alignment.otherLast].number});
        }
        line.Text("verdict", verdict).End().WriteLineTo(stdout);
    } else {
        const std::string ambiguity = AmbiguityText(check);
        if (!ambiguity.empty()) {
            std::printf("%s\n", ambiguity.c_str());
        }
        std::printf("%s\n", SummaryText(capture.Frames(), tally).c_str());
        if (tally.notInLog != 0) {
            std::printf("%llu captured frames cannot be verified against this log\n",
                        tally.notInLog);
        }
    }
    // Every frame matched, or the verdict is a failure; the report says why.
    return tally.match == capture.Frames() ? Status::Ok() : Status::Failure("");
}

}  // namespace

const Tools::Command& CheckCommand() {
    static const Tools::Command command = {
        {"check",
         "check FILE... [--log CRC_LOG] [--json] [--crc-area AREA] [--size WxH] [--format F] "
         "[--stride BYTES] [--plane-height ROWS] [--port PORT]",
         "a decoder-output capture against the decoder's CRC log, frame by frame",
         "Sets a decoder-output capture against the decoder's CRC log. The log numbers\n"
         "frames from the process's first decoded frame and holds every channel of the\n"
         "process; the capture starts where the switch was flipped. The capture is placed\n"
         "in the log by its CRCs, as an ordered part of it, then each frame is reported: a\n"
         "match, a mismatch (with both CRC pairs), or not in the log (with the reason: an\n"
         "earlier run's frame, after the log's end, out of order). Log frames between\n"
         "captured ones (other channels' pictures, frames not dumped) are counted apart.",
         {kLog, kJson, kCrcArea, kSizeOption, kFormatOption, kStrideOption, kPlaneHeightOption,
          kPortOption},
         1,
         Tools::kAnyNumber,
         "FILE",
         nullptr,
         "0 every captured frame matches, 1 a mismatch, frames that cannot be verified "
         "against the log, or no captured frame in it, 2 bad usage."},
        RunCheck};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
