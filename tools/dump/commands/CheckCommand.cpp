// check: a decoder-output capture against the decoder's CRC log, frame by
// frame, once the capture is placed in the log by its CRCs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/LibraryNames.h"
#include "cli/TerminalText.h"
#include "dump/checks/CaptureCheck.h"
#include "dump/checks/CrcCheck.h"
#include "dump/commands/CheckReport.h"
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
    const std::unique_ptr<CheckWriter> writer = json ? JsonCheckWriter() : TextCheckWriter();
    if (!checked.ok()) {
        if (check.held != nullptr && !check.alignment.found) {
            writer->Unaligned(capture.Frames(), check.log().size());
        }
        return checked;
    }
    WriteCheck(*writer, capture, check);
    // Every frame matched, or the verdict is a failure; the report says why.
    const CheckTally tally = TallySteps(check);
    return tally.match == capture.Frames() ? Status::Ok() : Status::Failure("");
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. It asks for at least one FILE and sets no upper limit.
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
