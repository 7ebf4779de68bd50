/*
 * Runs the CRC check of one capture and turns its result into page markup: a strip of verdicts, a
 * table of the frames that did not match, and the first mismatch in detail. CheckForReport fills a
 * CaptureCheck; CheckSection takes that result with the status the check ended in, and walks its
 * alignment steps, which tie captured frames to log entries. Frame indexes count from the
 * capture's first frame throughout, and the same index is used to read the two compare sources.
 * Markup goes to the page piece by piece, so an error returned midway leaves the earlier pieces
 * written.
 */
#include "dump/report/ReportSections.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "dump/checks/Compare.h"
#include "dump/checks/DiffPicture.h"

#include "dump/checks/CaptureCheck.h"
#include "dump/checks/CheckWords.h"
#include "dump/report/HtmlText.h"
#include "dump/report/ReportFigures.h"
#include "dump/report/VerdictStrip.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// Mismatches and unverifiable frames listed beneath the strip, at most
// this many; the rest counted.
constexpr uint64_t kListedFrames = 100;

// Joins the three planes in one line, such as "Y 41.20 dB, U identical, V 43.07 dB". An identical
// plane is worded, since with no error between the pictures PSNR has no finite value to print.
std::string PsnrText(const PlanePsnr& psnr) {
    std::string text;
    const char* names[] = {"Y", "U", "V"};
    for (int p = 0; p < 3; ++p) {
        char value[48];
        if (psnr.identical[p]) {
            std::snprintf(value, sizeof(value), "%s identical", names[p]);
        } else {
            std::snprintf(value, sizeof(value), "%s %.2f dB", names[p], psnr.db[p]);
        }
        text += (p == 0 ? "" : ", ") + std::string(value);
    }
    return text;
}

using Tools::Status;

// Every mismatch and every frame that cannot be verified, by captured
// frame: where it stands in the log, both CRC pairs, and PSNR where a
// reference is given.
Status PutUnmatched(Page& page, const CaptureCheck& check, CompareSource* self,
                    CompareSource* reference) {
    // Counted in full before the table is built: zero leaves the page without an empty table, and
    // the row loop stops early, so it could not supply the total itself.
    uint64_t unmatched = 0;
    for (const CheckStep& step : check.alignment.steps) {
        unmatched += step.kind == CheckStep::kMismatch || step.kind == CheckStep::kNotInLog;
    }
    if (unmatched == 0) {
        return Status::Ok();
    }
    // PSNR needs both pictures, so with either source null the column is left out of the header
    // here and of each row below.
    const bool psnr = self != nullptr && reference != nullptr;
    std::string table =
        "<table class=\"unmatched\"><tr><th>captured frame</th><th>verdict</th><th>log "
        "frame</th><th>log CRCs (luma, chroma)</th><th>captured CRCs (luma, chroma)</th>" +
        std::string(psnr ? "<th>PSNR against the reference</th>" : "") + "</tr>";
    uint64_t listed = 0;
    for (const CheckStep& step : check.alignment.steps) {
        if (step.kind != CheckStep::kMismatch && step.kind != CheckStep::kNotInLog) {
            continue;
        }
        // The old value is compared, so rows 1 to 100 pass and the 101st unmatched step ends the
        // loop. With 130 unmatched frames the table has 100 rows and the note below says 30 more
        // of 130. Stopping here also bounds the frames read for PSNR.
        if (listed++ == kListedFrames) {
            break;
        }
        // A mismatch has a log entry it was set against, so step.log can index the log. A frame
        // not in the log shows its reason in that column instead, and a dash for the log's CRCs.
        const bool placed = step.kind == CheckStep::kMismatch;
        const FrameCrc& got = check.crcs[step.capture];
        std::string logFrame = "-";
        std::string logCrcs = "-";
        if (placed) {
            const LogFrame& entry = check.log()[step.log];
            logFrame = Count(entry.number);
            logCrcs = Hex(entry.crc.luma) + " " + Hex(entry.crc.chroma);
        } else {
            logFrame = ReasonLabel(step.reason);
            // Only this reason makes use of step.log for a frame without a place, and the index is
            // held against the log's size before it is used; otherwise the label stands alone.
            if (step.reason == CheckStep::kElsewhere && step.log < check.log().size()) {
                logFrame += " (" + Count(check.log()[step.log].number) + ")";
            }
        }
        table += "<tr class=\"" + std::string(placed ? "mismatch" : "notinlog") + "\"><td>" +
                 Count(step.capture) + "</td><td>" + (placed ? "mismatch" : "cannot be verified") +
                 "</td><td>" + HtmlEscape(logFrame) + "</td><td>" + logCrcs + "</td><td>" +
                 Hex(got.luma) + " " + Hex(got.chroma) + "</td>";
        if (psnr) {
            std::string cell = "-";
            // The capture and the reference can differ in length. A frame past the end of either
            // keeps the dash and is not read.
            if (step.capture < self->Frames() && step.capture < reference->Frames()) {
                PlanePsnr value;
                if (Status compared = CompareFrame(*self, *reference, step.capture, value);
                    !compared.ok()) {
                    // A failed comparison ends the section with its error. The table is still only
                    // a string at this point, so no part of it has reached the page.
                    return compared;
                }
                cell = PsnrText(value);
            }
            table += "<td>" + cell + "</td>";
        }
        table += "</tr>";
    }
    table += "</table>";
    if (unmatched > kListedFrames) {
        table += "<p>" + Count(unmatched - kListedFrames) + " more not listed (" +
                 Count(unmatched) + " in all)</p>";
    }
    page.Put(table);
    return Status::Ok();
}

}  // namespace

