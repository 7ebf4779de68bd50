// kalvor-dump report: the page of a dump directory read back, and the page
// as Chromium renders it, where Chromium is installed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CrcLogText.h"
#include "Hdr10PlusWriter.h"
#include "PngRead.h"
#include "ProcessSupport.h"
#include "ToolTest.h"
#include "dump/report/HtmlText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using namespace Vendor::Kalvor::Testing;

// The value of the top tick of the value axis of the chart titled `title`.
double TopTick(const std::string& page, const std::string& title,
               const std::string& axis = "y-ticks") {
    // The axis group is looked for from the chart's title onwards, so another chart's ticks
    // earlier on the page are not picked up. If the title is missing, the second search starts at
    // npos and finds nothing either.
    const size_t chart = page.find("<title>" + title + "</title>");
    const size_t ticks = page.find("<g class=\"" + axis + "\">", chart);
    if (chart == std::string::npos || ticks == std::string::npos) {
        // NaN fails the numeric comparisons made by the callers, so a missing chart or axis shows
        // as a failed expectation and not as a plausible number.
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The last text element of the group is taken as the top tick, which relies on ticks being
    // written from the bottom up. From its closing tag the search goes back to the end of its
    // opening tag, and the number starts two characters later.
    const size_t end = page.find("</g>", ticks);
    const size_t last = page.rfind("\">", page.rfind("</text>", end));
    return std::atof(page.c_str() + last + 2);
}

// A dump directory as a device leaves it: a decoder-output capture of 12
// frames that begins at the log's frame 3 and whose frame 5 (log frame 8)
// the decoder's CRCs disagree with, an image capture, an ROI log with
// markup in it, and a file that is no dump.
constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;
constexpr size_t kLuma = kWidth * kHeight;
// An 8-bit 4:2:0 frame is the luma plane plus half as much again for chroma: 512 + 256 = 768
// bytes.
constexpr size_t kFrame = kLuma * 3 / 2;
constexpr uint64_t kFrames = 12;
// Captured frame n is log frame n + 3 throughout these tests, so captured frame 5 is expected as
// log frame 8.
constexpr uint64_t kLogStart = 3;
constexpr uint64_t kBadFrame = 5;
const char kCapture[] = "mntn_usr_video_001_[32x16]_8bit_DECODER_OUTPUT_chan_0.yuv";
// The line carries a script tag, an ampersand and quotes, so a page that copied it unescaped would
// fail the test that the page has no script.
const char kRoiLine[] = "frame 4 roi <script>alert(1)</script> & \"q\"";

std::vector<uint8_t> FromBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (c == '=' || at == nullptr) {
            break;
        }
        // Each digit adds 6 bits, and a byte is taken as soon as 8 are there. "Zg==" gives 25 and
        // 32, so the group is 1632 with 12 bits; shifted right by 4 that is 102, the letter f. The
        // 4 bits left over are dropped at the padding. Older bits move off the top of the unsigned
        // group without effect.
        group = (group << 6) | static_cast<uint32_t>(at - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((group >> bits) & 0xff));
        }
    }
    return out;
}

class DumpReportTest : public ToolTest {
protected:
    DumpReportTest() : ToolTest("dump-report-") {}
    void SetUp() override {
        ToolTest::SetUp();
        std::string capture;
        std::string log;
        for (uint64_t n = 0; n < kLogStart + kFrames; ++n) {
            const std::string picture = RandomPicture(kFrame, static_cast<unsigned>(n));
            std::string logged = picture;
            if (n == kLogStart + kBadFrame) {
                logged[7] = static_cast<char>(logged[7] ^ 1);  // the decoder saw another picture
            }
            log += CrcLogLines(n, logged, kLuma);
            if (n >= kLogStart) {
                capture += picture;
            }
        }
        WriteFile(Dump(kCapture), capture);
        WriteFile(Dump("video_decode_image.crc"), log);
        WriteFile(Dump("mntn_usr_002_img_[32x16]_0001_ENCODER_INPUT.yuv"),
                  RandomPicture(kFrame, 100));
        WriteFile(Dump("mntn_usr_002_img_[32x16]_0002_ENCODER_INPUT.yuv"),
                  RandomPicture(kFrame, 101));
        WriteFile(Dump("video_roi_data.txt"),
                  "frame 3 roi 0,0,16,8 qp -2\n" + std::string(kRoiLine) + "\n");
        WriteFile(Dump("notes.txt"), "not a dump");
    }
    // The CRC log again, the decoder having seen other pictures at these
    // captured frames.
    void LogMismatchesAt(const std::vector<uint64_t>& bad) {
        std::string log;
        for (uint64_t n = 0; n < kLogStart + kFrames; ++n) {
            std::string picture = RandomPicture(kFrame, static_cast<unsigned>(n));
            if (n >= kLogStart && std::find(bad.begin(), bad.end(), n - kLogStart) != bad.end()) {
                picture[7] = static_cast<char>(picture[7] ^ 1);
            }
            log += CrcLogLines(n, picture, kLuma);
        }
        WriteFile(Dump("video_decode_image.crc"), log);
    }
    std::string Quoted(const std::string& path) const { return "'" + path + "'"; }
    // Writes the report; its text.
    std::string Report(const std::string& extra = "") {
        CommandResult result = DumpTool("report " + Quoted(root_ + "/dump") + " -o " +
                                        Quoted(File("report.html")) + extra);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("report.html: the report of"), std::string::npos)
            << result.output;
        return ReadFile(File("report.html"));
    }
};

