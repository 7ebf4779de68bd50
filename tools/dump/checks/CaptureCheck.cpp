#include "dump/checks/CaptureCheck.h"

#include "cli/InputFile.h"
#include "cli/TerminalText.h"
#include "dump/checks/ImagePlacement.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

Tools::Status CheckCapture(Capture& capture, const std::string& logPath, CaptureCheck& out,
                           void (*progress)(void* context, uint64_t frame), void* context,
                           Tools::FinalLink logLink) {
    if (Tools::Status status = ReadCrcLog(logPath, out.log, out.ignored, logLink); !status.ok()) {
        return status;
    }
    out.logRead = true;
    out.crcs.assign(capture.Frames(), FrameCrc{});
    for (uint64_t i = 0; i < capture.Frames(); ++i) {
        if (progress != nullptr) {
            progress(context, i);
        }
        if (Tools::Status status = capture.Crc(i, out.crcs[i].luma, out.crcs[i].chroma);
            !status.ok()) {
            return status;
        }
    }
    // Images carry no channel: each is placed by its own pair. A file of
    // appended frames is one channel's, in order.
    out.alignment =
        capture.PerImage() ? PlaceImages(out.crcs, out.log) : AlignWithLog(out.crcs, out.log);
    if (!out.alignment.found) {
        return Tools::Status::Failure("no captured frame is in " + Tools::TerminalText(logPath) +
                                      " (" + std::to_string(out.log.size()) +
                                      " frames): no alignment found; the log and the capture "
                                      "come from different runs or streams");
    }
    return Tools::Status::Ok();
}

CheckTally TallySteps(const CaptureCheck& check) {
    CheckTally tally;
    for (const CheckStep& step : check.alignment.steps) {
        switch (step.kind) {
            case CheckStep::kMatch:
                ++tally.match;
                break;
            case CheckStep::kMismatch:
                ++tally.mismatch;
                if (!tally.anyMismatch) {
                    tally.anyMismatch = true;
                    tally.firstMismatch = check.log[step.log].number;
                    tally.firstMismatchCapture = step.capture;
                }
                break;
            case CheckStep::kBetween:
                ++tally.between;
                break;
            case CheckStep::kNotInLog:
                ++tally.notInLog;
                break;
        }
    }
    return tally;
}

std::string AmbiguityText(const CaptureCheck& check) {
    const Alignment& alignment = check.alignment;
    if (!alignment.ambiguous) {
        return "";
    }
    if (alignment.ambiguousFrames != 0) {
        return std::to_string(alignment.ambiguousFrames) +
               " captured images fit as well at other log frames (repeated pictures): each is "
               "placed at one of them, the first free after the image before it";
    }
    if (alignment.otherFirst == alignment.firstMatch &&
        alignment.otherLast == alignment.lastMatch) {
        return "some captured frames fit as well at other log frames (repeated pictures): each is "
               "placed at the latest that fits";
    }
    return "the capture fits the log as well at log frames " +
           std::to_string(check.log[alignment.otherFirst].number) + "-" +
           std::to_string(check.log[alignment.otherLast].number) +
           " (repeated pictures): placed at the latest place that fits";
}

std::string SummaryText(uint64_t captured, const CheckTally& tally) {
    std::string text =
        std::to_string(captured) + " captured frames: " + std::to_string(tally.match) + " match, " +
        std::to_string(tally.mismatch) + " mismatch, " + std::to_string(tally.notInLog) +
        " not in the log; " + std::to_string(tally.between) +
        " log frames between them not in the capture (frames of other channels, "
        "or not dumped)";
    if (tally.anyMismatch) {
        text += "; first mismatch at log frame " + std::to_string(tally.firstMismatch);
    }
    return text;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
