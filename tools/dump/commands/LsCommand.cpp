// ls: what a dump directory holds, one line (or JSON object) per file.
#include <cstdio>
#include <string>

#include "Commands.h"
#include "DumpDirectory.h"
#include "DumpListing.h"
#include "JsonText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::DumpKind;
using Tools::ScannedFile;
using Tools::Status;

void PrintJson(const ListedDump& row) {
    const ScannedFile& file = row.file;
    const Tools::DumpName& name = file.dump;
    std::printf("{\"file\":%s,\"kind\":%s,", JsonString(file.name).c_str(),
                JsonString(KindName(name.kind)).c_str());
    if (name.kind != DumpKind::kSideData) {
        std::printf("\"module\":%d,\"port\":%s,", name.module, JsonString(name.port).c_str());
    }
    if (name.hasChannel) {
        std::printf("\"channel\":%d,", name.channel);
    }
    if (row.picture) {
        std::printf(
            "\"width\":%u,\"height\":%u,\"bit_depth\":%u,\"layout\":%s,"
            "\"frames\":%llu,\"whole_frames\":%s,",
            name.width, name.height, row.bits, JsonString(LayoutName(row.layout)).c_str(),
            static_cast<unsigned long long>(row.frames), row.whole ? "true" : "false");
    }
    const char* codec = Tools::CodecName(row.summary.codec);
    if (row.stream && codec != nullptr) {
        std::printf("\"codec\":%s,", JsonString(codec).c_str());
        if (row.counted) {
            std::printf("\"access_units\":%llu,",
                        static_cast<unsigned long long>(row.summary.accessUnits));
        }
    }
    if (row.capture != 0) {
        std::printf("\"capture\":%u,", row.capture);
    }
    std::printf("\"bytes\":%llu,\"modified\":%s}\n", static_cast<unsigned long long>(file.bytes),
                JsonString(TimeText(file.modifiedNs)).c_str());
}

Status RunLs(const Arguments& args) {
    const bool json = args.Has("--json");
    std::string dir;
    if (!args.operands().empty()) {
        dir = args.operands()[0];
    } else if (Status status = DefaultDumpDirectory(dir); !status.ok()) {
        return status;
    }
    DumpListing listing;
    if (Status status = ListDumps(dir, listing, args.Has("--access-units")); !status.ok()) {
        return status;
    }
    if (!json) {
        std::fputs(ListingHeading().c_str(), stdout);
    }
    for (const ListedDump& row : listing.files) {
        if (json) {
            PrintJson(row);
        } else {
            std::fputs(ListingLine(row).c_str(), stdout);
        }
    }
    for (const Tools::ScannedLink& link : listing.links) {
        if (json) {
            std::printf("{\"file\":%s,\"kind\":\"link\",\"target\":%s}\n",
                        JsonString(link.name).c_str(), JsonString(link.target).c_str());
        } else {
            std::fputs(LinkLine(link).c_str(), stdout);
        }
    }
    const size_t skipped = listing.skipped;
    if (skipped != 0) {
        std::fprintf(json ? stderr : stdout, "%s\n", SkippedText(skipped).c_str());
    }
    return Status::Ok();
}

}  // namespace

const Tools::Command& LsCommand() {
    static const Tools::Command command = {
        {"ls",
         "ls [DIR] [--json] [--access-units]",
         "the dump files of DIR (default: the dump directory)",
         "Lists the dump files of DIR, or of the dump directory (KALVOR_DUMP_DIR, else\n"
         "~/.local/state/kalvor/dump, never created here): kind, module, port, channel,\n"
         "picture size, bit depth, bytes, frames (a decoder-input stream: its access\n"
         "units, with --access-units, where its codec shows), the capture an image belongs\n"
         "to, modification time, codec of a decoder-input stream (H.264 or H.265, from its\n"
         "first MiB, where the parameter sets are). Other files are counted; a symbolic\n"
         "link is listed as a link, never read through.",
         {{"--json", nullptr, nullptr, "one JSON object per file, for scripts", nullptr, nullptr},
          {"--access-units", nullptr, nullptr,
           "count a decoder-input stream's access units: reads every stream to its end", nullptr,
           nullptr}},
         0,
         1,
         "DIR",
         nullptr,
         "0 success, 1 failure (no such directory), 2 bad usage."},
        RunLs};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