// A capture with a cut last frame, checked and compared against a
// reference: it is opened and checked once, so its warning is said once on
// standard error and once on the page. A YUV4MPEG2 reference cut short says
// so alike, its cut frame not counted.
TEST_F(DumpReportTest, ACutFramesWarningIsSaidOnce) {
    const std::string whole = ReadFile(Dump(kCapture));
    ASSERT_EQ(DumpTool("y4m " + Quoted(Dump(kCapture)) + " -o " + Quoted(File("whole.y4m"))).status,
              0);
    const std::string y4m = ReadFile(File("whole.y4m"));
    struct Case {
        const char* what;
        std::string capture;  // the capture's bytes
        std::string reference;
        std::string referenceBytes;
        std::string warning;
        std::string compared;
    } cases[] = {
        {"the capture cut", whole + "cut", "reference.raw", whole,
         "3 bytes after 12 whole frames left out (a cut frame",
         "12 frames compared (the capture has 12, the reference 12)"},
        {"a YUV4MPEG2 reference cut", whole, "reference.y4m", y4m.substr(0, y4m.size() - 100),
         File("reference.y4m") + ": 674 bytes after 11 whole frames left out (a cut frame; a 32x16 "
                                 "8-bit YUV4MPEG2 frame of 774 bytes with its FRAME line)",
         "11 frames compared (the capture has 12, the reference 11)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Dump(kCapture), c.capture);
        WriteFile(File(c.reference), c.referenceBytes);
        CommandResult result =
            DumpTool("report " + Quoted(root_ + "/dump") + " -o " + Quoted(File("report.html")) +
                     " --against " + Quoted(File(c.reference)));
        ASSERT_EQ(result.status, 0) << result.output;
        ASSERT_NE(result.output.find(c.warning), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find(c.warning), result.output.rfind(c.warning)) << result.output;
        const std::string page = ReadFile(File("report.html"));
        const std::string shown = HtmlEscape(c.warning);
        ASSERT_NE(page.find(shown), std::string::npos);
        EXPECT_EQ(page.find(shown), page.rfind(shown));
        EXPECT_NE(page.find(c.compared), std::string::npos);
    }
}

TEST_F(DumpReportTest, PageHoldsTheDirectoryAndNothingFromOutside) {
    const std::string page = Report();
    // Self-contained: no script, no address of anything outside the page.
    for (const char* outside : {"<script", "http:", "https:", "<link", "url(", "@import"}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
    const size_t images = Occurrences(page, "<img ");
    EXPECT_EQ(images, Occurrences(page, "<img src=\"data:image/png;base64,")) << "all inline";
    EXPECT_EQ(images, 8u + 2u + 1u) << "8 of the capture, 2 images, the first mismatch";
    // The files as ls lists them.
    CommandResult ls = DumpTool("ls " + Quoted(root_ + "/dump"));
    ASSERT_EQ(ls.status, 0);
    std::string listed = ls.output.substr(0, ls.output.find("1 file that is not a dump"));
    EXPECT_NE(page.find(HtmlEscape(listed)), std::string::npos) << listed;
    EXPECT_NE(page.find("1 file that is not a dump skipped"), std::string::npos);
    // The filmstrip spreads over the capture, first and last frames among it.
    EXPECT_NE(page.find("<figcaption>frame 0</figcaption>"), std::string::npos);
    EXPECT_NE(page.find("<figcaption>frame 11</figcaption>"), std::string::npos);
    EXPECT_NE(page.find("images of ENCODER_INPUT, capture 1"), std::string::npos);
    // check's verdict, in check's words.
    CommandResult check = DumpTool("check " + Quoted(Dump(kCapture)));
    const std::string summary = check.output.substr(check.output.rfind("12 captured frames"));
    EXPECT_NE(page.find(summary.substr(0, summary.size() - 1)), std::string::npos) << summary;
    EXPECT_NE(page.find("first mismatch at log frame 8 (captured frame 5)"), std::string::npos);
    EXPECT_EQ(Occurrences(page, "<rect class=\"match\""), 2u) << "frames 0-4 and 6-11";
    EXPECT_EQ(Occurrences(page, "<rect class=\"mismatch\""), 1u);
    // The ROI log's lines, escaped.
    EXPECT_NE(page.find(HtmlEscape(kRoiLine)), std::string::npos);
    // The capture's first thumbnail is its frame 0 as png makes it (it is
    // small enough to stay at its size).
    const size_t uri = page.rfind("base64,", page.find("alt=\"frame 0\"")) + 7;
    const std::vector<uint8_t> thumbnailPng =
        FromBase64(page.substr(uri, page.find('"', uri) - uri));
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> thumbnail;
    ASSERT_TRUE(ReadPngBytes(thumbnailPng, width, height, thumbnail));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    ASSERT_EQ(DumpTool("png " + Quoted(Dump(kCapture)) + " -o " + Quoted(File("f0.png"))).status,
              0);
    std::vector<uint8_t> frame0;
    ASSERT_TRUE(ReadPng(File("f0.png"), width, height, frame0));
    EXPECT_EQ(thumbnail, frame0);
}

// The answer first: the summary band, then the files, then the captures;
// the title says the same; every mismatch is listed under the strip, with
// frame-number ticks on both of its sides.
TEST_F(DumpReportTest, VerdictComesFirstAndEveryMismatchIsListed) {
    LogMismatchesAt({2, 5, 9});
    const std::string page = Report();
    const size_t band = page.find("<section class=\"summary-band\"");
    const size_t files = page.find("<h2>Files</h2>");
    const size_t capture = page.find("<section class=\"capture\" id=\"capture-");
    ASSERT_NE(band, std::string::npos);
    ASSERT_NE(capture, std::string::npos);
    EXPECT_LT(band, files);
    EXPECT_LT(files, capture);
    // The first title element on the page is the document's own; the charts and strip cells have
    // title elements too, further down. The 7 skips the opening tag.
    const std::string title =
        page.substr(page.find("<title>") + 7, page.find("</title>") - page.find("<title>") - 7);
    // A position of 0 means that the title starts with the verdict, so it stays readable in a
    // narrow browser tab.
    EXPECT_EQ(title.find("FAIL " + std::string(kCapture) + ": 3 mismatch (of 12 frames)"), 0u)
        << title;
    EXPECT_NE(title.find("kalvor-dump report of"), std::string::npos) << title;
    const std::string row = page.substr(band, files - band);
    const size_t fail = row.find(
        "<tr class=\"verdict fail\"><td class=\"word\">FAIL</td><td><a "
        "href=\"#capture-");
    ASSERT_NE(fail, std::string::npos) << row;
    // The anchor is taken as nine characters, "capture-" and one digit. This holds while the
    // section's number has a single digit.
    const std::string anchor = row.substr(fail + row.substr(fail).find('#') + 1, 9);
    EXPECT_NE(page.find("<section class=\"capture\" id=\"" + anchor + "\"><h2>" + kCapture),
              std::string::npos)
        << "the row links to its capture's section: " << anchor;
    // The cells are checked as one run, so their order counts too: 12 frames, of which 9 match and
    // 3 do not.
    EXPECT_NE(row.find("<td>12</td><td>9</td><td>3</td><td>0</td>"), std::string::npos) << row;
    EXPECT_NE(row.find("video_roi_data.txt: 2 lines"), std::string::npos) << row;
    EXPECT_NE(row.find("images of ENCODER_INPUT, capture 1"), std::string::npos);
    EXPECT_NE(row.find("NOT CHECKED"), std::string::npos) << "images have no CRC log";
    // Every mismatch listed: captured frame, log frame, both CRC pairs.
    EXPECT_EQ(Occurrences(page, "<tr class=\"mismatch\">"), 3u);
    // With the offset of 3, captured frames 2, 5 and 9 must be listed beside log frames 5, 8 and
    // 12.
    for (uint64_t frame : {2, 5, 9}) {
        EXPECT_NE(
            page.find("<tr class=\"mismatch\"><td>" + std::to_string(frame) +
                      "</td><td>mismatch</td><td>" + std::to_string(frame + kLogStart) + "</td>"),
            std::string::npos)
            << frame;
    }
    // Ticks: captured frames 0, 5, 10 below; the log's 3, 8, 13 above.
    const size_t logRow = page.find("<svg class=\"strip-ticks log\"");
    const size_t captureRow = page.find("<svg class=\"strip-ticks captured\"");
    ASSERT_NE(logRow, std::string::npos);
    ASSERT_NE(captureRow, std::string::npos);
    // Each row of ticks is cut out before the search, because short texts such as ">5</text>"
    // could also occur elsewhere on the page.
    const std::string logTicks = page.substr(logRow, page.find("</svg>", logRow) - logRow);
    const std::string captureTicks =
        page.substr(captureRow, page.find("</svg>", captureRow) - captureRow);
    for (const char* tick : {">3</text>", ">8</text>", ">13</text>", ">log frame</text>"}) {
        EXPECT_NE(logTicks.find(tick), std::string::npos) << tick;
    }
    for (const char* tick : {">0</text>", ">5</text>", ">10</text>", ">captured frame</text>"}) {
        EXPECT_NE(captureTicks.find(tick), std::string::npos) << tick;
    }
    // All match: the band says so in green.
    LogMismatchesAt({});
    // This report overwrites the previous one at the same path. With no mismatch left, the table
    // of unmatched frames must be gone altogether, not present and empty.
    const std::string clean = Report();
    EXPECT_NE(clean.find("<tr class=\"verdict pass\"><td class=\"word\">PASS</td>"),
              std::string::npos);
    EXPECT_NE(clean.find("all 12 frames match"), std::string::npos);
    EXPECT_EQ(clean.find("<table class=\"unmatched\">"), std::string::npos);
}

// The terminal's last line gives the verdict and its counts, in the
// number each count takes; --exit-on makes the named verdicts exit 1.
TEST_F(DumpReportTest, TheLastLineGivesTheVerdictAndExitOnMakesItTheStatus) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* line;
        int status[3];  // without --exit-on, with fail, with unverified
    } cases[] = {
        {"two mismatches",
         [&] {
             LogMismatchesAt({2, 5});
         },
         ": FAIL: 1 capture checked (1 fail), 1 not checked; 12 frames: 10 match, 2 mismatch, 0 "
         "cannot be verified\n",
         {0, 1, 1}},
        {"all match",
         [&] { LogMismatchesAt({}); },
         ": PASS: 1 capture checked (1 pass), 1 not checked; 12 frames: 12 match, 0 mismatch, 0 "
         "cannot be verified\n",
         {0, 0, 0}},
        {"the log ends three frames early",
         [&] {
             LogMismatchesAt({});
             std::string log = ReadFile(Dump("video_decode_image.crc"));
             std::string kept;
             for (uint64_t n = 0; n < kLogStart + kFrames - 3; ++n) {
                 kept += CrcLogLines(n, RandomPicture(kFrame, static_cast<unsigned>(n)), kLuma);
             }
             WriteFile(Dump("video_decode_image.crc"), kept);
         },
         ": UNVERIFIED: 1 capture checked (1 unverified), 1 not checked; 12 frames: 9 match, 0 "
         "mismatch, 3 cannot be verified\n",
         {0, 0, 1}},
        {"no CRC log",
         [&] { std::filesystem::remove(Dump("video_decode_image.crc")); },
         ": NOT CHECKED: 2 captures, none checked\n",
         {0, 0, 0}},
    };
    const char* exitOn[] = {"", " --exit-on fail", " --exit-on unverified"};
    for (const Case& c : cases) {
        c.prepare();
        for (int e = 0; e < 3; ++e) {
            CommandResult result = DumpTool("report " + Quoted(root_ + "/dump") + " -o " +
                                            Quoted(File("report.html")) + exitOn[e]);
            EXPECT_EQ(result.status, c.status[e]) << c.what << exitOn[e] << "\n" << result.output;
            EXPECT_NE(result.output.find(c.line), std::string::npos) << c.what << "\n"
                                                                     << result.output;
            EXPECT_TRUE(std::filesystem::exists(File("report.html")))
                << c.what << exitOn[e] << ": the page stays whatever the verdict";
        }
    }
    // One file, no capture: the singular.
    std::filesystem::remove_all(root_ + "/dump");
    std::filesystem::create_directories(root_ + "/dump");
    WriteFile(Dump("video_roi_data.txt"), "roi\n");
    CommandResult alone =
        DumpTool("report " + Quoted(root_ + "/dump") + " -o " + Quoted(File("report.html")));
    EXPECT_NE(alone.output.find("(1 dump file): NOT CHECKED: no picture capture\n"),
              std::string::npos)
        << alone.output;
}

