/*
 * Groups a dump's files into captures, examines each capture and writes its section of the report
 * page. FindCaptures makes the list, Examine opens a capture and runs its check into a
 * CaptureFindings, and CaptureSection writes the page from those findings, so Examine has to come
 * first for the same capture. Between the two the capture is released but kept. A capture that
 * cannot be opened becomes a message in its section, while a thumbnail that cannot be read fails
 * the section.
 */
#include "dump/report/ReportCaptures.h"

#include <cstdio>
#include <map>
#include <utility>

#include "cli/LibraryNames.h"
#include "cli/TerminalText.h"
#include "dump/checks/CompareSource.h"
#include "dump/checks/ReferenceStart.h"
#include "dump/pictures/LayoutResolver.h"
#include "dump/pictures/PaddedFrame.h"
#include "dump/report/HtmlText.h"
#include "dump/report/ReportFigures.h"
#include "dump/report/ReportLogSections.h"
#include "dump/report/ReportSections.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::DumpKind;
using Tools::Status;

// A whole-video file is a capture of its own; image files are gathered by capture number and port.
// Captures keep the listing's order, an image capture standing where its first file was found.
std::vector<PictureCapture> FindCaptures(const std::string& dir, const DumpListing& listing) {
    std::vector<PictureCapture> captures;
    // Holds places in `captures`, not pointers, because push_back may move the elements.
    std::map<std::pair<uint32_t, std::string>, size_t> imageCaptures;
    for (const ListedDump& dump : listing.files) {
        const Tools::DumpName& name = dump.file.dump;
        // A file without a whole frame is dropped unless the listing marks it doubtful; a doubtful
        // one stays, so that the report can speak of it.
        if (!dump.picture || (dump.frames == 0 && !dump.doubtful)) {
            continue;
        }
        const std::string path = dir + "/" + dump.file.name;
        if (name.kind == DumpKind::kWholeVideo) {
            captures.push_back({dump.file.name, name.port, {path}, ""});
        } else if (name.kind == DumpKind::kImage) {
            // The port is part of the key: images with capture number 3 on two ports make two
            // captures.
            auto key = std::make_pair(dump.capture, name.port);
            auto found = imageCaptures.find(key);
            if (found == imageCaptures.end()) {
                // The size before push_back is the index the new capture will have.
                imageCaptures[key] = captures.size();
                captures.push_back(
                    {"images of " + name.port + ", capture " + std::to_string(dump.capture),
                     name.port,
                     {},
                     ""});
                found = imageCaptures.find(key);
            }
            captures[found->second].paths.push_back(path);
        }
    }
    // Numbered from 1 once the list is complete; CaptureSection uses the anchor as its section's
    // id.
    for (size_t i = 0; i < captures.size(); ++i) {
        captures[i].anchor = "capture-" + std::to_string(i + 1);
    }
    return captures;
}

// Fails only when the check reports bad usage. A failed open stays in `out.opened` and any other
// check failure in `out.checkStatus`, for CaptureSection to show, so one bad capture does not end
// the report.
Status Examine(const PictureCapture& found, const ReportOptions& options, ProgressLine& progress,
               CaptureFindings& out) {
    out.capture = std::make_unique<Capture>();
    out.opened = out.capture->Open(found.paths, options.captures);
    if (!out.opened.ok()) {
        return Status::Ok();
    }
    // A link or FIFO at the log's name is named, not passed over: the
    // check says what it is.
    if (found.port == "DECODER_OUTPUT" && LogPresent(out.capture->Log().place().path)) {
        // Set before the check's result is known, so a check that failed still gets its section.
        out.checked = true;
        out.checkStatus = CheckForReport(*out.capture, found.title, progress, out.check);
        if (out.checkStatus.IsUsage()) {
            return out.checkStatus;
        }
    }
    // Thousands of captures need no descriptor each between their check
    // and their section.
    out.capture->Release();
    return Status::Ok();
}

// Findings that Examine has not filled have no capture, and so no notes.
std::vector<CaptureNote> SaidOf(const CaptureFindings& findings) {
    return findings.capture != nullptr ? findings.capture->Said() : std::vector<CaptureNote>();
}

