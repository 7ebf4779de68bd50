// The report page as it is written, a section at a time, and its
// skeleton: the head with the style, the files section, the footer.
#ifndef KALVOR_TOOLS_DUMP_REPORT_REPORT_PAGE_H
#define KALVOR_TOOLS_DUMP_REPORT_REPORT_PAGE_H

#include <cstdio>
#include <string>

#include "dump/commands/DumpListing.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// The page as it is written: the first write that fails is kept, and the
// rest is skipped.
class Page {
public:
    explicit Page(FILE* out) : out_(out) {}
    void Put(const std::string& text) {
        if (ok_ && !text.empty() && std::fwrite(text.data(), 1, text.size(), out_) != text.size()) {
            ok_ = false;
        }
    }
    bool ok() const { return ok_; }

private:
    FILE* out_;
    bool ok_ = true;
};

// From the doctype to the page's heading, the style inline; `title` is
// the page's title, the answer it gives in one line.
void PutPageHead(Page& page, const std::string& dir, const std::string& title);
// The directory's files as ls lists them.
void PutFilesSection(Page& page, const DumpListing& listing);
// The footer, with the version that made the page, and the page's end.
void PutPageFoot(Page& page);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_REPORT_PAGE_H