TEST_F(DumpReportTest, OneMismatchAmongThousandsOfFramesStillShows) {
    std::filesystem::remove_all(root_ + "/dump");
    std::filesystem::create_directories(root_ + "/dump");
    constexpr size_t kTiny = 4 * 2 * 3 / 2;
    std::string capture;
    std::string log;
    for (unsigned n = 0; n < 3000; ++n) {
        std::string picture = RandomPicture(kTiny, n);
        capture += picture;
        if (n == 1234 || (n >= 2000 && n < 2150)) {
            picture[0] = static_cast<char>(picture[0] ^ 1);
        }
        log += CrcLogLines(n, picture, 8);
    }
    WriteFile(Dump("mntn_usr_video_001_[4x2]_8bit_DECODER_OUTPUT_chan_0.yuv"), capture);
    WriteFile(Dump("video_decode_image.crc"), log);
    const std::string page = Report();
    EXPECT_NE(page.find("first mismatch at log frame 1234 (captured frame 1234)"),
              std::string::npos);
    const size_t strip = page.find("<svg class=\"cells\" width=\"");
    ASSERT_NE(strip, std::string::npos);
    EXPECT_LE(std::atoi(page.c_str() + strip + 26), 760) << "a column per few frames";
    EXPECT_EQ(Occurrences(page, "<tr class=\"mismatch\">"), 100u) << "listed up to 100";
    EXPECT_NE(page.find("<tr class=\"mismatch\"><td>1234</td>"), std::string::npos);
    EXPECT_NE(page.find("51 more not listed (151 in all)"), std::string::npos);
    ASSERT_GE(Occurrences(page, "<rect class=\"mismatch\""), 2u);
    const size_t cell = page.find("<rect class=\"mismatch\"");
    const std::string title = page.substr(cell, page.find("</rect>", cell) - cell);
    unsigned first = 0;
    unsigned last = 0;
    ASSERT_EQ(std::sscanf(title.c_str() + title.find("<title>"),
                          "<title>frames %u-%u: among them, mismatch", &first, &last),
              2)
        << title;
    EXPECT_LE(first, 1234u);
    EXPECT_GE(last, 1234u);
    EXPECT_LT(last - first, 10u);
}

