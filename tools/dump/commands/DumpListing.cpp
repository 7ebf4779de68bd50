/*
 * Lists a dump directory: ListDumps sorts the scanned files into dumps, writers' temporaries and
 * the rest, and fills one row per dump; the other functions turn the finished listing into table
 * lines and notes. Image captures are numbered first, because the number is part of the key that
 * groups images whose buffer is decided together. Describe then settles each group at its first
 * row and copies the result to the others. For the table, ColumnWidths has to run over the whole
 * listing before the heading and lines are made with its widths.
 */
#include "dump/commands/DumpListing.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

#include "cli/LibraryNames.h"
#include "cli/TerminalText.h"
#include "dump/pictures/Capture.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::DumpKind;
using Tools::Layout;
using Tools::Picture420;
using Tools::ScannedFile;
using Tools::Status;
using Tools::TerminalText;

// The images of a directory are one series: one counter numbers them, for
// both image ports, and starts again when a module runs out; ImageCaptures
// tells where a capture ends.
ImageOrderDoubt NumberImageCaptures(std::vector<ListedDump>& files) {
    // Pointers let the images be put in written order while the rows keep their places in the
    // listing. They hold only as long as the vector is not resized, which nothing here does.
    std::vector<ListedDump*> images;
    for (ListedDump& listed : files) {
        if (listed.file.dump.kind == DumpKind::kImage) {
            images.push_back(&listed);
        }
    }
    auto stamp = [](const ListedDump* listed) {
        return ImageStamp{listed->file.modifiedNs, listed->file.dump.imageIndex};
    };
    // Has to come before ImageCaptures, which finds the ends of captures from the sequence it is
    // given.
    SortAsWritten(images, stamp);
    std::vector<WrittenImage> written;
    for (const ListedDump* image : images) {
        written.push_back({image->file.dump.module, image->file.dump.imageIndex});
    }
    const std::vector<uint32_t> captures = ImageCaptures(written);
    std::vector<ImageStamp> stamps;
    for (size_t i = 0; i < images.size(); ++i) {
        // The results are in the order of the sorted pointers, so entry i goes back to the row
        // that pointer i names.
        images[i]->capture = captures[i];
        stamps.push_back(stamp(images[i]));
    }
    return DoubtOfOrder(stamps);
}

// The files one buffer decision stands for: a whole-video dump alone; the
// images of one capture and port that share a size, as the picture
// commands read them.
using DecisionKey = std::tuple<uint32_t, std::string, uint64_t, uint32_t, uint32_t, uint32_t>;

// A dump that is no image is keyed by its own row index, row 7 as "7", and so shares with no other
// such dump. Images need equal capture, port, byte count, size and bit depth: two images of the
// same size in pixels but of different byte counts are decided apart.
DecisionKey KeyOf(const ListedDump& row, size_t index) {
    const Tools::DumpName& name = row.file.dump;
    if (name.kind != DumpKind::kImage) {
        return {0, std::to_string(index), 0, 0, 0, 0};
    }
    return {row.capture, name.port, row.file.bytes, name.width, name.height, name.bitDepth};
}

