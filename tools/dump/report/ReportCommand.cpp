// report: one dump directory as one self-contained HTML page: its files as
// ls lists them, a filmstrip of each picture capture, check's verdict per
// frame, PSNR against a reference, the HDR10+ records as charts and the
// ROI log. The page is written as it is made, a section at a time; each
// capture is read a frame at a time, so memory follows the pictures, not
// the directory.
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cli/LibraryNames.h"
#include "cli/Numbers.h"
#include "cli/OutputFile.h"
#include "cli/TerminalText.h"
#include "dump/commands/Commands.h"
#include "dump/commands/DumpDirectory.h"
#include "dump/commands/DumpListing.h"
#include "dump/commands/PictureOptions.h"
#include "dump/report/ProgressLine.h"
#include "dump/report/ReportCaptures.h"
#include "dump/report/ReportLogSections.h"
#include "dump/report/ReportPage.h"
#include "dump/report/ReportSummary.h"
#include "dump/report/ReportTriage.h"
#include "dump/triage/DirectoryTriage.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Status;

constexpr Tools::OptionSpec kAgainst = Tools::PathValued(
    "--against", "REF", "a raw or .y4m reference of the captured pictures: PSNR per frame");
constexpr Tools::OptionSpec kThumbnails =
    Tools::Valued("--thumbnails", "N", "thumbnails in each filmstrip, 1 to 100", "8");

constexpr Tools::OptionSpec kExitOn = Tools::Choice(
    "--exit-on", "V", "fail|unverified",
    "exit 1 when the verdict is FAIL (fail), or FAIL or UNVERIFIED (unverified), for scripts",
    "0 whatever the verdict, once the page is written");

Status WritePage(Page& page, ReportOptions& options, const DumpListing& listing,
                 ProgressLine& progress, ReportSummary& summary) {
    // Each capture is opened, its buffer decided and checked once, against
    // one reading of the CRC log for all of them; the verdicts come first on
    // the page, and in its title, so they are gathered before any of it is
    // written, and what each capture has to say is said once.
    CrcLogs logs;
    options.captures.logs = &logs;
    options.captures.sayBuffer = false;
    // The page shows pictures: a buffer in doubt is read as the likeliest,
    // with the first frame in each buffer that fits beside it.
    options.captures.stopOnDoubt = false;
    options.reference.stopOnDoubt = false;
    options.reference.sayBuffer = false;
    std::set<std::string> referenceSaid;
    options.referenceSaid = &referenceSaid;
    const std::vector<PictureCapture> captures = FindCaptures(options.dir, listing);
    std::vector<CaptureFindings> findings(captures.size());
    for (size_t i = 0; i < captures.size(); ++i) {
        if (Status status = Examine(captures[i], options, progress, findings[i]); !status.ok()) {
            return status;
        }
        progress.Clear();
        for (const CaptureNote& note : SaidOf(findings[i])) {
            SayNote(stderr, note);
        }
    }
    Summarize(options, captures, findings, summary);
    // Where each channel's fault entered, beside the summary band: triage
    // stops on a buffer in doubt, which leaves its channel undecided.
    CaptureOptions triageOptions = options.captures;
    triageOptions.stopOnDoubt = true;
    DirectoryTriage triage;
    const Status triaged =
        TriageDirectory(options.dir, triageOptions, options.source, triage, true);
    if (!triaged.ok() && triaged.code() != Tools::StatusCode::kUsage) {
        return triaged;
    }
    SetTriageLines(triage, summary);
    PutPageHead(page, options.dir, SummaryTitle(summary, options.dir));
    PutSummaryBand(page, summary);
    PutFilesSection(page, listing);
    for (size_t i = 0; i < captures.size(); ++i) {
        if (Status status = CaptureSection(page, captures[i], options, findings[i], progress);
            !status.ok()) {
            return status;
        }
    }
    if (Status status = PutTriageSection(page, triage); !status.ok()) {
        return status;
    }
    if (Status status = HdrSection(page, options.dir + "/" + Tools::kHdrLogName); !status.ok()) {
        return status;
    }
    if (Status status = RoiSection(page, options.dir + "/" + Tools::kRoiLogName); !status.ok()) {
        return status;
    }
    PutPageFoot(page);
    return Status::Ok();
}