TEST_F(DumpReportTest, AgainstAReferenceChartsPsnrAndShowsTheReferencePicture) {
    // The reference: the capture's pictures as they should be, frame 5
    // changed, as YUV4MPEG2.
    std::string reference = ReadFile(Dump(kCapture));
    reference[kBadFrame * kFrame + 3] = static_cast<char>(reference[kBadFrame * kFrame + 3] ^ 8);
    WriteFile(File("reference.raw"), reference);
    ASSERT_EQ(DumpTool("y4m " + Quoted(File("reference.raw")) + " --size 32x16 -o " +
                       Quoted(File("reference.y4m")))
                  .status,
              0);
    const std::string page = Report(" --against " + Quoted(File("reference.y4m")));
    EXPECT_NE(page.find("<title>PSNR per frame</title>"), std::string::npos);
    EXPECT_NE(page.find("12 frames compared (the capture has 12, the reference 12): 11 identical"),
              std::string::npos);
    EXPECT_NE(page.find("<figcaption>reference frame 5</figcaption>"), std::string::npos);
    // The 11 identical frames in their band, the one that differs on the
    // finite axis and beside its CRCs.
    EXPECT_NE(page.find("<rect class=\"identical-band\""), std::string::npos);
    const size_t row = page.find("<tr class=\"mismatch\"><td>5</td>");
    ASSERT_NE(row, std::string::npos);
    const std::string cells = page.substr(row, page.find("</tr>", row) - row);
    EXPECT_NE(cells.find(" dB, U identical, V identical</td>"), std::string::npos) << cells;
    // The first mismatch's panel shows where it differs from the reference.
    EXPECT_NE(page.find("<figure class=\"difference\"><img src=\"data:image/png;base64,"),
              std::string::npos);
    EXPECT_NE(page.find("<figcaption>1 luma sample and 0 chroma samples differ, by up to 8"),
              std::string::npos);
    // A reference of another size is said on the page, not fatal to it.
    WriteFile(File("small.raw"), std::string(24 * 5, 'x'));
    const std::string other = Report(" --against " + Quoted(File("small.raw")) + " --ref-size 4x4");
    EXPECT_NE(other.find("different pictures: 32x16 8-bit against 4x4 8-bit"), std::string::npos);
    EXPECT_NE(other.find("first mismatch at log frame 8"), std::string::npos);
}

