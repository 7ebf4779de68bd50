// report: one dump directory as one self-contained HTML page: its files as
// ls lists them, a filmstrip of each picture capture, check's verdict per
// frame, PSNR against a reference, the HDR10+ records as charts and the
// ROI log. The page is written as it is made, a section at a time; each
// capture is read a frame at a time, so memory follows the pictures, not
// the directory.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Capture.h"
#include "CaptureCheck.h"
#include "Commands.h"
#include "Compare.h"
#include "CompareSource.h"
#include "DumpDirectory.h"
#include "DumpListing.h"
#include "HdrCharts.h"
#include "HtmlText.h"
#include "OutputFile.h"
#include "PictureOptions.h"
#include "Printable.h"
#include "ProgressLine.h"
#include "ReportLogSections.h"
#include "ReportPage.h"
#include "SvgChart.h"
#include "Thumbnail.h"
#include "VerdictStrip.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::DumpKind;
using Tools::Status;

constexpr uint32_t kThumbWidth = 160;
constexpr uint32_t kThumbHeight = 120;

struct ProgressOf {
    ProgressLine* progress;
    const std::string* what;
    uint64_t total;
};

void ShowProgress(void* context, uint64_t frame) {
    const ProgressOf& of = *static_cast<const ProgressOf*>(context);
    of.progress->Show(*of.what, frame, of.total);
}

// One picture capture of the directory: a whole-video dump, or the images
// of one port in one capture of the image series.
struct PictureCapture {
    std::string title;
    std::string port;
    std::vector<std::string> paths;
};

std::vector<PictureCapture> FindCaptures(const std::string& dir, const DumpListing& listing) {
    std::vector<PictureCapture> captures;
    std::map<std::pair<uint32_t, std::string>, size_t> imageCaptures;
    for (const ListedDump& dump : listing.files) {
        const Tools::DumpName& name = dump.file.dump;
        if (!dump.picture || dump.frames == 0) {
            continue;
        }
        const std::string path = dir + "/" + dump.file.name;
        if (name.kind == DumpKind::kWholeVideo) {
            captures.push_back({dump.file.name, name.port, {path}});
        } else if (name.kind == DumpKind::kImage) {
            auto key = std::make_pair(dump.capture, name.port);
            auto found = imageCaptures.find(key);
            if (found == imageCaptures.end()) {
                imageCaptures[key] = captures.size();
                captures.push_back(
                    {"images of " + name.port + ", capture " + std::to_string(dump.capture),
                     name.port,
                     {}});
                found = imageCaptures.find(key);
            }
            captures[found->second].paths.push_back(path);
        }
    }
    return captures;
}

