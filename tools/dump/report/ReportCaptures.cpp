#include "dump/report/ReportCaptures.h"

#include <sys/stat.h>

#include <map>
#include <utility>

#include "cli/LibraryNames.h"
#include "dump/checks/CompareSource.h"
#include "dump/report/HtmlText.h"
#include "dump/report/ReportFigures.h"
#include "dump/report/ReportSections.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::DumpKind;
using Tools::Status;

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
            captures.push_back({dump.file.name, name.port, {path}, ""});
        } else if (name.kind == DumpKind::kImage) {
            auto key = std::make_pair(dump.capture, name.port);
            auto found = imageCaptures.find(key);
            if (found == imageCaptures.end()) {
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
    for (size_t i = 0; i < captures.size(); ++i) {
        captures[i].anchor = "capture-" + std::to_string(i + 1);
    }
    return captures;
}

Status CaptureSection(Page& page, const PictureCapture& found, const ReportOptions& options,
                      ProgressLine& progress) {
    page.Put("<section class=\"capture\" id=\"" + found.anchor + "\"><h2>" +
             HtmlEscape(found.title) + "</h2>");
    Capture capture;
    Status status = capture.Open(found.paths, options.captures);
    if (!status.ok()) {
        page.Put("<p class=\"failure\">" + HtmlEscape(status.message()) + "</p></section>");
        return Status::Ok();
    }
    const Tools::Picture420& picture = capture.picture();
    page.Put(
        "<p>" +
        HtmlEscape(
            Count(capture.Frames()) + " frames, " + picture.SizeText() + " " +
            LayoutName(capture.stored().layout()) +
            (capture.stored().packed() ? "" : ", in buffers of " + capture.stored().BufferText())) +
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
    CompareSource self;
    CompareSource* against = nullptr;
    if (!options.against.empty()) {
        CaptureOptions again = options.captures;
        again.sayBuffer = false;
        if (self.Open(found.paths, again).ok() &&
            OpenReference(options.against, options.reference, self, reference).ok() &&
            SameGeometry(self, reference).ok()) {
            against = &reference;
        }
    }
    const std::string logPath = options.dir + "/" + Tools::kCrcLogName;
    struct stat named;  // a link there is named on the page, not followed
    if (found.port == "DECODER_OUTPUT" && lstat(logPath.c_str(), &named) == 0) {
        if (Status checked =
                CheckSection(page, capture, logPath, found.title, &self, against, progress);
            !checked.ok()) {
            return checked;
        }
    }
    if (!options.against.empty()) {
        if (Status compared = PsnrSection(page, found.paths, options.captures, options.against,
                                          options.reference, found.title, progress);
            !compared.ok()) {
            return compared;
        }
    }
    page.Put("</section>");
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