// The HDR log as the library writes it: a line of decimal bytes per record.
std::string HdrLogLine(const std::vector<uint8_t>& bytes) {
    std::string line;
    for (uint8_t b : bytes) {
        line += std::to_string(b) + " ";
    }
    return line + "\n";
}

TEST_F(DumpReportTest, HdrRecordsAreChartedAndTheLinesThatAreNoneNamed) {
    std::string log;
    // The values rise from record to record, maxscl from 17830 to 20830 and the display luminance
    // from 400 to 700, so the expected axis ends below follow from the last record.
    for (uint32_t i = 0; i < 4; ++i) {
        Tools::Hdr10PlusRecord record = ProfileB();
        record.windows[0].maxscl[0] = 17830 + 1000 * i;
        record.targetedSystemDisplayMaximumLuminance = 400 + 100 * i;
        log += HdrLogLine(WriteHdr10Plus(record));
        if (i == 1) {
            log += "181 0 60 0 1\n";  // cut short: line 3
        }
    }
    WriteFile(Dump("video_hdr_dyn_data.txt"), log);
    const std::string page = Report();
    for (const char* title :
         {"maxscl, window 0", "average maxRGB, window 0",
          "targeted system display maximum luminance", "distribution percentiles, window 0"}) {
        EXPECT_NE(page.find("<title>" + std::string(title) + "</title>"), std::string::npos)
            << title;
    }
    EXPECT_NE(page.find("4 of the 5 lines of video_hdr_dyn_data.txt are HDR10+ records"),
              std::string::npos);
    EXPECT_NE(page.find("<li>line 3: "), std::string::npos);
    EXPECT_NE(page.find(">99%</text>"), std::string::npos) << "a series per percentile";
    EXPECT_NE(page.find(">5</text>"), std::string::npos) << "x is the line's number";
    EXPECT_NE(page.find(">luminance (cd/m²)</text>"), std::string::npos);
    // maxRGB values in their units: linear on the left, as luminance for
    // PQ content on the right (linear 1.0 is 10000 cd/m²).
    for (const char* title : {">maxscl (linear)</text>", ">average maxRGB (linear)</text>",
                              ">percentile (linear)</text>", ">PQ luminance (cd/m²)</text>"}) {
        EXPECT_NE(page.find(title), std::string::npos) << title;
    }
    const double top = TopTick(page, "maxscl, window 0");
    // The upper limit of 0.25 makes sure that the axis ends close to the data and does not leave
    // much of the chart empty.
    EXPECT_GE(top, 0.2083) << "maxscl reaches 20830 / 100000";
    EXPECT_LT(top, 0.25);
    // Both axes describe the same heights, so the right one's top must be the left one's times
    // 10000. A top of 0.21, for instance, would have to read 2100.
    EXPECT_NEAR(TopTick(page, "maxscl, window 0", "right-ticks"), top * 10000, 1e-6);
    EXPECT_NE(page.find(">700</text>"), std::string::npos)
        << "the luminance axis spans 400 to 700 cd/m² in round ticks";
}