// Fills in one row. Rows must be described in ascending order, with all groups complete
// beforehand: a group's first member makes the decision, and later members copy it from a row that
// has to be finished by then.
void Describe(const std::string& dir, bool countAccessUnits, const CrcLogRef& log,
              std::map<DecisionKey, std::vector<size_t>>& groups, std::vector<ListedDump>& rows,
              size_t index) {
    ListedDump& row = rows[index];
    const Tools::DumpName& name = row.file.dump;
    row.picture = name.width != 0;
    // Only a first guess from name and size; it stands when no valid picture can be made, and is
    // replaced below otherwise.
    row.layout = Tools::GuessLayout(name, row.file.bytes);
    Picture420 picture;
    const bool sized =
        row.picture && Picture420::Make(name.width, name.height, row.layout, picture).ok();
    if (sized) {
        std::vector<size_t>& group = groups[KeyOf(row, index)];
        if (!group.empty() && group.front() != index) {
            // Decided with the first of its group.
            const ListedDump& first = rows[group.front()];
            row.layout = first.layout;
            row.buffer = first.buffer;
            row.frameBytes = first.frameBytes;
            row.padded = first.padded;
            row.doubtful = first.doubtful;
            row.fits = first.fits;
            row.formatsDiffer = first.formatsDiffer;
            // The count is taken from this row's own bytes. A row in doubt has no settled frame
            // size to divide by, so it gets 0 frames.
            row.frames = row.doubtful ? 0 : row.file.bytes / row.frameBytes;
            // In doubt the row counts as whole, so no partial frame is claimed for a buffer that
            // is not decided.
            row.whole = row.doubtful || row.file.bytes % row.frameBytes == 0;
        } else {
            LayoutQuestion question;
            // All images of the group are put into the one question, so the decision is made for
            // the group and not from its first image alone.
            for (size_t member : group) {
                question.paths.push_back(dir + "/" + rows[member].file.name);
            }
            if (question.paths.empty()) {
                question.paths.push_back(dir + "/" + row.file.name);
            }
            question.bytes = row.file.bytes;
            question.wholeVideo = name.kind != DumpKind::kImage;
            question.picture = picture;
            // Only an image whose name gives no bit depth leaves the layout open as well as the
            // buffer.
            question.layoutKnown = name.kind != DumpKind::kImage || name.bitDepth != 0;
            question.link = Tools::FinalLink::kRefuse;
            LayoutDecision decision;
            // A buffer no bound refuses: the options are not given here.
            (void)ResolveLayout(question, CaptureOptions(), log, decision);
            row.buffer = decision.chosen.buffer;
            row.layout = row.buffer.layout();
            row.frameBytes = row.buffer.bufferBytes();
            row.padded = !row.buffer.packed();
            row.doubtful = decision.by == LayoutDecision::By::kDoubt;
            row.frames = row.doubtful ? 0 : decision.chosen.frames;
            row.whole = row.doubtful || decision.chosen.leftover == 0;
            // The message is stored only on the row that decided, not on those that copy from it,
            // so DoubtTexts tells each group's doubt once.
            if (row.doubtful) {
                row.fits = decision.fits;
                row.formatsDiffer = decision.formatsDiffer;
                row.doubt = DoubtAsUsage(question, decision).message();
            }
        }
    }
    // Comes after the layout is settled, because without a depth in the name it follows from it:
    // 10 for P010, 8 for the other layouts. 0 means no picture and is shown as a dash.
    row.bits = name.bitDepth != 0 ? name.bitDepth
                                  : (row.picture ? (row.layout == Layout::kP010 ? 10 : 8) : 0);
    if (name.kind == DumpKind::kInputStream && name.port == "DECODER_INPUT") {
        // A file that cannot be read shows as a stream of unknown codec; a
        // link put at its name since the scan is not read through.
        row.stream = Tools::ScanAnnexBFile(dir + "/" + row.file.name, row.summary,
                                           countAccessUnits ? UINT64_MAX : Tools::kCodecPrefixBytes,
                                           &row.scannedWhole, Tools::FinalLink::kRefuse, true)
                         .ok();
        // True only when the whole file was asked for and could be read; a reading of the prefix
        // must not pass as a count of the stream.
        row.counted = row.stream && countAccessUnits;
    }
}

// A picture dump shows its frames: 300, "300+part" when bytes are left over, and the bytes of one
// frame in brackets when the buffer is padded. A dump without a picture shows its access units if
// they were counted and its codec is known, else a dash.
std::string FramesText(const ListedDump& row) {
    const char* codec = row.stream ? Tools::CodecName(row.summary.codec) : nullptr;
    if (!row.picture) {
        return codec != nullptr && row.counted ? std::to_string(row.summary.accessUnits) : "-";
    }
    // A padded buffer shows the bytes of its frames, so the odd size is
    // read for what it is; buffers in doubt, as undecided.
    if (row.doubtful) {
        return "? (" + std::to_string(row.fits.size()) + " buffers)";
    }
    return std::to_string(row.frames) + (row.whole ? "" : "+part") +
           (row.padded ? " (" + std::to_string(row.frameBytes) + " B)" : "");
}

