/*
 * Draws one verdict per captured frame as a row of coloured SVG cells, and two rows of frame
 * numbers to go with it. VerdictStrip folds the frames into at most 760 columns, keeps the
 * heaviest verdict of each by Weight, and merges equal neighbours into one rectangle styled by
 * LookOf. StripTicks places its numbers with StripWidth, which repeats the strip's own width
 * arithmetic; the two must change together, or the ticks drift away from their cells.
 */
#include "dump/report/VerdictStrip.h"

#include <algorithm>
#include <cstdio>

#include "dump/report/ChartTicks.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// How a captured frame's verdict shows: its cell's class and colour, and
// its words, check's own.
struct VerdictLook {
    const char* cellClass;
    const char* colour;
    const char* name;
};

VerdictLook LookOf(CheckStep::Kind kind) {
    switch (kind) {
        case CheckStep::kMatch:
            return {"match", "#2e8b57", "match"};
        case CheckStep::kMismatch:
            return {"mismatch", "#c0392b", "mismatch"};
        case CheckStep::kNotInLog:
            return {"notinlog", "#95a5a6", "not in the log"};
        case CheckStep::kBetween:
            break;
    }
    // Reached by kBetween, and by a kind that has no case above.
    return {"", "#000", "not in the capture"};
}

// How much a verdict weighs where several frames share a pixel column: a
// mismatch shows above a frame that cannot be verified, that above a match.
int Weight(CheckStep::Kind kind) {
    return kind == CheckStep::kMismatch ? 2 : kind == CheckStep::kNotInLog ? 1 : 0;
}

// The strip's width for `frames` frames, as VerdictStrip draws it.
double StripWidth(uint64_t frames) {
    // Up to 47 frames get full cells of 16, so 20 frames are 320 wide; from 48 on the cells shrink
    // to fill 760, 7.6 each for 100 frames.
    const uint64_t columns = std::min<uint64_t>(frames, 760);
    const double cell = columns == 0 ? 0 : std::min(16.0, 760.0 / static_cast<double>(columns));
    return cell * static_cast<double>(columns);
}

}  // namespace

StripTickRows StripTicks(const std::vector<uint64_t>& logFrames) {
    const uint64_t frames = logFrames.size();
    const double width = StripWidth(frames);
    // Room after the strip for the row's title.
    const double total = width + 110;
    char head[160];
    StripTickRows rows;
    // Without frames both rows stay empty strings, and frames - 1 below cannot wrap around.
    if (frames == 0) {
        return rows;
    }
    const AxisTicks ticks = RoundTicks(0, static_cast<double>(frames - 1));
    std::snprintf(head, sizeof(head),
                  "\" width=\"%.0f\" height=\"16\" font-family=\"sans-serif\" font-size=\"10\">",
                  total);
    rows.logRow = std::string("<svg class=\"strip-ticks log") + head;
    rows.captureRow = std::string("<svg class=\"strip-ticks captured") + head;
    for (double value : ticks.values) {
        // The range is tested before the cast, which is undefined for a negative value, and it
        // keeps the index into logFrames in bounds. Ticks between whole frames are dropped.
        if (value < 0 || value > static_cast<double>(frames - 1) ||
            value != static_cast<uint64_t>(value)) {
            continue;
        }
        const uint64_t frame = static_cast<uint64_t>(value);
        // The half puts the tick at the middle of the frame's share of the width: frame 5 of 20
        // stands at 5.5 * 320 / 20 = 88.
        const double x = (static_cast<double>(frame) + 0.5) * width / static_cast<double>(frames);
        char mark[256];
        // The log row's marks touch its lower edge and the capture row's its upper edge, so both
        // point at a strip set between them.
        std::snprintf(mark, sizeof(mark),
                      "<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%s\" y2=\"%s\" stroke=\"#777\"/>"
                      "<text x=\"%.1f\" y=\"%s\" text-anchor=\"middle\">",
                      x, x, "12", "16", x, "10");
        rows.logRow += mark;
        rows.logRow += logFrames[frame] == kNoLogFrame ? "-" : std::to_string(logFrames[frame]);
        rows.logRow += "</text>";
        std::snprintf(mark, sizeof(mark),
                      "<line x1=\"%.1f\" x2=\"%.1f\" y1=\"0\" y2=\"4\" stroke=\"#777\"/>"
                      "<text x=\"%.1f\" y=\"14\" text-anchor=\"middle\">",
                      x, x, x);
        rows.captureRow += mark + std::to_string(frame) + "</text>";
    }
    char title[128];
    std::snprintf(title, sizeof(title), "<text x=\"%.0f\" y=\"%s\">", width + 12, "10");
    rows.logRow += std::string(title) + "log frame</text></svg>";
    std::snprintf(title, sizeof(title), "<text x=\"%.0f\" y=\"14\">", width + 12);
    rows.captureRow += std::string(title) + "captured frame</text></svg>";
    return rows;
}