TEST_F(DumpReportTest, FailuresLeaveNoPageAndUsageIsChecked) {
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {Quoted(File("absent")) + " -o " + Quoted(File("r.html")), 1, "absent"},
        {Quoted(root_ + "/dump") + " --thumbnails 0", 2, "--thumbnails"},
        {Quoted(root_ + "/dump") + " --thumbnails 101", 2, "--thumbnails"},
        {Quoted(root_ + "/dump") + " --ref-format rgb", 2, "--ref-format"},
        {Quoted(root_ + "/dump") + " -o /dev/full", 1, "/dev/full"},
        {Quoted(root_ + "/dump") + " -o " + Quoted(File("no/such/dir/r.html")), 1, "r.html"},
    };
    for (const Case& c : cases) {
        CommandResult result = DumpTool("report " + c.args);
        EXPECT_EQ(result.status, c.status) << c.args << ": " << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.args << ": " << result.output;
        EXPECT_FALSE(std::filesystem::exists(File("r.html"))) << c.args;
    }
    EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";
    // Standard output takes the page, the line that says so goes to standard error.
    CommandResult piped =
        RunCommand("{ " + std::string(KALVOR_DUMP_TOOL) + " report " + Quoted(root_ + "/dump") +
                   " -o - >" + Quoted(File("out.html")) + "; }");
    EXPECT_EQ(piped.status, 0) << piped.output;
    EXPECT_NE(piped.output.find("standard output: the report of"), std::string::npos);
    EXPECT_EQ(piped.output.find('\r'), std::string::npos) << "no progress line off a terminal";
    EXPECT_NE(ReadFile(File("out.html")).find("</html>"), std::string::npos);
}

TEST_F(DumpReportTest, MemoryFollowsTheFrameNotTheCapture) {
    const std::string name = "mntn_usr_video_001_[1920x1080]_8bit_DECODER_OUTPUT_chan_0.yuv";
    constexpr uint64_t kBigFrame = 1920 * 1080 * 3 / 2;
    std::filesystem::remove_all(root_ + "/dump");
    std::filesystem::create_directories(root_ + "/dump");
    WriteFile(Dump(name), "");
    std::filesystem::resize_file(Dump(name), 150 * kBigFrame);
    const std::string zeros(kBigFrame, '\0');
    std::string log;
    for (uint64_t n = 0; n < 150; ++n) {
        log += CrcLogLines(n, zeros, 1920 * 1080);
    }
    WriteFile(Dump("video_decode_image.crc"), log);
    const long floor = ToolFloorKiB();
    const std::string page = Report();
    EXPECT_NE(page.find("150 captured frames: 150 match"), std::string::npos);
    struct rusage usage;
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss - floor, 64 * 1024)
        << "KiB resident at most, for a 450 MiB capture, above the tool's " << floor;
}

