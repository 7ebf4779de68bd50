#include "DumpSummary.h"

#include <algorithm>
#include <fstream>

#include "PictureView.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

// Counts four-byte start codes and newlines in one pass.
void CountMarkers(const std::string& path, uint64_t& startCodes, uint64_t& lines) {
    std::ifstream in(path, std::ios::binary);
    char buffer[65536];
    uint32_t window = 0xffffffff;
    startCodes = 0;
    lines = 0;
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            uint8_t byte = static_cast<uint8_t>(buffer[i]);
            window = (window << 8) | byte;
            startCodes += window == 1 ? 1 : 0;
            lines += byte == '\n' ? 1 : 0;
        }
    }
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
    uint64_t startCodes = 0;
    uint64_t lines = 0;
    CountMarkers(dir + "/" + file.name, startCodes, lines);
    if (name.kind == Tools::DumpKind::kInputStream) {
        return std::to_string(startCodes);
    }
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
    for (const auto& row : rows) {
        width = row.name.size() > width ? row.name.size() : width;
    }
    std::fprintf(out, "%-*s %12s %8s\n", static_cast<int>(width), "FILE", "BYTES", "FRAMES");
    for (const auto& row : rows) {
        std::fprintf(out, "%-*s %12llu %8s\n", static_cast<int>(width), row.name.c_str(),
                     static_cast<unsigned long long>(row.size), row.frames.c_str());
    }
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