std::string VerdictStrip(const std::vector<CheckStep::Kind>& verdicts) {
    const uint64_t frames = verdicts.size();
    const uint64_t columns = std::min<uint64_t>(frames, 760);
    const double cell = columns == 0 ? 0 : std::min(16.0, 760.0 / static_cast<double>(columns));
    // Per column: its first frame and its verdict.
    std::vector<uint64_t> firstFrame(columns + 1);
    std::vector<CheckStep::Kind> shown(columns);
    for (uint64_t c = 0; c < columns; ++c) {
        // Columns never outnumber frames, so each gets at least one. With 1000 frames column 3
        // runs from 3000 / 760 = 3 up to 4000 / 760 = 5, that is frames 3 and 4.
        firstFrame[c] = c * frames / columns;
        const uint64_t end = (c + 1) * frames / columns;
        shown[c] = verdicts[firstFrame[c]];
        for (uint64_t f = firstFrame[c]; f < end; ++f) {
            // Only a greater weight replaces the verdict, so among equals the first stays.
            shown[c] = Weight(verdicts[f]) > Weight(shown[c]) ? verdicts[f] : shown[c];
        }
    }
    // The extra entry closes the last column, so that firstFrame[last + 1] - 1 below holds for the
    // final run too.
    firstFrame[columns] = frames;
    char size[32];
    // An empty strip still gets a width of 1.
    std::snprintf(size, sizeof(size), "%.0f", std::max(1.0, cell * static_cast<double>(columns)));
    std::string svg = std::string("<svg class=\"cells\" width=\"") + size + "\" height=\"18\">";
    for (uint64_t first = 0; first < columns;) {
        uint64_t last = first;
        while (last + 1 < columns && shown[last + 1] == shown[first]) {
            ++last;
        }
        const VerdictLook look = LookOf(shown[first]);
        const uint64_t fromFrame = firstFrame[first];
        const uint64_t toFrame = firstFrame[last + 1] - 1;
        char rect[192];
        // Cells narrower than 4 units, from 191 columns on, go without the white outline, which
        // would cover much of their colour.
        std::snprintf(rect, sizeof(rect),
                      "<rect class=\"%s\" x=\"%.2f\" y=\"0\" width=\"%.2f\" height=\"18\" "
                      "fill=\"%s\" stroke=\"#fff\" stroke-width=\"%s\">",
                      look.cellClass, cell * static_cast<double>(first),
                      cell * static_cast<double>(last - first + 1), look.colour,
                      cell >= 4 ? "1" : "0");
        svg += rect;
        // Where columns hold several frames, a mismatch may be true of just some of them, hence
        // "among them". A match needs no such words: it has the least weight, so no mismatch or
        // unlogged frame is hidden under it.
        svg += "<title>frame" + std::string(toFrame > fromFrame ? "s " : " ") +
               std::to_string(fromFrame) +
               (toFrame > fromFrame ? "-" + std::to_string(toFrame) : "") + ": " +
               (columns < frames && shown[first] != CheckStep::kMatch
                    ? std::string("among them, ") + look.name
                    : std::string(look.name)) +
               "</title></rect>";
        first = last + 1;
    }
    return svg + "</svg>";
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
