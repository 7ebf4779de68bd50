/*
 * Shows on the page what triage found of the channels: a short line for the summary band, and a
 * section with the full text and a picture of the differing blocks. SetTriageLines only adds to
 * the summary, so it has to run before the band is written; PutTriageSection writes to the page
 * itself. The two meet in ChannelAnchor, which makes the link's target and the list item's id from
 * the same report. With no channels neither adds anything, so no link is left without its target.
 */
#include "dump/report/ReportTriage.h"

#include <cctype>

#include "dump/report/HtmlText.h"
#include "dump/triage/TriageText.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// A block of a 1080p frame is 8 pixels a side: the map is 960 wide.
constexpr uint32_t kBlockPixels = 8;

const char* ClassOfExit(int exit) {
    return exit == 0 ? "pass" : exit == 1 ? "fail" : "unverified";
}

// A key not named here reads as AFTER DECODER, so a new key needs its own branch.
const char* WordOfExit(const ChannelReport& report) {
    const std::string key = report.VerdictKey();
    return key == "none"        ? "NO FAULT"
           : key == "stream"    ? "STREAM"
           : key == "decoder"   ? "DECODER"
           : key == "undecided" ? "UNDECIDED"
                                : "AFTER DECODER";
}

// Channels are unique but for a channel whose size changed (two captures):
// the capture's file makes the anchor one.
std::string ChannelAnchor(const ChannelReport& report) {
    std::string anchor = "triage-" + std::to_string(report.files.channel) + "-";
    // Channel 2 with the file a-b.yuv gives "triage-2-a_b_yuv". The cast matters because isalnum
    // is undefined for a negative char.
    for (char c : Tools::BaseName(report.files.output)) {
        anchor += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return anchor;
}

}  // namespace

// rgb is overwritten with rows from the top, three bytes a pixel; diff.blocks must hold blocksWide
// times blocksHigh entries. The casts make the buffer's size and offsets multiply as size_t rather
// than in 32 bits.
void BlockMapPixels(const FrameDiff& diff, uint32_t scale, std::vector<uint8_t>& rgb) {
    const uint32_t width = diff.blocksWide * scale;
    rgb.assign(static_cast<size_t>(width) * diff.blocksHigh * scale * 3, 0);
    for (uint32_t y = 0; y < diff.blocksHigh * scale; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // At scale 8 and 120 blocks wide, pixel x 19, y 9 lies in block column 2 of row 1,
            // which is entry 122.
            const uint8_t block =
                diff.blocks[static_cast<size_t>(y / scale) * diff.blocksWide + x / scale];
            // A line between blocks, so that one block shows as one.
            const bool edge = x % scale == 0 || y % scale == 0;
            uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            const uint8_t equal[3] = {48, 48, 48};
            const uint8_t luma[3] = {224, 48, 48};
            const uint8_t chroma[3] = {224, 160, 48};
            // Luma wins where both differ, which is why the caption can say chroma alone for
            // amber.
            const uint8_t* colour = block == 0                    ? equal
                                    : (block & kLumaDiffers) != 0 ? luma
                                                                  : chroma;
            // Edges keep three quarters of the colour, 224 becoming 168. Only a block's top row
            // and left column are darkened, so the line between two blocks is one pixel wide.
            for (int c = 0; c < 3; ++c) {
                pixel[c] = edge ? static_cast<uint8_t>(colour[c] * 3 / 4) : colour[c];
            }
        }
    }
}

void SetTriageLines(const DirectoryTriage& triage, ReportSummary& summary) {
    for (const ChannelReport& report : triage.channels) {
        // Only the first finding is named; without one, at stays empty and the line names the
        // channel alone.
        const Finding* first = report.findings.empty() ? nullptr : &report.findings.front();
        const std::string at =
            first == nullptr
                ? ""
                : std::string(first->accessUnit ? " at the clip's access unit " : " at frame ") +
                      std::to_string(first->frame);
        summary.triage.push_back(
            "<span class=\"verdict triage-verdict " + std::string(ClassOfExit(report.Exit())) +
            "\"><span class=\"word\">" + WordOfExit(report) + "</span> " +
            HtmlEscape("channel " + std::to_string(report.files.channel) + at) + ": <a href=\"#" +
            ChannelAnchor(report) + "\">where the fault entered</a></span>");
    }
}

Tools::Status PutTriageSection(Page& page, const DirectoryTriage& triage) {
    if (triage.channels.empty()) {
        return Tools::Status::Ok();
    }
    page.Put("<section class=\"triage\" id=\"triage\"><h2>Where the fault entered</h2><ul>");
    for (const ChannelReport& report : triage.channels) {
        page.Put("<li class=\"verdict " + std::string(ClassOfExit(report.Exit())) + "\" id=\"" +
                 ChannelAnchor(report) + "\"><span class=\"word\">" + WordOfExit(report) +
                 "</span> " + HtmlEscape(VerdictText(report)) + "</li>");
    }
    page.Put("</ul>");
    for (const ChannelReport& report : triage.channels) {
        const ReferenceEvidence& reference = report.reference;
        if (!reference.made || !reference.anyBad) {
            continue;
        }
        std::vector<uint8_t> rgb;
        // The same scale goes into the pixels and into the size given to PngDataUri; if they
        // disagreed, the buffer would not fit the image.
        BlockMapPixels(reference.firstDiff, kBlockPixels, rgb);
        std::string uri;
        if (Tools::Status status =
                PngDataUri(reference.firstDiff.blocksWide * kBlockPixels,
                           reference.firstDiff.blocksHigh * kBlockPixels, rgb, uri);
            !status.ok()) {
            return status;
        }
        page.Put("<figure><img alt=\"blocks that differ\" src=\"" + uri + "\"><figcaption>" +
                 HtmlEscape("channel " + std::to_string(report.files.channel) + ", frame " +
                            std::to_string(reference.firstBad) + " against the reference " +
                            "decode: " + std::to_string(reference.firstDiff.badBlocks) +
                            " blocks of 16x16 differ (red: luma, amber: chroma alone)") +
                 "</figcaption></figure>");
    }
    page.Put("</section>");
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