// One ROI line of 200 MiB: its first 1000 characters shown, the rest
// counted; 100,000 HDR10+ records, each of 15 of 120 percentages (a
// series for each, as long as the log): charted as a summary that still
// shows the one record that stands out. Memory is bounded by what is
// shown.
TEST_F(DumpReportTest, MemoryFollowsWhatIsShownNotTheLogs) {
    constexpr uint32_t kRecords = 100000;
    constexpr uint32_t kSpike = 77777;
    // Eight records, and the spike, repeated by awk: the log is never in
    // this process, whose size a child started from it would count (its
    // resident size before exec is a child's too).
    std::string lines;
    for (uint32_t i = 0; i < 9; ++i) {
        Tools::Hdr10PlusRecord record = ProfileB();
        record.windows[0].maxscl[0] = i == 8 ? 100000 : 17830;
        record.windows[0].distribution.clear();
        for (uint32_t k = 0; k < 15; ++k) {
            record.windows[0].distribution.push_back(
                {static_cast<uint8_t>(i % 8 * 15 + k), 10 * k});
        }
        lines += HdrLogLine(WriteHdr10Plus(record));
    }
    WriteFile(File("records"), lines);
    ASSERT_EQ(
        RunCommand("awk '{ r[NR] = $0 } END { for (i = 0; i < " + std::to_string(kRecords) +
                   "; i++) print (i == " + std::to_string(kSpike) + " ? r[9] : r[i % 8 + 1]) }' " +
                   Quoted(File("records")) + " > " + Quoted(Dump("video_hdr_dyn_data.txt")))
            .status,
        0);
    constexpr uint64_t kPieces = 200;
    {
        std::FILE* roi = std::fopen(Dump("video_roi_data.txt").c_str(), "w");
        ASSERT_NE(roi, nullptr);
        const std::string piece(1 << 20, 'x');
        std::fputs("frame 1 roi 0,0,16,16\n", roi);
        for (uint64_t n = 0; n < kPieces; ++n) {
            std::fwrite(piece.data(), 1, piece.size(), roi);
        }
        std::fputs("\nlast\n", roi);
        ASSERT_EQ(std::fclose(roi), 0);
    }
    const long floor = ToolFloorKiB();
    // AddressSanitizer keeps freed blocks in a quarantine (256 MiB) that
    // counts as resident: kept small here, so that the limit below weighs
    // the tool's own memory in every build.
    CommandResult result = RunCommand(
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:quarantine_size_mb=1\" " + std::string(KALVOR_DUMP_TOOL) +
        " report " + Quoted(root_ + "/dump") + " -o " + Quoted(File("report.html")));
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string page = ReadFile(File("report.html"));
    EXPECT_NE(page.find(std::string(1000, 'x') + " [" + std::to_string((kPieces << 20) - 1000) +
                        " more characters]\nlast\n"),
              std::string::npos);
    EXPECT_NE(page.find("<p>3 lines</p>"), std::string::npos);
    EXPECT_NE(page.find("100000 of the 100000 lines of video_hdr_dyn_data.txt"), std::string::npos);
    EXPECT_NE(page.find(">100000</text></g>"), std::string::npos) << "the last record's tick";
    EXPECT_NE(page.find(">119%</text>"), std::string::npos);
    // maxscl's axis reaches the spike: 14252 (B) to 100000.
    EXPECT_GE(TopTick(page, "maxscl, window 0"), 1.0) << "linear: the code / 100000";
    EXPECT_LT(page.size(), size_t{4} << 20) << "the charts are as long as the chart is wide";
    struct rusage usage;
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss - floor, 64 * 1024)
        << "KiB resident at most, for a 200 MiB line and 100,000 HDR10+ records, above the "
           "tool's "
        << floor;
}

// Chromium as found on PATH (or named by KALVOR_CHROMIUM).
std::string FindChromium() {
    // A non-empty setting wins and is returned as it stands, without a look at whether the file
    // exists. Otherwise the two usual names are tried in turn, and an empty result means that no
    // browser was found.
    const char* named = std::getenv("KALVOR_CHROMIUM");
    if (named != nullptr && named[0] != '\0') {
        return named;
    }
    for (const char* name : {"chromium", "chromium-browser"}) {
        CommandResult found = RunCommand(std::string("command -v ") + name);
        if (found.status == 0 && !found.output.empty()) {
            // The shell ends the path with a newline, which has to go before the path is put
            // between quotes in a command.
            return found.output.substr(0, found.output.find('\n'));
        }
    }
    return "";
}

