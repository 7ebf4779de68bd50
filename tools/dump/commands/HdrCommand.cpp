// hdr: the HDR log read back as HDR10+ records, a table row per window or
// the dynamic-metadata JSON. Records that cannot be read are named on
// standard error by line and byte; the others still print.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/LibraryNames.h"
#include "cli/TerminalText.h"
#include "dump/commands/Commands.h"
#include "dump/commands/DumpDirectory.h"
#include "dump/commands/HdrOrder.h"
#include "hdr/Hdr10PlusJson.h"
#include "hdr/Hdr10PlusRecord.h"
#include "hdr/HdrRecordReader.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Hdr10PlusRecord;
using Tools::Hdr10PlusWindow;
using Tools::Status;

constexpr Tools::OptionSpec kJson = Tools::Flag("--json", "the HDR10+ metadata JSON");

template <typename T>
std::string Joined(const T* values, size_t count, const char* empty = "-") {
    if (count == 0) {
        return empty;
    }
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(values[i]);
    }
    return text;
}

// "RxC:v,v,..." row after row, or "-" without one.
std::string PeakTable(const Tools::Hdr10PlusPeakTable& table) {
    if (!table.present) {
        return "-";
    }
    return std::to_string(table.rows) + "x" + std::to_string(table.cols) + ":" +
           Joined(table.values.data(), table.values.size(), "");
}

// A code of 1/`scale` as a decimal in the precision the code has.
std::string Scaled(uint64_t code, double scale, int decimals) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.*f", decimals, static_cast<double>(code) / scale);
    return text;
}

// maxRGB values (1/100000 of the linear range) as linear values, and as
// luminance for PQ content, where linear 1.0 is 10000 cd/m2.
std::string Linear(uint32_t code) {
    return Scaled(code, 100000, 5);
}
std::string Luminance(uint32_t code) {
    return Scaled(code, 10, 1);
}

template <typename T, typename F>
std::string Each(const T* values, size_t count, F shown, const char* empty = "-") {
    if (count == 0) {
        return empty;
    }
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + shown(values[i]);
    }
    return text;
}

// "percentage:linear" for each percentile.
std::string Distribution(const Hdr10PlusWindow& w) {
    std::string text;
    for (const Tools::Hdr10PlusPercentile& p : w.distribution) {
        text +=
            (text.empty() ? "" : ",") + std::to_string(p.percentage) + ":" + Linear(p.percentile);
    }
    return text.empty() ? "none" : text;
}

std::string Geometry(const Hdr10PlusRecord& record, size_t w) {
    if (w == 0) {
        return "-";
    }
    const Tools::Hdr10PlusWindowGeometry& g = record.geometry[w - 1];
    char text[160];
    std::snprintf(text, sizeof(text), "%u,%u-%u,%u ellipse=%u,%u rot=%u axes=%u,%u,%u overlap=%u",
                  g.upperLeftCornerX, g.upperLeftCornerY, g.lowerRightCornerX, g.lowerRightCornerY,
                  g.centerOfEllipseX, g.centerOfEllipseY, g.rotationAngle,
                  g.semimajorAxisInternalEllipse, g.semimajorAxisExternalEllipse,
                  g.semiminorAxisExternalEllipse, g.overlapProcessOption);
    return text;
}

// Each column titled with its unit: cd/m2, linear (1.0 the top of the
// range), % of the full range; the peak tables and the geometry are codes.
const char kRowFormat[] =
    "%-6s %1s %-7s %3s %12s %-23s %-23s %13s %12s %8s %-13s %10s  %s  %s  %s  %s  %s\n";