// ".kalvordfx-<pid>-<anything>.tmp": the pid, or 0 when the name is not one.
long TemporaryPid(const std::string& name) {
    static const std::string kPrefix = ".kalvordfx-";
    static const std::string kSuffix = ".tmp";
    // The length is tested first, which keeps the suffix position from going below zero and the
    // prefix and suffix from overlapping.
    if (name.size() <= kPrefix.size() + kSuffix.size() ||
        name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        return 0;
    }
    long pid = 0;
    size_t i = kPrefix.size();
    // Stops taking digits once the number has nine of them, so it cannot overflow even a 32-bit
    // long.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000; ++i) {
        pid = pid * 10 + (name[i] - '0');
    }
    // A dash must follow the digits: .kalvordfx-4321-a.tmp gives 4321, while .kalvordfx-12x.tmp
    // gives 0. A number of ten digits also gives 0, because the loop stops in front of a digit.
    return i < name.size() && name[i] == '-' ? pid : 0;
}

// Signal 0 sends nothing and only asks whether the process can be reached. EPERM means that it
// exists but belongs to another user. The pid must be above 0, as kill takes 0 and negative
// numbers for groups of processes.
bool ProcessRuns(long pid) {
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Shared by the heading, the dump lines and the link lines, so a change to a column has to be made
// in all three calls. The two star widths, for BYTES and FRAMES, each take an int in front of
// their text; MODIFIED's 23 is the exact length of what TimeText gives.
const char kTableFormat[] = "%-12s %6s %-16s %5s %11s %4s %*s %*s %7s %-23s %-5s  %s\n";
// The columns' usual widths: BYTES holds 12 digits (a file of just under a
// terabyte) before it widens.
constexpr size_t kBytesWidth = 12;
// Also the least width: ColumnWidths starts from it and only widens.
constexpr size_t kFramesWidth = 10;

}  // namespace

// Fills the listing from the directory. If the scan fails it returns before the files, temporaries
// and skipped count are reset, so these must not be read as this directory's after a failure.
Status ListDumps(const std::string& dir, DumpListing& listing, bool countAccessUnits) {
    std::vector<ScannedFile> scanned;
    if (Status status = Tools::ScanDirectory(dir, scanned, &listing.links); !status.ok()) {
        return status;
    }
    // Cleared so that a listing used before does not keep its old rows.
    listing.files.clear();
    listing.skipped = 0;
    listing.temporaries.clear();
    for (ScannedFile& file : scanned) {
        if (file.isDump) {
            ListedDump listed;
            // The scanned entry is moved from here; the other two branches still read its name,
            // which is intact because only one branch runs.
            listed.file = std::move(file);
            listing.files.push_back(std::move(listed));
        } else if (const long pid = TemporaryPid(file.name); pid > 0) {
            // Whether the process runs is found out now and stored, so the notes describe the
            // moment of the scan.
            listing.temporaries.push_back({file.name, pid, ProcessRuns(pid), file.bytes});
        } else {
            ++listing.skipped;
        }
    }
    // KeyOf reads the capture numbers, so this has to be done before the groups are built.
    listing.imageOrder = NumberImageCaptures(listing.files);
    // The log beside the dumps, read once, and only where a size leaves a
    // choice of buffer.
    CrcLogs logs;
    const CrcLogRef log(&logs, CrcLogOf("", dir));
    std::map<DecisionKey, std::vector<size_t>> groups;
    // A pass of its own, so that every group has all its members before the first of them is
    // described. Dumps without a size in their name have no buffer to decide and join no group.
    for (size_t i = 0; i < listing.files.size(); ++i) {
        if (listing.files[i].file.dump.width != 0) {
            groups[KeyOf(listing.files[i], i)].push_back(i);
        }
    }
    // Ascending order is what puts a group's deciding row ahead of those that copy from it.
    for (size_t i = 0; i < listing.files.size(); ++i) {
        Describe(dir, countAccessUnits, log, groups, listing.files, i);
    }
    return Status::Ok();
}

