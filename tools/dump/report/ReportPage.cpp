/*
 * Writes the report page's skeleton as HTML: the opening up to the heading, the files section and
 * the closing tags. The three functions append to one Page, so the head has to come first and the
 * foot last, with whole sections between them. Text from the listing, the directory and the title
 * goes through HtmlEscape, while the markup and the stylesheet go in as they are. None of the
 * functions reports a failed write; the Page remembers it, and its ok() tells.
 */
#include "dump/report/ReportPage.h"

#include "cli/CommandLine.h"
#include "dump/report/HtmlText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// The class names are a contract with the code that writes the sections. A verdict's word is
// white, so pass, fail, unverified and unchecked each need a background of their own; a new class
// without one would be white on the page's white.
const char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}"
    "h1{font-size:1.4em}h2{font-size:1.15em;border-bottom:1px solid #ccc;padding-bottom:.2em}"
    "h3{font-size:1em}pre{background:#f4f4f4;padding:.6em;overflow-x:auto;font-size:12px;"
    "max-width:100%;box-sizing:border-box}section{max-width:100%;overflow-x:auto}"
    ".filmstrip{display:flex;flex-wrap:wrap;gap:6px}"
    "figure{margin:0;text-align:center;font-size:12px}figure img{display:block;"
    "border:1px solid #aaa;image-rendering:pixelated}"
    ".key{display:inline-block;width:12px;height:12px;margin:0 4px 0 10px;vertical-align:middle}"
    ".key.match{background:#2e8b57}.key.mismatch{background:#c0392b}"
    ".key.notinlog{background:#95a5a6}.legend{font-size:12px;margin-bottom:4px}"
    ".mismatch-detail{display:flex;gap:12px;align-items:flex-start;margin-top:.5em}"
    "table{border-collapse:collapse;font-size:12px}td,th{border:1px solid #ccc;padding:2px 6px;"
    "font-family:monospace}.failure{color:#c0392b}.summary{font-weight:bold}"
    // The verdicts are told by word as well as by colour.
    ".summary-band table{font-size:14px}.summary-band td{font-family:sans-serif}"
    ".verdict .word{font-weight:bold;color:#fff}.verdict.pass .word{background:#2e8b57}"
    ".verdict.fail .word{background:#c0392b}.verdict.unverified .word{background:#d68910}"
    ".verdict.unchecked .word{background:#7f8c8d}.logs{font-size:14px}"
    ".triage ul{list-style:none;padding-left:0;margin:4px 0}.triage .word{padding:0 4px}"
    ".triage-verdict{font-size:14px;font-weight:normal;margin-left:16px}"
    ".strip svg{display:block;margin:1px 0}table.unmatched{margin-top:.6em}"
    "tr.mismatch td:nth-child(2){color:#c0392b;font-weight:bold}";

}  // namespace

void PutPageHead(Page& page, const std::string& dir, const std::string& title) {
    page.Put("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
             HtmlEscape(title) + "</title><style>" + kStyle + "</style></head><body><h1>" +
             HtmlEscape("Dumps in " + dir) + "</h1>");
}

void PutFilesSection(Page& page, const DumpListing& listing) {
    // Measured over the whole listing before anything is put, so that the heading, the dumps and
    // the links share their columns inside the pre.
    const ListingWidths widths = ColumnWidths(listing);
    page.Put("<section><h2>Files</h2><pre class=\"files\">" + HtmlEscape(ListingHeading(widths)));
    for (const ListedDump& dump : listing.files) {
        page.Put(HtmlEscape(ListingLine(dump, widths)));
    }
    for (const Tools::ScannedLink& link : listing.links) {
        page.Put(HtmlEscape(LinkLine(link, widths)));
    }
    page.Put("</pre>");
    if (listing.skipped != 0) {
        page.Put("<p>" + HtmlEscape(SkippedText(listing.skipped)) + "</p>");
    }
    for (const std::string& gap : ListingNotes(listing)) {
        page.Put("<p>" + HtmlEscape(gap) + "</p>");
    }
    // Doubts take the failure class and show red; the skipped count and the notes above stay plain
    // paragraphs.
    for (const std::string& doubt : DoubtTexts(listing)) {
        page.Put("<p class=\"failure\">" + HtmlEscape(doubt) + "</p>");
    }
    page.Put("</section>");
}

// Closes the body and html elements that PutPageHead opened, so nothing may be put after it.
void PutPageFoot(Page& page) {
    page.Put("<footer><p>made by kalvor-dump " + std::string(Tools::ProjectVersion()) +
             "</p></footer></body></html>\n");
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
