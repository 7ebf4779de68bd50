/*
 * Takes a CRC pair from each captured frame, places the pairs in the decoder's log, and turns the
 * resulting steps into counts and sentences. CheckCapture comes first: it points the check at the
 * held log and fills the alignment, which TallySteps and AmbiguityText then read. Steps refer to
 * log entries by index, while the texts show the log's own frame numbers, so each index is looked
 * up in the log before it is printed. The log stays with its holder, which must outlive the check.
 */
#include "dump/checks/CaptureCheck.h"

#include "cli/InputFile.h"
#include "cli/TerminalText.h"
#include "dump/checks/ImagePlacement.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

Tools::Status CheckCapture(Capture& capture, CaptureCheck& out,
                           void (*progress)(void* context, uint64_t frame), void* context) {
    const HeldCrcLog* log = capture.Log().get();
    if (log == nullptr || log->missing) {
        return Tools::Status::Failure(
            "no CRC log: " + Tools::TerminalText(capture.Log().place().path) +
            " is not there; give the decoder's log with --log FILE");
    }
    // Returned before `held` is set, so the caller can tell an unreadable log from a capture that
    // does not fit.
    if (!log->status.ok()) {
        return log->status;
    }
    // Set before the placement below, because out.log() reads through this pointer.
    out.held = log;
    // One zeroed pair per frame, so that each CRC is written in place by index. When a frame
    // fails, the pairs after it stay zero and the alignment is not computed.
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
    out.alignment = capture.PerImage()
                        ? PlaceImages(out.crcs, out.log())
                        : AlignWithLog(out.crcs, out.log(), kAlignCellBudget, &log->Positions());
    if (out.alignment.found) {
        return Tools::Status::Ok();
    }
    const std::string none = "no captured frame is in " + Tools::TerminalText(log->path) + " (" +
                             std::to_string(log->frames.size()) + " frames)";
    LayoutReading best;
    const Tools::Picture420& stored = capture.stored();
    // The buffers weighed include the other depth's: a format given (or read
    // from the name) that puts nothing in the log is answered as a wrong
    // stride is, since a 10-bit capture read as nv12 is no other run's.
    LayoutQuestion anyDepth = capture.Question();
    anyDepth.layoutKnown = false;
    // BestInLog fills `best`, so it has to be tested first. Another reading is offered only when
    // its layout, stride or plane height differs from the one in use; otherwise the advice would
    // be to read the capture as it was just read.
    if (BestInLog(anyDepth, *log, capture.Area(), best) &&
        (best.buffer.layout() != stored.layout() || best.buffer.stride() != stored.stride() ||
         best.buffer.planeHeight() != stored.planeHeight())) {
        const bool format = best.buffer.layout() != stored.layout();
        return Tools::Status::Failure(
            none + " read as " + (stored.packed() ? std::string("packed") : stored.BufferText()) +
            "; read as " + ReadingText(best, format) + ", " + std::to_string(best.inLog) + " of " +
            std::to_string(best.sampled) + " sampled frames are: " + PinText(best.buffer, format));
    }
    return Tools::Status::Failure(none +
                                  ": no alignment found, and no buffer the pictures may lie in "
                                  "puts a frame there; the log and the capture come from "
                                  "different runs or streams");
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
                // A flag of its own marks the first mismatch, since 0 is a possible frame number.
                // Later mismatches only raise the count, so the first in step order is kept.
                if (!tally.anyMismatch) {
                    tally.anyMismatch = true;
                    // step.log is a position in the log: position 2 of a log whose entries are
                    // numbered 100, 101, 102 gives 102.
                    tally.firstMismatch = check.log()[step.log].number;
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
    // A count of ambiguous frames is answered first, and the first and last positions are then not
    // read.
    if (alignment.ambiguousFrames != 0) {
        return std::to_string(alignment.ambiguousFrames) +
               " captured images fit as well at other log frames (repeated pictures): each is "
               "placed at one of them, the first free after the image before it";
    }
    // The other fit has the same ends as the chosen one, so its range would name the place already
    // taken; only frames inside it can differ.
    if (alignment.otherFirst == alignment.firstMatch &&
        alignment.otherLast == alignment.lastMatch) {
        return "some captured frames fit as well at other log frames (repeated pictures): each is "
               "placed at the latest that fits";
    }
    // Positions 3 and 9 in a log numbered from 100 without gaps read as "103-109".
    return "the capture fits the log as well at log frames " +
           std::to_string(check.log()[alignment.otherFirst].number) + "-" +
           std::to_string(check.log()[alignment.otherLast].number) +
           " (repeated pictures): placed at the latest place that fits";
}

// The captured total comes from the caller and is not summed from the tally, whose `between`
// counts log frames and not captured ones.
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