// Local time with milliseconds, cut off and not rounded: 1234567890 ns is one second after the
// epoch and ends in ".234".
std::string TimeText(int64_t modifiedNs) {
    struct tm local;
    const time_t seconds = static_cast<time_t>(modifiedNs / 1000000000);
    localtime_r(&seconds, &local);
    char text[32];
    size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    // strftime returns the length without the terminator, so the fraction is written over the
    // terminator and joins the text.
    std::snprintf(text + n, sizeof(text) - n, ".%03ld",
                  static_cast<long>(modifiedNs % 1000000000 / 1000000));
    return text;
}

std::string SkippedText(size_t skipped) {
    return std::to_string(skipped) + (skipped == 1 ? " file that is not a dump skipped"
                                                   : " files that are not dumps skipped");
}

std::vector<std::string> ImageGapTexts(const DumpListing& listing) {
    // The counter is shared by both image ports and every module: a
    // capture's numbers are a run together, not port by port.
    std::map<uint32_t, std::set<uint32_t>> numbers;
    std::map<uint32_t, std::set<std::string>> ports;
    for (const ListedDump& row : listing.files) {
        // Capture 0 means that no capture was assigned, so such a row has no series to find gaps
        // in.
        if (row.file.dump.kind == DumpKind::kImage && row.capture != 0) {
            numbers[row.capture].insert(row.file.dump.imageIndex);
            ports[row.capture].insert(TerminalText(row.file.dump.port));
        }
    }
    std::vector<std::string> texts;
    for (const auto& [capture, have] : numbers) {
        // Sets are sorted, so the last element is the highest number; a capture is in the map only
        // once it has a number, so its set is not empty.
        const uint32_t last = *have.rbegin();
        // As many distinct numbers as the highest one, beginning at 1, leave no gap: 1, 2, 3
        // passes. With 2, 3, 5 there are three numbers but the highest is 5, and 1 and 4 are told
        // as missing. The test of the first number is needed as well, since 0 and 2 would pass by
        // size alone.
        if (have.size() == last && *have.begin() == 1) {
            continue;  // 1 to N
        }
        std::string missing;
        size_t count = 0;
        for (uint32_t number = 1; number < last; ++number) {
            if (have.count(number) == 0) {
                // All missing numbers are counted but only the first eight are spelled out, so a
                // large gap keeps the note short: 20 missing give eight numbers and an ellipsis.
                if (++count <= 8) {
                    missing += (missing.empty() ? "" : ", ") + std::to_string(number);
                }
            }
        }
        std::string portList;
        for (const std::string& port : ports[capture]) {
            portList += (portList.empty() ? "" : ", ") + port;
        }
        texts.push_back("capture " + std::to_string(capture) + " (" + portList + "): images " +
                        std::to_string(*have.begin()) + " to " + std::to_string(last) + ", " +
                        std::to_string(count) + " missing (" + missing +
                        (count > 8 ? ", ..." : "") +
                        "): the image counter started again and later images overwrote them");
    }
    return texts;
}

namespace {

// Where a reading that stopped short of the stream's end found nothing, it
// says how far it looked.
std::string AccessUnitText(uint64_t at, bool whole) {
    // The marker for not seen is a value of its own, since access unit 0 is a real answer.
    if (at != Tools::StreamSummary::kNotSeen) {
        return "access unit " + std::to_string(at);
    }
    // The shift by 20 turns the bytes of the search limit into MiB.
    return whole ? "none"
                 : "none in its first " + std::to_string(Tools::kStartSearchBytes >> 20) + " MiB";
}

// What can be done with a stream that does not start where a decoder can.
std::string StartAdvice(const Tools::StreamSummary& s) {
    // Asked first, because parameter sets from elsewhere do not help a stream that has no key
    // frame to start at.
    if (s.keyFrameAt == Tools::StreamSummary::kNotSeen) {
        return "no decoder can start in it";
    }
    if (s.parameterSetsAt == Tools::StreamSummary::kNotSeen) {
        return "'kalvor-dump playable --parameter-sets FILE' writes it from its key frame as a "
               "stream that plays, with the parameter sets of another dump or the source clip";
    }
    // Both a key frame and parameter sets were seen, so nothing has to be brought from another
    // file.
    return "'kalvor-dump playable' writes it from there as a stream that plays";
}

}  // namespace

