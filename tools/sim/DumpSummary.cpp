#include "sim/DumpSummary.h"

#include <algorithm>
#include <fstream>

#include "cli/LibraryNames.h"
#include "cli/TerminalText.h"
#include "formats/AnnexB.h"
#include "sim/PictureView.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

// Line feeds in the first `limit` bytes of the file.
uint64_t CountLines(const std::string& path, uint64_t limit) {
    std::ifstream in(path, std::ios::binary);
    char buffer[65536];
    uint64_t lines = 0;
    while (limit > 0 && (in.read(buffer, static_cast<std::streamsize>(
                                             std::min<uint64_t>(limit, sizeof(buffer)))) ||
                         in.gcount() > 0)) {
        lines += static_cast<uint64_t>(std::count(buffer, buffer + in.gcount(), '\n'));
        limit -= static_cast<uint64_t>(in.gcount());
    }
    return lines;
}

// Access units in the first `limit` bytes of an Annex B file; false where
// its codec is unknown.
bool CountAccessUnits(const std::string& path, uint64_t limit, uint64_t& units) {
    std::ifstream in(path, std::ios::binary);
    Tools::AnnexBScanner scanner;
    char buffer[65536];
    while (limit > 0 && (in.read(buffer, static_cast<std::streamsize>(
                                             std::min<uint64_t>(limit, sizeof(buffer)))) ||
                         in.gcount() > 0)) {
        scanner.Feed(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(in.gcount()));
        limit -= static_cast<uint64_t>(in.gcount());
    }
    scanner.Finish();
    const Tools::StreamSummary stream = scanner.Summary();
    units = stream.accessUnits;
    return stream.codec != Tools::StreamCodec::kUnknown;
}

// Frames in the first `limit` bytes of a dump file, and the bytes of a
// picture cut short after them.
struct FrameCount {
    bool known = false;  // false where the size tells nothing
    uint64_t frames = 0;
    uint64_t partBytes = 0;
};

FrameCount FramesOf(const std::string& dir, const Tools::ScannedFile& file, uint32_t bitDepth,
                    const BufferPadding& padding, uint64_t limit) {
    FrameCount count;
    if (!file.isDump) {
        return count;
    }
    const Tools::DumpName& name = file.dump;
    if (name.width != 0) {
        // The name's bit depth where it has one, else this run's.
        Tools::Picture420 picture;
        if (!Tools::Picture420::Make(name.width, name.height,
                                     LayoutForDepth(name.bitDepth != 0 ? name.bitDepth : bitDepth),
                                     picture)
                 .ok()) {
            return count;  // a size no picture has: nothing to count
        }
        // This run's padded buffers, where the file is a whole number of them.
        const uint64_t padded = PaddedBuffer(picture, padding).bufferBytes();
        const uint64_t frame = file.bytes % padded == 0 ? padded : picture.frameBytes();
        return {true, limit / frame, limit % frame};
    }
    const std::string path = dir + "/" + file.name;
    if (name.kind == Tools::DumpKind::kInputStream) {
        if (name.port != "DECODER_INPUT") {
            return count;  // frames of another port, of sizes nothing records
        }
        // Access units, as kalvor-dump ls counts them: a packet may hold
        // several NAL units, each behind its own start code.
        count.known = CountAccessUnits(path, limit, count.frames);
        return count;
    }
    const uint64_t lines = CountLines(path, limit);
    count.known = true;
    // The CRC log has a luma and a chroma line per frame; the HDR and ROI
    // logs a line per frame, as this simulator writes them.
    count.frames = file.name == Tools::kCrcLogName ? lines / 2 : lines;
    return count;
}

std::string Shown(const FrameCount& count) {
    if (!count.known) {
        return "-";
    }
    std::string shown = std::to_string(count.frames);
    return count.partBytes == 0 ? shown
                                : shown + " + " + std::to_string(count.partBytes) + " bytes";
}

// Whether the library adds to the file, run after run, rather than writing
// it anew: a picture of its own is written whole, and the CRC log starts
// again at each process's first frame.
bool Appended(const Tools::ScannedFile& file) {
    return !(file.isDump && file.dump.kind == Tools::DumpKind::kImage) &&
           file.name != Tools::kCrcLogName;
}

// The file named `name` in `files` (sorted by name), or null.
const Tools::ScannedFile* Find(const DumpFiles& files, const std::string& name) {
    auto at = std::lower_bound(
        files.begin(), files.end(), name,
        [](const Tools::ScannedFile& file, const std::string& key) { return file.name < key; });
    return at != files.end() && at->name == name ? &*at : nullptr;
}

}  // namespace

DumpFiles ScanDumps(const std::string& dir) {
    DumpFiles files;
    if (!Tools::ScanDirectory(dir, files).ok()) {
        files.clear();
    }
    return files;
}

uint64_t BytesAdded(const DumpFiles& before, const DumpFiles& now) {
    uint64_t added = 0;
    for (const Tools::ScannedFile& file : now) {
        const Tools::ScannedFile* old = Find(before, file.name);
        uint64_t was = old == nullptr ? 0 : old->bytes;
        added += file.bytes > was ? file.bytes - was : 0;
    }
    return added;
}

std::vector<DumpFileRow> Summarize(const std::string& dir, const DumpFiles& before,
                                   const DumpFiles& now, uint32_t bitDepth,
                                   const BufferPadding& padding) {
    std::vector<DumpFileRow> rows;
    for (const Tools::ScannedFile& file : now) {
        const Tools::ScannedFile* old = Find(before, file.name);
        if (old != nullptr && old->bytes == file.bytes && old->modifiedNs == file.modifiedNs) {
            continue;
        }
        DumpFileRow row{file.name, file.bytes, "", ""};
        const FrameCount whole = FramesOf(dir, file, bitDepth, padding, file.bytes);
        // A file that grew from what earlier runs left: this run's share is
        // what it added. One that shrank was started anew.
        if (old != nullptr && old->bytes > 0 && file.bytes >= old->bytes && Appended(file)) {
            const FrameCount earlier = FramesOf(dir, file, bitDepth, padding, old->bytes);
            row.size = file.bytes - old->bytes;
            FrameCount added;
            added.known = whole.known && earlier.known && earlier.partBytes == 0 &&
                          whole.frames >= earlier.frames;
            added.frames = whole.frames - earlier.frames;
            added.partBytes = whole.partBytes;
            row.frames = Shown(added);
            row.inFile = Shown(whole) + " in the file, " + std::to_string(file.bytes) +
                         " bytes, with earlier runs'";
        } else {
            row.frames = Shown(whole);
        }
        rows.push_back(row);
    }
    return rows;
}

void PrintSummary(FILE* out, const std::vector<DumpFileRow>& rows) {
    size_t width = 4;
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(Tools::TerminalText(row.name));
        width = names.back().size() > width ? names.back().size() : width;
    }
    std::fprintf(out, "%-*s %12s %8s\n", static_cast<int>(width), "FILE", "BYTES", "FRAMES");
    for (size_t i = 0; i < rows.size(); ++i) {
        const DumpFileRow& row = rows[i];
        std::fprintf(out, "%-*s %12llu %8s%s\n", static_cast<int>(width), names[i].c_str(),
                     static_cast<unsigned long long>(row.size), row.frames.c_str(),
                     row.inFile.empty() ? "" : ("   (" + row.inFile + ")").c_str());
    }
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