void PrintRows(uint64_t line, const Hdr10PlusRecord& record) {
    const std::string number = std::to_string(line);
    const char* profile = Tools::Hdr10PlusProfile(record);
    const std::string version = std::to_string(record.applicationVersion);
    const std::string target = std::to_string(record.targetedSystemDisplayMaximumLuminance);
    const std::string targetPeak = PeakTable(record.targetedSystemDisplayActualPeakLuminance);
    const std::string masteringPeak = PeakTable(record.masteringDisplayActualPeakLuminance);
    auto percentOf = [](double full) {
        return [full](uint16_t code) { return Scaled(code, full / 100, 1); };
    };
    for (size_t w = 0; w < record.windows.size(); ++w) {
        const Hdr10PlusWindow& window = record.windows[w];
        const std::string knee = window.toneMapping ? Scaled(window.kneePointX, 40.95, 2) + "," +
                                                          Scaled(window.kneePointY, 40.95, 2)
                                                    : "-";
        const std::string anchors =
            window.toneMapping ? Each(window.bezierCurveAnchors.data(),
                                      window.bezierCurveAnchors.size(), percentOf(1023), "none")
                               : "-";
        const std::string saturation =
            window.colorSaturationMapping ? Scaled(window.colorSaturationWeight, 8, 3) : "-";
        std::printf(kRowFormat, number.c_str(), std::to_string(w).c_str(), profile, version.c_str(),
                    target.c_str(), Each(window.maxscl, 3, Linear).c_str(),
                    Each(window.maxscl, 3, Luminance).c_str(), Linear(window.averageMaxrgb).c_str(),
                    Luminance(window.averageMaxrgb).c_str(),
                    Scaled(window.fractionBrightPixels, 10, 1).c_str(), knee.c_str(),
                    saturation.c_str(), anchors.c_str(), Distribution(window).c_str(),
                    targetPeak.c_str(), masteringPeak.c_str(), Geometry(record, w).c_str());
    }
}

// A record as read, for a log shown in display order: its line and
// whether lines were left out before it.
struct ReadRecord {
    uint64_t place = 0;
    uint64_t line = 0;
    bool afterGap = false;
    Hdr10PlusRecord record;
};

// The records in `order`: as they come, but for the run of lines whose
// pictures the stream gave, which is held and put where its pictures are
// shown (memory follows that run, a record a dumped picture, not the log).
template <typename F>
void EachRecord(RecordReader& records, const HdrOrder& order, bool reported, F each) {
    ReadRecord read;
    std::vector<ReadRecord> held;
    auto flush = [&] {
        std::stable_sort(held.begin(), held.end(), [](const ReadRecord& a, const ReadRecord& b) {
            return a.place < b.place;
        });
        for (const ReadRecord& record : held) {
            each(record);
        }
        held.clear();
    };
    while (records.Next(read.record, read.line, read.afterGap, reported)) {
        const uint64_t index = read.line - 1;
        read.place = order.PlaceOf(index);
        const bool inRun =
            order.display && index >= order.first && index - order.first < order.places.size();
        if (inRun) {
            held.push_back(read);
            continue;
        }
        if (!held.empty()) {
            flush();
        }
        each(read);
    }
    flush();
}

Status PrintTable(RecordReader& records, const HdrOrder& order) {
    std::printf(kRowFormat, "LINE", "W", "PROFILE", "VER", "TARGET_CD/M2", "MAXSCL_LINEAR",
                "MAXSCL_CD/M2", "AVGRGB_LINEAR", "AVGRGB_CD/M2", "BRIGHT_%", "KNEE_X,Y_%",
                "SAT_WEIGHT", "ANCHORS_%", "DISTRIBUTION_%:LINEAR", "TARGET_PEAK", "MASTERING_PEAK",
                "WINDOW");
    EachRecord(records, order, true,
               [](const ReadRecord& read) { PrintRows(read.line, read.record); });
    return records.Finish();
}

