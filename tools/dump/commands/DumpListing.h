// What ls shows of a dump directory, for ls itself and for the report
// page: each dump file with what its name and its size say of it, the
// capture each image belongs to, and the table's lines.
#ifndef KALVOR_TOOLS_DUMP_COMMANDS_DUMP_LISTING_H
#define KALVOR_TOOLS_DUMP_COMMANDS_DUMP_LISTING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/pictures/Capture.h"
#include "dump/pictures/LayoutResolver.h"
#include "formats/AnnexB.h"
#include "formats/DirectoryScan.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct ListedDump {
    Tools::ScannedFile file;
    uint32_t capture = 0;  // images: which capture of the series, from 1
    bool picture = false;  // the name gives a picture size
    Tools::Layout layout = Tools::Layout::kNv12;
    uint32_t bits = 0;
    uint64_t frames = 0;
    bool whole = true;  // no part of a frame at the end
    // The buffer a frame lies in, as the picture commands decide it (the
    // CRC log beside, then the pictures): its bytes a frame, and whether it
    // is padded.
    uint64_t frameBytes = 0;
    bool padded = false;
    Tools::Picture420 buffer;
    // Several buffers fit and neither the log nor the pictures decide: the
    // frames are not known, and `fits` holds each buffer's reading.
    bool doubtful = false;
    std::vector<LayoutReading> fits;
    bool formatsDiffer = false;
    std::string doubt;          // the line that lists them
    bool stream = false;        // a decoder-input stream, read for its codec
    bool counted = false;       // read to its end: summary.accessUnits are all of them
    bool scannedWhole = false;  // the stream's reading reached its end
    Tools::StreamSummary summary;
};

// A file the library writes before it replaces a dump name with it
// (".kalvordfx-PID-....tmp"), still there: a write under way, or one that a
// crash of its process cut off.
struct LeftTemporary {
    std::string name;
    long pid = 0;
    bool running = false;  // the process still runs
    uint64_t bytes = 0;
};

struct DumpListing {
    std::vector<ListedDump> files;           // by name
    size_t skipped = 0;                      // files that are not dumps
    std::vector<Tools::ScannedLink> links;   // shown, never read through
    std::vector<LeftTemporary> temporaries;  // by name
    // Why the images' times may not give the order they were written.
    ImageOrderDoubt imageOrder;
};

// The dump files of `dir`; a failure naming it when it cannot be read. A
// decoder-input stream is read for its codec as far as
// Tools::kCodecPrefixBytes, and to its end only with `countAccessUnits`.
Tools::Status ListDumps(const std::string& dir, DumpListing& listing,
                        bool countAccessUnits = false);

// Local time to the millisecond, as in the log lines.
std::string TimeText(int64_t modifiedNs);

// "N files that are not dumps skipped".
std::string SkippedText(size_t skipped);

// A line for each image capture whose image numbers are not a run from 1:
// the one counter started again and a later capture's images overwrote
// some of its files, which are lost.
std::vector<std::string> ImageGapTexts(const DumpListing& listing);

// A line for each decoder-input stream that a decoder cannot start at its
// first access unit: where its parameter sets and its first key frame are
// (a dump armed in the middle of a stream), and the command that cuts it
// where it plays.
std::vector<std::string> StreamStartTexts(const DumpListing& listing);

// A line for each temporary of the library left in the directory: its
// process, whether that still runs, its bytes.
std::vector<std::string> TemporaryTexts(const DumpListing& listing);

// A line when the images' times may not give the order they were written
// (a copy that kept no times): what the picture commands then do.
std::vector<std::string> ImageOrderTexts(const DumpListing& listing);

// What ls and the report say below the table: the image gaps, the image
// order in doubt, the streams that start mid-stream, then the temporaries
// left behind.
std::vector<std::string> ListingNotes(const DumpListing& listing);

// A line for each file whose buffer is in doubt, listing the buffers that fit.
std::vector<std::string> DoubtTexts(const DumpListing& listing);

// The widths of the columns whose entries have no bound: each its usual
// width, or the widest entry's (a file of a terabyte or more, a padded
// buffer's frames), so that every line of a listing aligns.
struct ListingWidths {
    size_t bytes;
    size_t frames;
};
ListingWidths ColumnWidths(const DumpListing& listing);
// The table's heading and one file's line, each with its newline, in
// columns of `widths`.
std::string ListingHeading(const ListingWidths& widths);
std::string ListingLine(const ListedDump& dump, const ListingWidths& widths);
// A link's line: kind "link", its name and where it points.
std::string LinkLine(const Tools::ScannedLink& link, const ListingWidths& widths);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMMANDS_DUMP_LISTING_H