// What the page is made of: the directory's dumps and logs, and the
// reference. Writing the page over one of them would destroy it.
std::vector<Tools::FileIdentity> ReportInputs(const ReportOptions& options,
                                              const DumpListing& listing) {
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
    ReportOptions options;
    if (Status status = args.Unsigned(kThumbnails, 1, 100, options.thumbnails); !status.ok()) {
        return status;
    }
    if (!args.operands().empty()) {
        options.dir = args.operands()[0];
    } else if (Status status = DefaultDumpDirectory(options.dir); !status.ok()) {
        return status;
    }
    options.against = args.Value(kAgainst);
    options.source = args.Value(kSourceOption);
    options.hasRefStart = args.Has(kRefStartOption);
    if (Status status = args.Unsigned(kRefStartOption, 0, UINT64_MAX, options.refStart);
        !status.ok()) {
        return status;
    }
    if (Status status = ReadReferenceOptions(args, options.reference); !status.ok()) {
        return status;
    }
    if (Status status = ReadBufferOptions(args, options.captures); !status.ok()) {
        return status;
    }
    if (args.Has(kFormatOption)) {
        // The table allows only the names it reads.
        options.captures.hasFormat =
            Tools::ParseLayout(args.Value(kFormatOption), options.captures.layout);
    }
    DumpListing listing;
    if (Status status = ListDumps(options.dir, listing); !status.ok()) {
        return status;
    }
    Tools::OutputFile out;
    const std::string outPath = args.Value(kOutputOption, "report.html");
    if (Status status = Tools::RefuseInputAsOutput(outPath, ReportInputs(options, listing));
        !status.ok()) {
        return status;
    }
    if (Status status = out.Open(outPath); !status.ok()) {
        return status;
    }
    Page page(out.get());
    ProgressLine progress = ProgressLine::OnStandardError();
    ReportSummary summary;
    Status status = WritePage(page, options, listing, progress, summary);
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
    // The verdict last, where a terminal leaves it in sight.
    std::fprintf(ReportStream(out), "%s: the report of %s (%s): %s\n",
                 Tools::TerminalText(out.Name()).c_str(), Tools::TerminalText(options.dir).c_str(),
                 Tools::Counted(listing.files.size(), "dump file", "dump files").c_str(),
                 VerdictLine(summary).c_str());
    const DirectoryVerdict verdict = VerdictOfAll(summary);
    const std::string exitOn = args.Value(kExitOn);
    const bool failed = (!exitOn.empty() && verdict == DirectoryVerdict::kFail) ||
                        (exitOn == "unverified" && verdict == DirectoryVerdict::kUnverified);
    // Said already: the line above carries the verdict.
    return failed ? Status::Failure("") : Status::Ok();
}

}  // namespace

const Tools::Command& ReportCommand() {
    static const Tools::Command command = {
        {"report",
         "report [DIR] [-o OUT] [--format F] [--stride BYTES] [--plane-height ROWS] "
         "[--against REF [--ref-size WxH] [--ref-format F] [--ref-stride BYTES] "
         "[--ref-plane-height ROWS] [--ref-start N]] [--source CLIP] [--thumbnails N] "
         "[--exit-on fail|unverified]",
         "one dump directory as one self-contained HTML page",
         "Writes one HTML page of a dump directory (default: the dump directory) that\n"
         "needs nothing beside itself (pictures inline as PNG, charts as SVG, no script):\n"
         "beside the summary band, triage's verdict for each channel (where a fault\n"
         "entered: the stream, the decoder or after it; --source CLIP sets the input\n"
         "dumps against the clip) and the first bad frame's blocks as a picture;\n"
         "its files as ls lists them; for each picture capture a filmstrip of thumbnails\n"
         "spread over it; for a decoder-output capture, check's verdict on each frame\n"
         "against video_decode_image.crc, with the first mismatch's picture beside the\n"
         "log's CRCs; with --against, PSNR per frame against the reference, as compare\n"
         "sets them, from REF's frame that the capture's first shows (found, or\n"
         "--ref-start N); the\n"
         "HDR log's HDR10+ records as charts over the record number (maxscl, average\n"
         "maxRGB, targeted luminance, the percentiles); the ROI log's lines. A progress\n"
         "line shows on a terminal when it takes a while. Its last line gives the\n"
         "verdict (PASS, FAIL, UNVERIFIED or NOT CHECKED) with its counts; --exit-on\n"
         "makes a FAIL (or an UNVERIFIED) exit 1 for scripts.",
         {kOutputOption.WithHelp("the page to write; - for standard output")
              .WithDefault("report.html"),
          kAgainst, kSourceOption, kThumbnails, kExitOn,
          kRefSizeOption.WithHelp("REF's picture size, when REF is raw")
              .WithDefault("REF's name, else the capture's"),
          kRefFormatOption.WithHelp("REF's picture layout, when REF is raw")
              .WithDefault("REF's name, else the capture's"),
          kFormatOption.WithHelp("the captures' layout, in place of the one their names imply"),
          kStrideOption.WithHelp("the captures' stride, where their sizes do not tell it")
              .WithDefault("found from each capture's size, else packed"),
          kPlaneHeightOption
              .WithHelp("the captures' plane height, where their sizes do not tell it")
              .WithDefault("found from each capture's size, else packed"),
          kRefStrideOption.WithHelp("REF's stride, when REF is raw")
              .WithDefault("found from REF's size, else packed"),
          kRefPlaneHeightOption.WithHelp("REF's plane height, when REF is raw")
              .WithDefault("found from REF's size, else packed"),
          kRefStartOption.WithHelp("REF's frame that each capture's frame 0 shows")
              .WithDefault("found: where REF's pictures are the capture's first ones, else the "
                           "best match by PSNR, else 0")},
         0,
         1,
         "DIR",
         nullptr,
         "0 the page written (with --exit-on, and the verdict not the one named), 1 "
         "failure (with --exit-on fail, a FAIL; unverified, a FAIL or UNVERIFIED), 2 bad "
         "usage."},
        RunReport};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