// Frame indexes spread evenly over `frames`, the first and the last among
// them.
std::vector<uint64_t> SpreadFrames(uint64_t frames, uint64_t count) {
    std::vector<uint64_t> picked;
    count = std::min(frames, count);
    for (uint64_t i = 0; i < count; ++i) {
        picked.push_back(count == 1 ? 0 : i * (frames - 1) / (count - 1));
    }
    return picked;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

std::string Count(uint64_t value) {
    return std::to_string(value);
}

// A figure of one picture: its thumbnail and a caption.
Status Figure(const uint8_t* frame, const Tools::Picture420& picture, const std::string& caption,
              std::string& html) {
    Thumbnail thumbnail;
    MakeThumbnail(frame, picture, kThumbWidth, kThumbHeight, Matrix::kBt601, thumbnail);
    std::string uri;
    if (Status status = PngDataUri(thumbnail.width, thumbnail.height, thumbnail.rgb, uri);
        !status.ok()) {
        return status;
    }
    html = "<figure><img src=\"" + uri + "\" width=\"" + Count(thumbnail.width) + "\" height=\"" +
           Count(thumbnail.height) + "\" alt=\"" + HtmlEscape(caption) + "\"><figcaption>" +
           HtmlEscape(caption) + "</figcaption></figure>";
    return Status::Ok();
}

// A figure of a planar frame (a reference's), through the dump layout of
// its depth.
Status PlanarFigure(const PlanarFrame& frame, const std::string& caption, std::string& html) {
    std::vector<uint8_t> dumped;
    Tools::Picture420 picture;
    ToDumpLayout(frame, dumped, picture);
    return Figure(dumped.data(), picture, caption, html);
}

struct Options {
    std::string dir;
    std::string against;  // the reference, or empty
    CaptureOptions reference;
    uint64_t thumbnails = 8;
};

// check's verdict on a decoder-output capture, with the first mismatch's
// picture beside what the log says of it and, given a reference, beside
// the reference's picture of that frame.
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

// PSNR of each frame against the reference, as compare sets them: frame by
// frame from the first.
Status PsnrSection(Page& page, const std::vector<std::string>& paths, const Options& options,
                   const std::string& title, ProgressLine& progress) {
    page.Put("<h3>PSNR against " + HtmlEscape(Tools::BaseName(options.against)) + "</h3>");
    CompareSource a;
    CompareSource b;
    Status status = a.Open(paths, CaptureOptions{});
    if (status.ok()) {
        status = OpenReference(options.against, options.reference, a, b);
    }
    if (status.ok()) {
        status = SameGeometry(a, b);
    }
    if (!status.ok()) {
        page.Put("<p class=\"failure\">" + HtmlEscape(status.message()) + "</p>");
        return status.IsUsage() ? status : Status::Ok();
    }
    const uint64_t frames = std::min(a.Frames(), b.Frames());
    Chart chart;
    chart.title = "PSNR per frame";
    chart.xLabel = "frame";
    chart.unit = "dB";
    chart.series = {{"Y", "#2c3e50", {}}, {"U", "#2980b9", {}}, {"V", "#c0392b", {}}};
    uint64_t identical = 0;
    const std::string what = title + ", PSNR";
    for (uint64_t i = 0; i < frames; ++i) {
        progress.Show(what, i, frames);
        PlanePsnr psnr;
        if (Status compared = CompareFrame(a, b, i, psnr); !compared.ok()) {
            return compared;
        }
        identical += psnr.Identical() ? 1 : 0;
        for (int p = 0; p < 3; ++p) {
            chart.series[p].values.push_back(psnr.db[p]);
        }
    }
    page.Put(SvgLineChart(chart));
    page.Put("<p class=\"summary\">" +
             HtmlEscape(Count(frames) + " frames compared (the capture has " + Count(a.Frames()) +
                        ", the reference " + Count(b.Frames()) + "): " + Count(identical) +
                        " identical") +
             "</p>");
    return Status::Ok();
}

Status CaptureSection(Page& page, const PictureCapture& found, const Options& options,
                      ProgressLine& progress) {
    page.Put("<section class=\"capture\"><h2>" + HtmlEscape(found.title) + "</h2>");
    Capture capture;
    Status status = capture.Open(found.paths, CaptureOptions{});
    if (!status.ok()) {
        page.Put("<p class=\"failure\">" + HtmlEscape(status.message()) + "</p></section>");
        return Status::Ok();
    }
    const Tools::Picture420& picture = capture.picture();
    page.Put(
        "<p>" +
        HtmlEscape(Count(capture.Frames()) + " frames, " + picture.SizeText() + " " +
                   LayoutName(picture.layout())) +
        (found.paths.size() > 1 ? HtmlEscape(", " + Count(found.paths.size()) + " files") : "") +
        "</p><div class=\"filmstrip\">");
    std::vector<uint8_t> frame;
    for (uint64_t index : SpreadFrames(capture.Frames(), options.thumbnails)) {
        progress.Show(found.title + ", thumbnails", index, capture.Frames());
        if (Status read = capture.Read(index, frame); !read.ok()) {
            return read;
        }
        std::string figure;
        const std::string from = capture.Describe(index);
        if (Status made =
                Figure(frame.data(), picture,
                       "frame " + Count(index) + (from.empty() ? "" : " (" + from + ")"), figure);
            !made.ok()) {
            return made;
        }
        page.Put(figure);
    }
    page.Put("</div>");
    CompareSource reference;
    CompareSource* against = nullptr;
    if (!options.against.empty()) {
        CompareSource self;
        if (self.Open(found.paths, CaptureOptions{}).ok() &&
            OpenReference(options.against, options.reference, self, reference).ok() &&
            SameGeometry(self, reference).ok()) {
            against = &reference;
        }
    }
    const std::string logPath = options.dir + "/video_decode_image.crc";
    struct stat named;  // a link there is named on the page, not followed
    if (found.port == "DECODER_OUTPUT" && lstat(logPath.c_str(), &named) == 0) {
        if (Status checked = CheckSection(page, capture, logPath, found.title, against, progress);
            !checked.ok()) {
            return checked;
        }
    }
    if (!options.against.empty()) {
        if (Status compared = PsnrSection(page, found.paths, options, found.title, progress);
            !compared.ok()) {
            return compared;
        }
    }
    page.Put("</section>");
    return Status::Ok();
}

const char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}"
    "h1{font-size:1.4em}h2{font-size:1.15em;border-bottom:1px solid #ccc;padding-bottom:.2em}"
    "h3{font-size:1em}pre{background:#f4f4f4;padding:.6em;overflow-x:auto;font-size:12px}"
    ".filmstrip{display:flex;flex-wrap:wrap;gap:6px}"
    "figure{margin:0;text-align:center;font-size:12px}figure img{display:block;"
    "border:1px solid #aaa;image-rendering:pixelated}"
    ".key{display:inline-block;width:12px;height:12px;margin:0 4px 0 10px;vertical-align:middle}"
    ".key.match{background:#2e8b57}.key.mismatch{background:#c0392b}"
    ".key.notinlog{background:#95a5a6}.legend{font-size:12px;margin-bottom:4px}"
    ".mismatch-detail{display:flex;gap:12px;align-items:flex-start;margin-top:.5em}"
    "table{border-collapse:collapse;font-size:12px}td,th{border:1px solid #ccc;padding:2px 6px;"
    "font-family:monospace}.failure{color:#c0392b}.summary{font-weight:bold}";

