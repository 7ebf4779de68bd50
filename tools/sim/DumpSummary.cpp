#include "DumpSummary.h"

#include <algorithm>
#include <fstream>

#include "AnnexB.h"
#include "PictureView.h"
#include "Printable.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

uint64_t CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char buffer[65536];
    uint64_t lines = 0;
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
        lines += static_cast<uint64_t>(std::count(buffer, buffer + in.gcount(), '\n'));
    }
    return lines;
}

std::string FramesOf(const std::string& dir, const Tools::ScannedFile& file, uint32_t bitDepth) {
    if (!file.isDump) {
        return "-";
    }
    const Tools::DumpName& name = file.dump;
    if (name.width != 0) {
        // The name's bit depth where it has one, else this run's.
        Tools::Picture420 picture;
        if (!Tools::Picture420::Make(name.width, name.height,
                                     LayoutForDepth(name.bitDepth != 0 ? name.bitDepth : bitDepth),
                                     picture)
                 .ok()) {
            return "-";  // a size no picture has: nothing to count
        }
        const uint64_t frame = picture.frameBytes();
        std::string count = std::to_string(file.bytes / frame);
        return file.bytes % frame == 0
                   ? count
                   : count + " + " + std::to_string(file.bytes % frame) + " bytes";
    }
    const std::string path = dir + "/" + file.name;
    if (name.kind == Tools::DumpKind::kInputStream) {
        if (name.port != "DECODER_INPUT") {
            return "-";  // frames of another port, of sizes nothing records
        }
        // Access units, as kalvor-dump ls counts them: a packet may hold
        // several NAL units, each behind its own start code.
        Tools::StreamSummary stream;
        return Tools::ScanAnnexBFile(path, stream).ok() &&
                       stream.codec != Tools::StreamCodec::kUnknown
                   ? std::to_string(stream.accessUnits)
                   : "-";
    }
    const uint64_t lines = CountLines(path);
    if (file.name == "video_decode_image.crc") {
        return std::to_string(lines / 2);  // a luma and a chroma line per frame
    }
    // The HDR and ROI logs: a line per frame, as this simulator writes them.
    return std::to_string(lines);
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
                                   const DumpFiles& now, uint32_t bitDepth) {
    std::vector<DumpFileRow> rows;
    for (const Tools::ScannedFile& file : now) {
        const Tools::ScannedFile* old = Find(before, file.name);
        if (old != nullptr && old->bytes == file.bytes && old->modifiedNs == file.modifiedNs) {
            continue;
        }
        rows.push_back({file.name, file.bytes, FramesOf(dir, file, bitDepth)});
    }
    return rows;
}

void PrintSummary(FILE* out, const std::vector<DumpFileRow>& rows) {
    size_t width = 4;
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(LogText::Printable(row.name));
        width = names.back().size() > width ? names.back().size() : width;
    }
    std::fprintf(out, "%-*s %12s %8s\n", static_cast<int>(width), "FILE", "BYTES", "FRAMES");
    for (size_t i = 0; i < rows.size(); ++i) {
        const DumpFileRow& row = rows[i];
        std::fprintf(out, "%-*s %12llu %8s\n", static_cast<int>(width), names[i].c_str(),
                     static_cast<unsigned long long>(row.size), row.frames.c_str());
    }
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