namespace {

// The first frame of the capture read in each buffer that fits, labelled
// with its frame count and the options that pin it, so that the engineer
// sees which one is a picture.
constexpr size_t kDoubtPictures = 6;

// Writes nothing unless the layout was left in doubt. A file that cannot be opened is told on the
// page and a buffer whose first frame cannot be read is skipped; only a figure that cannot be made
// is returned as a failure.
Status PutDoubt(Page& page, const Capture& capture) {
    const LayoutDecision& decision = capture.Decision();
    if (decision.by != LayoutDecision::By::kDoubt) {
        return Status::Ok();
    }
    page.Put(
        "<div class=\"doubt\"><p class=\"failure\">" +
        HtmlEscape(Count(decision.fits.size()) +
                   " buffers fit the capture's size and the pictures do not tell them apart (" +
                   decision.logSays +
                   "): it is read as the first below; the first frame in "
                   "each, to pin the one that is a picture") +
        "</p><div class=\"filmstrip\">");
    const LayoutQuestion& question = capture.Question();
    // A reader of its own, since each pass of the loop sets another buffer on it; the capture's
    // own layout is left as it was.
    FrameReader reader;
    if (Status opened = reader.Open(question.paths.front(), question.link); !opened.ok()) {
        // Closes both the filmstrip and the doubt block, as the end of the function does, so that
        // the section's markup stays balanced.
        page.Put("<p class=\"failure\">" + HtmlEscape(opened.message()) + "</p></div></div>");
        return Status::Ok();
    }
    std::vector<uint8_t> raw;
    std::vector<uint8_t> visible;
    for (size_t k = 0; k < decision.fits.size() && k < kDoubtPictures; ++k) {
        const LayoutReading& fit = decision.fits[k];
        reader.SetPicture(fit.buffer);
        if (reader.Frames() == 0 || !reader.Read(0, raw).ok()) {
            continue;
        }
        visible.resize(static_cast<size_t>(fit.buffer.frameBytes()));
        UnpadFrame(raw.data(), fit.buffer, visible.data());
        std::string figure;
        if (Status made = Figure(visible.data(), VisiblePicture(fit.buffer),
                                 ReadingText(fit, decision.formatsDiffer) + ": " +
                                     PinText(fit.buffer, decision.formatsDiffer),
                                 figure);
            !made.ok()) {
            return made;
        }
        page.Put(figure);
    }
    page.Put("</div></div>");
    return Status::Ok();
}

}  // namespace

// `findings` must be what Examine filled for `found`: the capture is used without a null check
// once `opened` is ok. Text from files and messages goes through HtmlEscape before it is put on
// the page.
Status CaptureSection(Page& page, const PictureCapture& found, const ReportOptions& options,
                      CaptureFindings& findings, ProgressLine& progress) {
    page.Put("<section class=\"capture\" id=\"" + found.anchor + "\"><h2>" +
             HtmlEscape(found.title) + "</h2>");
    if (!findings.opened.ok()) {
        page.Put("<p class=\"failure\">" + HtmlEscape(findings.opened.message()) +
                 "</p></section>");
        // Ok, with the section already closed, so the caller can go on to the next capture.
        return Status::Ok();
    }
    Capture& capture = *findings.capture;
    const Tools::Picture420& picture = capture.picture();
    page.Put(
        "<p>" +
        HtmlEscape(
            Count(capture.Frames()) + " frames, " + picture.SizeText() + " " +
            LayoutName(capture.stored().layout()) +
            (capture.stored().packed() ? "" : ", in buffers of " + capture.stored().BufferText())) +
        (found.paths.size() > 1 ? HtmlEscape(", " + Count(found.paths.size()) + " files") : "") +
        "</p>");
    for (const CaptureNote& note : capture.Said()) {
        page.Put(std::string("<p") + (note.warning ? " class=\"failure\"" : "") + ">" +
                 HtmlEscape(note.text) + "</p>");
    }
    if (Status doubt = PutDoubt(page, capture); !doubt.ok()) {
        return doubt;
    }
    page.Put("<div class=\"filmstrip\">");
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
    // The capture as compare reads it, and the reference beside it.
    CompareSource self;
    self.Wrap(capture);
    CompareSource reference;
    // A failure to begin with, so that `against` below stays null when no reference is asked for.
    // The empty message is not shown: PsnrSection runs only with a reference asked for, and
    // OpenReference has replaced the status by then.
    Status referenced = Status::Failure("");
    std::vector<std::string> said;  // where the reference begins for the capture
    if (!options.against.empty()) {
        referenced = OpenReference(options.against, options.reference, self, reference);
        // Opening, comparing the geometry and finding the start each run only if the step before
        // succeeded, so `referenced` ends up holding the first failure.
        if (referenced.ok()) {
            for (const CaptureNote& note : reference.Said()) {
                // insert gives false for a text already in the set, so a note shared by several
                // captures is put on the page and on standard error once. Without a set each
                // capture repeats it.
                if (options.referenceSaid != nullptr &&
                    !options.referenceSaid->insert(note.text).second) {
                    continue;
                }
                page.Put(std::string("<p") + (note.warning ? " class=\"failure\"" : "") + ">" +
                         HtmlEscape(note.text) + "</p>");
                SayNote(stderr, note);
            }
            referenced = SameGeometry(self, reference);
        }
        if (referenced.ok()) {
            // A null start tells StartReference that the options gave none; `said` collects its
            // messages, for standard error here and for PsnrSection later.
            referenced = StartReference(self, reference,
                                        options.hasRefStart ? &options.refStart : nullptr, said);
        }
        // Outside the test above, so what StartReference said is printed even when it failed.
        for (const std::string& line : said) {
            std::fprintf(stderr, "kalvor-dump: %s: %s\n", Tools::TerminalText(found.title).c_str(),
                         line.c_str());
        }
    }
    // An unusable reference does not fail the section: CheckSection goes on with null, and
    // PsnrSection gets null together with the status that says why.
    CompareSource* against = referenced.ok() ? &reference : nullptr;
    if (findings.checked) {
        if (Status checked =
                CheckSection(page, capture, findings.check, findings.checkStatus, &self, against);
            !checked.ok()) {
            return checked;
        }
    }
    if (!options.against.empty()) {
        if (Status compared = PsnrSection(page, self, against, referenced, options.against,
                                          found.title, said, progress);
            !compared.ok()) {
            return compared;
        }
    }
    // Only after the check and PSNR sections, since `self` wraps this capture and both are given
    // it.
    capture.Release();
    page.Put("</section>");
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