Status WritePage(Page& page, const Options& options, const DumpListing& listing,
                 ProgressLine& progress) {
    page.Put("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
             HtmlEscape("kalvor-dump report: " + options.dir) + "</title><style>" + kStyle +
             "</style></head><body><h1>" + HtmlEscape("Dumps in " + options.dir) + "</h1>");
    page.Put("<section><h2>Files</h2><pre class=\"files\">" + HtmlEscape(ListingHeading()));
    for (const ListedDump& dump : listing.files) {
        page.Put(HtmlEscape(ListingLine(dump)));
    }
    for (const Tools::ScannedLink& link : listing.links) {
        page.Put(HtmlEscape(LinkLine(link)));
    }
    page.Put("</pre>");
    if (listing.skipped != 0) {
        page.Put("<p>" + HtmlEscape(SkippedText(listing.skipped)) + "</p>");
    }
    page.Put("</section>");
    for (const PictureCapture& found : FindCaptures(options.dir, listing)) {
        if (Status status = CaptureSection(page, found, options, progress); !status.ok()) {
            return status;
        }
    }
    if (Status status = HdrSection(page, options.dir + "/video_hdr_dyn_data.txt"); !status.ok()) {
        return status;
    }
    if (Status status = RoiSection(page, options.dir + "/video_roi_data.txt"); !status.ok()) {
        return status;
    }
    page.Put("<footer><p>made by kalvor-dump " + std::string(Tools::ProjectVersion()) +
             "</p></footer></body></html>\n");
    return Status::Ok();
}

// What the page is made of: the directory's dumps and logs, and the
// reference. Writing the page over one of them would destroy it.
std::vector<Tools::FileIdentity> ReportInputs(const Options& options, const DumpListing& listing) {
    std::vector<Tools::FileIdentity> inputs;
    for (const ListedDump& dump : listing.files) {
        inputs.push_back(dump.file.identity);
    }
    struct stat st;
    if (!options.against.empty() && stat(options.against.c_str(), &st) == 0) {
        inputs.push_back({st.st_dev, st.st_ino});
    }
    return inputs;
}