std::vector<std::string> StreamStartTexts(const DumpListing& listing) {
    std::vector<std::string> texts;
    for (const ListedDump& row : listing.files) {
        const Tools::StreamSummary& s = row.summary;
        // At least one NAL unit is required, so a file that shows none gets no note about missing
        // parameter sets.
        if (row.stream && s.codec == Tools::StreamCodec::kUnknown && s.nalUnits != 0) {
            // NAL units but no sequence parameter set: armed after the only
            // one an encoder wrote (at the stream's start), or not a stream.
            texts.push_back(
                Tools::TerminalText(row.file.name) +
                ": NAL units but no sequence parameter set (SPS, or H.265's VPS "
                "and SPS) " +
                (row.scannedWhole
                     ? std::string("in it")
                     : "in its first " + std::to_string(Tools::kStartSearchBytes >> 20) + " MiB") +
                ": its codec cannot be told, and a decoder can start in it only "
                "with the parameter sets of another dump of the stream or of the "
                "source clip ('kalvor-dump playable --parameter-sets FILE')");
            continue;
        }
        // What remains after this has a known codec and a start that a decoder cannot use.
        if (!row.stream || s.codec == Tools::StreamCodec::kUnknown || s.StartsDecodable()) {
            continue;
        }
        // H.265 has a video parameter set ahead of the other two, which H.264 does not have.
        const char* sets = s.codec == Tools::StreamCodec::kH265 ? "VPS/SPS/PPS" : "SPS/PPS";
        texts.push_back(Tools::TerminalText(row.file.name) + ": starts mid-stream: its first " +
                        sets + " at " + AccessUnitText(s.parameterSetsAt, row.scannedWhole) +
                        ", its first key frame at " +
                        AccessUnitText(s.keyFrameAt, row.scannedWhole) + " (counted from 0); " +
                        StartAdvice(s));
    }
    return texts;
}

// These texts are not part of ListingNotes, so a caller that wants them has to ask for them
// separately.
std::vector<std::string> DoubtTexts(const DumpListing& listing) {
    std::vector<std::string> texts;
    for (const ListedDump& row : listing.files) {
        if (!row.doubt.empty()) {
            texts.push_back(row.doubt);
        }
    }
    return texts;
}

// Uses the state stored by the scan, so a process that has ended since is still told as running.
// The advice that a file may be removed is given only for a process that was gone.
std::vector<std::string> TemporaryTexts(const DumpListing& listing) {
    std::vector<std::string> texts;
    for (const LeftTemporary& left : listing.temporaries) {
        texts.push_back(TerminalText(left.name) + ": a temporary of process " +
                        std::to_string(left.pid) + ", " + std::to_string(left.bytes) + " bytes; " +
                        (left.running ? "the process still runs (a write under way)"
                                      : "the process no longer runs (cut off by a crash; may "
                                        "be removed)"));
    }
    return texts;
}

std::vector<std::string> ImageOrderTexts(const DumpListing& listing) {
    // No doubt about the order gives an empty list, so ListingNotes adds nothing.
    if (!listing.imageOrder.Any()) {
        return {};
    }
    bool log = false;
    // Looks for the CRC log among the listed dumps, because the advice depends on it: with the log
    // the order can be taken from the CRCs, without it only from times that a copy has kept.
    for (const ListedDump& row : listing.files) {
        log = log || row.file.name == Tools::kCrcLogName;
    }
    return {"images: their times may not be the order they were written (" +
            DoubtText(listing.imageOrder) + "): CAPTURE and their order here follow the times " +
            "and numbers; " +
            (log ? std::string("y4m, check and the report put the decoder-output images in the "
                               "order of ") +
                       Tools::kCrcLogName + ", each by its CRC pair"
                 : std::string("a copy that keeps the times (cp -p, tar) "
                               "keeps their order"))};
}