Status CheckForReport(Capture& capture, const std::string& title, ProgressLine& progress,
                      CaptureCheck& check) {
    // The callback gets its state through the void pointer, so the lambda captures nothing. This
    // object is a local of the function and lives until CheckCapture has returned, which covers
    // every use made during the call.
    struct ProgressOf {
        ProgressLine* progress;
        std::string what;
        uint64_t total;
    } of{&progress, title + ", CRCs", capture.Frames()};
    auto show = [](void* context, uint64_t frame) {
        const ProgressOf& shown = *static_cast<const ProgressOf*>(context);
        shown.progress->Show(shown.what, frame, shown.total);
    };
    return CheckCapture(capture, check, show, &of);
}

// Either source may be null: without `reference` there is no PSNR, reference picture or
// difference, and without `self` the reference picture is still shown but not the other two.
// Errors in reading or drawing pictures are returned, while a check that failed is reported on the
// page, unless it failed for bad usage.
Status CheckSection(Page& page, Capture& capture, const CaptureCheck& check, const Status& checked,
                    CompareSource* self, CompareSource* reference) {
    page.Put("<h3>check against " + HtmlEscape(Tools::BaseName(capture.Log().place().path)) +
             "</h3>");
    if (!checked.ok()) {
        // The page says why there is no verdict; the rest of it still stands.
        page.Put("<p class=\"failure\">" + HtmlEscape(checked.message()) + "</p>");
        // Bad usage is passed up to the caller. Any other failure counts as handled once its
        // message is on the page, and returning here keeps the code below from using a check that
        // has no result.
        return checked.IsUsage() ? checked : Status::Ok();
    }
    // One slot for each captured frame, filled in advance, so a frame that no step names is drawn
    // as not in the log and has no log number for the ticks.
    std::vector<CheckStep::Kind> verdicts(capture.Frames(), CheckStep::kNotInLog);
    std::vector<uint64_t> logFrames(capture.Frames(), kNoLogFrame);
    const CheckStep* firstMismatch = nullptr;
    for (const CheckStep& step : check.alignment.steps) {
        // Skipped before step.capture is used as an index: such a step gives no captured frame a
        // verdict.
        if (step.kind == CheckStep::kBetween) {
            continue;
        }
        verdicts[step.capture] = step.kind;
        // Matches and mismatches both have a log entry, whose own number goes to the ticks. That
        // number comes from the entry and need not equal step.log, the entry's position.
        if (step.kind != CheckStep::kNotInLog) {
            logFrames[step.capture] = check.log()[step.log].number;
        }
        // Keeps the first in step order. The pointer refers into check.alignment.steps, which
        // stays unchanged for the whole call.
        if (step.kind == CheckStep::kMismatch && firstMismatch == nullptr) {
            firstMismatch = &step;
        }
    }
    page.Put(
        "<div class=\"legend\"><span class=\"key match\"></span>match <span class=\"key "
        "mismatch\"></span>mismatch <span class=\"key notinlog\"></span>not in the log</div>");
    const StripTickRows ticks = StripTicks(logFrames);
    page.Put("<div class=\"strip\">" + ticks.logRow + VerdictStrip(verdicts) + ticks.captureRow +
             "</div>");
    if (Status listed = PutUnmatched(page, check, self, reference); !listed.ok()) {
        return listed;
    }
    const std::string ambiguity = AmbiguityText(check);
    if (!ambiguity.empty()) {
        page.Put("<p>" + HtmlEscape(ambiguity) + "</p>");
    }
    std::string summary = SummaryText(capture.Frames(), TallySteps(check));
    // Frames that are not in the log do not lead to a detail block; without a mismatch the summary
    // ends the section even if the table above has rows.
    if (firstMismatch == nullptr) {
        page.Put("<p class=\"summary\">" + HtmlEscape(summary) + "</p>");
        return Status::Ok();
    }
    const LogFrame& entry = check.log()[firstMismatch->log];
    const uint64_t frameIndex = firstMismatch->capture;
    summary += " (captured frame " + Count(frameIndex) + ")";
    page.Put("<p class=\"summary\">" + HtmlEscape(summary) + "</p>");
    std::vector<uint8_t> frame;
    if (Status read = capture.Read(frameIndex, frame); !read.ok()) {
        return read;
    }
    std::string figure;
    if (Status made = Figure(
            frame.data(), capture.picture(),
            "captured frame " + Count(frameIndex) + " (log frame " + Count(entry.number) + ")",
            figure);
        !made.ok()) {
        return made;
    }
    const FrameCrc& got = check.crcs[frameIndex];
    std::string block = "<div class=\"mismatch-detail\" id=\"first-mismatch\">" + figure;
    // A reference that ends before this frame adds no picture, and the block goes on with the CRC
    // table.
    if (reference != nullptr && frameIndex < reference->Frames()) {
        PlanarFrame planar;
        if (Status read = reference->Read(frameIndex, planar); !read.ok()) {
            return read;
        }
        std::string referenceFigure;
        // The reference's own number: it may begin before the capture.
        const std::string referenceFrame =
            "reference frame " + Count(frameIndex + reference->FirstFrame());
        if (Status made = PlanarFigure(planar, referenceFrame, referenceFigure); !made.ok()) {
            return made;
        }
        block += referenceFigure;
        // Where the two differ, as compare --diff draws it, at most the
        // width of the page's charts.
        PlanarFrame captured;
        // The difference needs the captured frame in planar form as well, which comes from `self`;
        // the bytes read above served only the thumbnail.
        if (self != nullptr && frameIndex < self->Frames()) {
            if (Status read = self->Read(frameIndex, captured); !read.ok()) {
                return read;
            }
            DiffPicture diff;
            MakeDiffPicture(captured, planar, Matrix::kBt601, DiffPlane::kAll,
                            {"A: captured frame " + Count(frameIndex), "B: " + referenceFrame,
                             "difference (Y, U and V)"},
                            diff);
            std::string uri;
            if (Status made = PngDataUri(diff.width, diff.height, diff.rgb, uri); !made.ok()) {
                return made;
            }
            // Limits the displayed size only; the PNG keeps all its pixels, and a narrower picture
            // is not enlarged. The height follows in 64 bits, multiplied before dividing:
            // 1920x1080 is shown as 760x427, the fraction dropped.
            const uint32_t shownWidth = std::min<uint32_t>(diff.width, 760);
            const uint64_t shownHeight = uint64_t{diff.height} * shownWidth / diff.width;
            const std::string caption = DiffCountText(diff, DiffPlane::kAll);
            block += "<figure class=\"difference\"><img src=\"" + uri + "\" width=\"" +
                     Count(shownWidth) + "\" height=\"" + Count(shownHeight) + "\" alt=\"" +
                     HtmlEscape(caption) + "\"><figcaption>" + HtmlEscape(caption) +
                     "</figcaption></figure>";
        }
    }
    block += "<table><tr><th></th><th>luma CRC</th><th>chroma CRC</th></tr><tr><td>log frame " +
             Count(entry.number) + "</td><td>" + Hex(entry.crc.luma) + "</td><td>" +
             Hex(entry.crc.chroma) + "</td></tr><tr><td>captured frame " + Count(frameIndex) +
             "</td><td>" + Hex(got.luma) + "</td><td>" + Hex(got.chroma) +
             "</td></tr></table></div>";
    // The block is put in one piece after all reads have succeeded, so an error above leaves no
    // unclosed detail block on the page.
    page.Put(block);
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