TEST_F(DumpReportTest, ChromiumRendersThePageWithTheMismatchNamed) {
    const char* noBrowser = std::getenv("KALVOR_NO_BROWSER");
    if (noBrowser != nullptr && noBrowser[0] != '\0') {
        GTEST_SKIP() << "KALVOR_NO_BROWSER is set (./scripts/test.sh --no-browser): the page is "
                        "not rendered";
    }
    const std::string chromium = FindChromium();
    if (chromium.empty()) {
        GTEST_SKIP() << "no chromium on PATH (./scripts/install-deps.sh --browser installs "
                        "it, as ./scripts/test.sh does unless given --no-browser)";
    }
    LogMismatchesAt({kBadFrame, 7, 10});
    Report();
    // Headless, offline and quiet: no first-run, sync or component fetches on
    // a closed network. The sandbox stays on except for root, where Chromium
    // does not start with it.
    std::string browser = "'" + chromium +
                          "' --headless --disable-gpu --disable-quic --no-first-run "
                          "--disable-background-networking --disable-component-update "
                          "--disable-sync --window-size=1400,900 --user-data-dir=" +
                          Quoted(File("profile")) + (geteuid() == 0 ? " --no-sandbox" : "");
    const std::string url = "file://" + File("report.html");
    CommandResult dom = RunCommand(browser + " --dump-dom " + Quoted(url) + " 2>/dev/null");
    ASSERT_EQ(dom.status, 0) << dom.output;
    EXPECT_NE(dom.output.find("first mismatch at log frame 8 (captured frame 5)"),
              std::string::npos)
        << dom.output.substr(0, 2000);
    EXPECT_NE(dom.output.find("captured frame 5 (log frame 8)"), std::string::npos);
    EXPECT_EQ(dom.output.find("<script"), std::string::npos) << "the ROI line stays text";
    EXPECT_NE(dom.output.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);

    // Where things land as laid out: a copy of the page with a script that
    // writes what it measures into the page, read back from the DOM.
    std::string measured = ReadFile(File("report.html"));
    measured.insert(
        measured.rfind("</body>"),
        "<script>var band=document.getElementById('summary').getBoundingClientRect();"
        "var rows=document.querySelectorAll('table.unmatched tr.mismatch');var seen=[];"
        "rows.forEach(function(r){seen.push(r.cells[0].textContent)});"
        "document.body.setAttribute('data-measured','band-bottom '+Math.ceil(band.bottom)+"
        "' page-width '+document.documentElement.scrollWidth+' window-width '+"
        "document.documentElement.clientWidth+' listed '+seen.join(',')+' end');</script>");
    WriteFile(File("measured.html"), measured);
    CommandResult layout = RunCommand(browser + " --dump-dom " +
                                      Quoted("file://" + File("measured.html")) + " 2>/dev/null");
    ASSERT_EQ(layout.status, 0) << layout.output;
    const size_t at = layout.output.find("data-measured=\"");
    ASSERT_NE(at, std::string::npos) << layout.output.substr(0, 2000);
    unsigned bandBottom = 0;
    unsigned pageWidth = 0;
    unsigned windowWidth = 0;
    char listed[64] = {};
    ASSERT_EQ(std::sscanf(layout.output.c_str() + at,
                          "data-measured=\"band-bottom %u page-width %u window-width %u listed "
                          "%63s",
                          &bandBottom, &pageWidth, &windowWidth, listed),
              4)
        << layout.output.substr(at, 200);
    EXPECT_LE(bandBottom, 900u) << "the summary band in the first screen";
    EXPECT_GT(windowWidth, 1300u);
    EXPECT_LE(pageWidth, windowWidth) << "nothing runs off the right edge";
    EXPECT_STREQ(listed, "5,7,10") << "every mismatch listed";

    CommandResult shot = RunCommand(browser + " --screenshot=" + Quoted(File("shot.png")) + " " +
                                    Quoted(url) + " 2>&1");
    ASSERT_EQ(shot.status, 0) << shot.output;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPng(File("shot.png"), width, height, rgb)) << shot.output;
    EXPECT_EQ(width, 1400u);
    EXPECT_EQ(height, 900u);
    // The verdict strip is drawn: its match and mismatch colours are on screen.
    auto shows = [&](uint8_t r, uint8_t g, uint8_t b) {
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            if (rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(shows(0x2e, 0x8b, 0x57)) << "match cells";
    EXPECT_TRUE(shows(0xc0, 0x39, 0x2b)) << "the mismatch cell";
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
