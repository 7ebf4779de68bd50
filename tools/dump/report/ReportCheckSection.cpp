#include "ReportSections.h"

#include <vector>

#include "CaptureCheck.h"
#include "DumpName.h"
#include "HtmlText.h"
#include "ReportFigures.h"
#include "VerdictStrip.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

struct ProgressOf {
    ProgressLine* progress;
    const std::string* what;
    uint64_t total;
};

void ShowProgress(void* context, uint64_t frame) {
    const ProgressOf& of = *static_cast<const ProgressOf*>(context);
    of.progress->Show(*of.what, frame, of.total);
}

}  // namespace

using Tools::Status;

Status CheckSection(Page& page, Capture& capture, const std::string& logPath,
                    const std::string& title, CompareSource* reference, ProgressLine& progress) {
    CaptureCheck check;
    const std::string what = title + ", CRCs";
    ProgressOf of{&progress, &what, capture.Frames()};
    Status status =
        CheckCapture(capture, logPath, check, ShowProgress, &of, Tools::FinalLink::kRefuse);
    page.Put("<h3>check against " + HtmlEscape(Tools::BaseName(logPath)) + "</h3>");
    if (!status.ok()) {
        // The page says why there is no verdict; the rest of it still stands.
        page.Put("<p class=\"failure\">" + HtmlEscape(status.message()) + "</p>");
        return status.IsUsage() ? status : Status::Ok();
    }
    std::vector<CheckStep::Kind> verdicts(capture.Frames(), CheckStep::kNotInLog);
    const CheckStep* firstMismatch = nullptr;
    for (const CheckStep& step : check.alignment.steps) {
        if (step.kind == CheckStep::kBetween) {
            continue;
        }
        verdicts[step.capture] = step.kind;
        if (step.kind == CheckStep::kMismatch && firstMismatch == nullptr) {
            firstMismatch = &step;
        }
    }
    page.Put(
        "<div class=\"legend\"><span class=\"key match\"></span>match <span class=\"key "
        "mismatch\"></span>mismatch <span class=\"key notinlog\"></span>not in the log</div>");
    page.Put(VerdictStrip(verdicts));
    const std::string ambiguity = AmbiguityText(check);
    if (!ambiguity.empty()) {
        page.Put("<p>" + HtmlEscape(ambiguity) + "</p>");
    }
    std::string summary = SummaryText(capture.Frames(), TallySteps(check));
    if (firstMismatch == nullptr) {
        page.Put("<p class=\"summary\">" + HtmlEscape(summary) + "</p>");
        return Status::Ok();
    }
    const LogFrame& entry = check.log[firstMismatch->log];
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
    if (reference != nullptr && frameIndex < reference->Frames()) {
        PlanarFrame planar;
        if (Status read = reference->Read(frameIndex, planar); !read.ok()) {
            return read;
        }
        std::string referenceFigure;
        if (Status made =
                PlanarFigure(planar, "reference frame " + Count(frameIndex), referenceFigure);
            !made.ok()) {
            return made;
        }
        block += referenceFigure;
    }
    block += "<table><tr><th></th><th>luma CRC</th><th>chroma CRC</th></tr><tr><td>log frame " +
             Count(entry.number) + "</td><td>" + Hex(entry.crc.luma) + "</td><td>" +
             Hex(entry.crc.chroma) + "</td></tr><tr><td>captured frame " + Count(frameIndex) +
             "</td><td>" + Hex(got.luma) + "</td><td>" + Hex(got.chroma) +
             "</td></tr></table></div>";
    page.Put(block);
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
