#include "DumpSummary.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>

#include "DumpName.h"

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

std::string FramesOf(const std::string& dir, const std::string& file, uint64_t size,
                     uint32_t bitDepth) {
    KalvorDump::DumpName name;
    if (!KalvorDump::ParseDumpName(file, name)) {
        return "-";
    }
    if (name.width != 0) {
        // The name's bit depth where it has one, else this run's.
        uint32_t depth = name.bitDepth != 0 ? name.bitDepth : bitDepth;
        uint64_t frame = KalvorDump::FrameBytes(
            name.width, name.height,
            depth > 8 ? KalvorDump::Layout::kP010 : KalvorDump::Layout::kNv12);
        std::string count = std::to_string(size / frame);
        return size % frame == 0 ? count : count + " + " + std::to_string(size % frame) + " bytes";
    }
    uint64_t startCodes = 0;
    uint64_t lines = 0;
    CountMarkers(dir + "/" + file, startCodes, lines);
    if (name.kind == KalvorDump::DumpKind::kInputStream) {
        return std::to_string(startCodes);
    }
    if (file == "video_decode_image.crc") {
        return std::to_string(lines / 2);  // a luma and a chroma line per frame
    }
    // The HDR and ROI logs: a line per frame, as this simulator writes them.
    return std::to_string(lines);
}

}  // namespace

DirSizes ListSizes(const std::string& dir) {
    DirSizes sizes;
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) {
        return sizes;
    }
    while (struct dirent* entry = readdir(handle)) {
        struct stat st;
        std::string path = dir + "/" + entry->d_name;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            sizes[entry->d_name] = {
                static_cast<uint64_t>(st.st_size),
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        }
    }
    closedir(handle);
    return sizes;
}

uint64_t BytesAdded(const DirSizes& before, const DirSizes& now) {
    uint64_t added = 0;
    for (const auto& file : now) {
        auto old = before.find(file.first);
        uint64_t was = old == before.end() ? 0 : old->second.size;
        added += file.second.size > was ? file.second.size - was : 0;
    }
    return added;
}

std::vector<DumpFileRow> Summarize(const std::string& dir, const DirSizes& before,
                                   const DirSizes& now, uint32_t bitDepth) {
    std::vector<DumpFileRow> rows;
    for (const auto& file : now) {
        auto old = before.find(file.first);
        if (old != before.end() && old->second.size == file.second.size &&
            old->second.modifiedNs == file.second.modifiedNs) {
            continue;
        }
        rows.push_back(
            {file.first, file.second.size, FramesOf(dir, file.first, file.second.size, bitDepth)});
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