// Gathers the notes in a fixed order: gaps in the image numbers, doubt about their order, streams
// that start late, then temporaries. The texts are moved out of lists that live only for their
// loop.
std::vector<std::string> ListingNotes(const DumpListing& listing) {
    std::vector<std::string> notes = ImageGapTexts(listing);
    for (std::string& text : ImageOrderTexts(listing)) {
        notes.push_back(std::move(text));
    }
    for (std::string& text : StreamStartTexts(listing)) {
        notes.push_back(std::move(text));
    }
    for (std::string& text : TemporaryTexts(listing)) {
        notes.push_back(std::move(text));
    }
    return notes;
}

// Starts from the usual widths and widens to the longest entry, so a byte count of 14 digits makes
// BYTES 14 wide on every line. It measures the same FramesText that ListingLine prints, which
// keeps the two in step.
ListingWidths ColumnWidths(const DumpListing& listing) {
    ListingWidths widths{kBytesWidth, kFramesWidth};
    for (const ListedDump& row : listing.files) {
        widths.bytes = std::max(widths.bytes, std::to_string(row.file.bytes).size());
        widths.frames = std::max(widths.frames, FramesText(row).size());
    }
    return widths;
}

std::string ListingHeading(const ListingWidths& widths) {
    char line[256];
    // Must be given the same widths as the lines below it, or the columns do not stand under their
    // headings.
    std::snprintf(line, sizeof(line), kTableFormat, "KIND", "MODULE", "PORT", "CHAN", "SIZE",
                  "BITS", static_cast<int>(widths.bytes), "BYTES", static_cast<int>(widths.frames),
                  "FRAMES", "CAPTURE", "MODIFIED", "CODEC", "FILE");
    return line;
}

std::string ListingLine(const ListedDump& row, const ListingWidths& widths) {
    const ScannedFile& file = row.file;
    const Tools::DumpName& name = file.dump;
    // Side data belongs to no module or port in the table, so both columns show a dash.
    const bool sideData = name.kind == DumpKind::kSideData;
    const char* codec = row.stream ? Tools::CodecName(row.summary.codec) : nullptr;
    const std::string size =
        row.picture ? std::to_string(name.width) + "x" + std::to_string(name.height) : "-";
    const std::string frames = FramesText(row);
    const std::string fileName = TerminalText(file.name);
    const std::string port = sideData ? "-" : TerminalText(name.port);
    // The name and the port have no bound: the line is measured first.
    auto print = [&](char* out, size_t space) {
        return std::snprintf(
            out, space, kTableFormat, KindName(name.kind),
            sideData ? "-" : std::to_string(name.module).c_str(), port.c_str(),
            name.hasChannel ? std::to_string(name.channel).c_str() : "-", size.c_str(),
            row.bits != 0 ? std::to_string(row.bits).c_str() : "-", static_cast<int>(widths.bytes),
            std::to_string(file.bytes).c_str(), static_cast<int>(widths.frames), frames.c_str(),
            row.capture != 0 ? std::to_string(row.capture).c_str() : "-",
            TimeText(file.modifiedNs).c_str(), codec != nullptr ? codec : "-", fileName.c_str());
    };
    // With no buffer snprintf only returns the length, without the terminator. One byte is added
    // because the second call writes a terminator too.
    std::string line(static_cast<size_t>(print(nullptr, 0)) + 1, '\0');
    print(&line[0], line.size());
    // Drops that terminator, which would otherwise be part of the string.
    line.pop_back();
    return line;
}

// Shows a link by its name and target in the table's columns, with dashes for everything that
// would need the file behind it.
std::string LinkLine(const Tools::ScannedLink& link, const ListingWidths& widths) {
    const std::string fileName = TerminalText(link.name) + " -> " + TerminalText(link.target);
    auto print = [&](char* out, size_t space) {
        return std::snprintf(out, space, kTableFormat, "link", "-", "-", "-", "-", "-",
                             static_cast<int>(widths.bytes), "-", static_cast<int>(widths.frames),
                             "-", "-", "-", "-", fileName.c_str());
    };
    // Measured before it is written, as in ListingLine, because name and target can be of any
    // length.
    std::string line(static_cast<size_t>(print(nullptr, 0)) + 1, '\0');
    print(&line[0], line.size());
    line.pop_back();
    return line;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