Status RunReport(const Arguments& args) {
    Options options;
    if (Status status = args.Unsigned("--thumbnails", 1, 100, options.thumbnails); !status.ok()) {
        return status;
    }
    if (!args.operands().empty()) {
        options.dir = args.operands()[0];
    } else if (Status status = DefaultDumpDirectory(options.dir); !status.ok()) {
        return status;
    }
    options.against = args.Value("--against");
    if (Status status = ReadReferenceOptions(args, options.reference); !status.ok()) {
        return status;
    }
    DumpListing listing;
    if (Status status = ListDumps(options.dir, listing); !status.ok()) {
        return status;
    }
    Tools::OutputFile out;
    const std::string outPath = args.Value(kOutputOption.name, "report.html");
    if (Status status = Tools::RefuseInputAsOutput(outPath, ReportInputs(options, listing));
        !status.ok()) {
        return status;
    }
    if (Status status = out.Open(outPath); !status.ok()) {
        return status;
    }
    Page page(out.get());
    ProgressLine progress = ProgressLine::OnStandardError();
    Status status = WritePage(page, options, listing, progress);
    progress.Clear();
    Status closed = out.Close();
    if (status.ok() && !page.ok() && closed.ok()) {
        closed = Status::Failure(out.Name() + ": write failed");
    }
    if (!status.ok() || !closed.ok()) {
        // No half page is left to be taken for a whole one; what is no
        // regular file (a device, a pipe) is left alone.
        struct stat st;
        if (!out.IsStandardOutput() && stat(outPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            std::remove(outPath.c_str());
        }
        return status.ok() ? closed : status;
    }
    std::fprintf(ReportStream(out), "%s: the report of %s (%zu dump files)\n",
                 LogText::Printable(out.Name()).c_str(), LogText::Printable(options.dir).c_str(),
                 listing.files.size());
    return Status::Ok();
}

}  // namespace

const Tools::Command& ReportCommand() {
    static const Tools::Command command = {
        {"report",
         "report [DIR] [-o OUT] [--against REF [--ref-size WxH] [--ref-format F]] [--thumbnails N]",
         "one dump directory as one self-contained HTML page",
         "Writes one HTML page of a dump directory (default: the dump directory) that\n"
         "needs nothing beside itself (pictures inline as PNG, charts as SVG, no script):\n"
         "its files as ls lists them; for each picture capture a filmstrip of thumbnails\n"
         "spread over it; for a decoder-output capture, check's verdict on each frame\n"
         "against video_decode_image.crc, with the first mismatch's picture beside the\n"
         "log's CRCs; with --against, PSNR per frame against the reference, as compare\n"
         "sets them (REF holds the same pictures from the capture's first frame); the\n"
         "HDR log's HDR10+ records as charts over the record number (maxscl, average\n"
         "maxRGB, targeted luminance, the percentiles); the ROI log's lines. A progress\n"
         "line shows on a terminal when it takes a while.",
         {{kOutputOption.name, kOutputOption.shortName, kOutputOption.valueName,
           "the page to write; - for standard output", "report.html", nullptr},
          {"--against", nullptr, "REF",
           "a raw or .y4m reference of the captured pictures: PSNR per frame", nullptr, nullptr},
          {"--thumbnails", nullptr, "N", "thumbnails in each filmstrip, 1 to 100", "8", nullptr},
          {kRefSizeOption.name, nullptr, kRefSizeOption.valueName,
           "REF's picture size, when REF is raw", "REF's name, else the capture's", nullptr},
          {kRefFormatOption.name, nullptr, kRefFormatOption.valueName,
           "REF's picture layout, when REF is raw", "REF's name, else the capture's",
           kRefFormatOption.choices}},
         0,
         1,
         "DIR",
         nullptr,
         "0 the page written, 1 failure, 2 bad usage."},
        RunReport};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