// The profile goes first and is the whole log's: a first pass finds it
// and names the lines that are no records, the second writes what the
// first read. SequenceFrameIndex is each record's place in `order`.
Status PrintJson(RecordReader& records, const HdrOrder& order) {
    LogProfile profile;
    unsigned version = 1;
    Hdr10PlusRecord record;
    uint64_t line = 0;
    bool afterGap = false;
    bool first = true;
    while (records.Next(record, line, afterGap, true)) {
        profile.Add(record);
        version = first ? record.applicationVersion : version;
        first = false;
    }
    const Status found = records.Finish();
    if (Status status = records.Rewind(); !status.ok()) {
        return status;
    }
    Hdr10PlusJsonWriter json;
    json.Begin(stdout, profile.Name(), version);
    EachRecord(records, order, false, [&json](const ReadRecord& read) {
        json.Add(read.place, read.record, read.afterGap);
    });
    json.End(order.Words());
    return found;
}

Status RunHdr(const Tools::Arguments& args) {
    std::string path;
    // The log named on the command line is read as named; the one found by
    // its name in the dump directory, which others may share, is not read
    // through a link planted there (as report reads it).
    Tools::FinalLink link = Tools::FinalLink::kFollow;
    if (!args.operands().empty()) {
        path = args.operands()[0];
    } else {
        std::string dir;
        if (Status status = DefaultDumpDirectory(dir); !status.ok()) {
            return status;
        }
        path = dir + "/" + Tools::kHdrLogName;
        link = Tools::FinalLink::kRefuse;
    }
    RecordReader records(path);
    if (Status status = records.Open(link); !status.ok()) {
        return status;
    }
    HdrOrder order;
    if (Status status = FindHdrOrder(path, link, order); !status.ok()) {
        return status;
    }
    if (order.display) {
        std::fprintf(stderr,
                     "kalvor-dump: %s: the records in display order, each given its "
                     "picture from %s (%llu records)\n",
                     Tools::TerminalText(path).c_str(), order.stream.c_str(),
                     static_cast<unsigned long long>(order.records));
    }
    if (!order.display && order.streamSeen) {
        // A stream lies beside the log, and still gives no order: why.
        std::fprintf(stderr, "kalvor-dump: %s: the records in call order: %s\n",
                     Tools::TerminalText(path).c_str(), order.why.c_str());
    }
    Status status = args.Has(kJson) ? PrintJson(records, order) : PrintTable(records, order);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return Status::Failure("standard output: write failed");
    }
    return status;
}

}  // namespace

const Tools::Command& HdrCommand() {
    static const Tools::Command command = {
        {"hdr",
         "hdr [LOG] [--json]",
         "the HDR log's records read as HDR10+ metadata (ST 2094-40)",
         "Reads each line of the HDR log (LOG, default video_hdr_dyn_data.txt in the dump\n"
         "directory) as an HDR10+ record, SMPTE ST 2094-40 application 4, and prints\n"
         "every field: a row per processing window with the line number, window,\n"
         "profile, application version, targeted display maximum luminance (cd/m2),\n"
         "maxscl and average maxRGB as linear values (the code / 100000, as FFmpeg\n"
         "reads them) and as luminance for PQ content (linear 1.0 is 10000 cd/m2),\n"
         "bright pixels (% of the picture), the knee point (x,y in % of the range),\n"
         "colour saturation weight (the code / 8), Bezier anchors (% of the range), the\n"
         "distribution (percentage:linear percentile), the targeted and mastering\n"
         "displays' actual-peak tables (RxC:codes) and, for windows 1 and 2, the\n"
         "window's corners, ellipse, rotation, axes and overlap option. Each column's\n"
         "heading names its unit; '-' marks a part that is absent.\n\n"
         "--json writes the HDR10+ metadata JSON that encoders read, in the codes the\n"
         "records hold (the layout takes codes): window 0 of each record, a new scene where a "
         "record differs from the one before, the profile\n"
         "(B: a Bezier curve and a targeted luminance; A: neither; else N/A) the one\n"
         "all records share.\n\n"
         "Lines that are no HDR10+ record (another T.35 provider, cut short, malformed)\n"
         "are named on standard error by line number and byte, the byte counted from\n"
         "the record's first (the T.35 country code).",
         {kJson},
         0,
         1,
         "LOG",
         nullptr,
         "0 every line is an HDR10+ record, 1 otherwise or on failure, 2 bad usage."},
        RunHdr};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
