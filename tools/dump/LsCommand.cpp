// ls: what a dump directory holds, one line (or JSON object) per file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "AnnexB.h"
#include "Capture.h"
#include "Commands.h"
#include "DirectoryScan.h"
#include "Printable.h"
#include "UserDirs.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::DumpKind;
using Tools::Layout;
using Tools::Picture420;
using Tools::ScannedFile;
using Tools::Status;
using Vendor::Kalvor::Host::Printable;

// The directory the library writes to, found the library's way but never
// created: listing must not leave a directory behind.
Status DefaultDumpDirectory(std::string& dir) {
    // KALVOR_DUMP_DIR wins over the state directory, and an empty value counts as unset. An empty
    // `dir` after both means that neither gave a place to look.
    const char* named = std::getenv("KALVOR_DUMP_DIR");
    if (named != nullptr && named[0] != '\0') {
        dir = Vendor::Kalvor::Host::WithoutTrailingSlashes(named);
    } else {
        const std::string state = Vendor::Kalvor::Host::DefaultKalvorStateDir();
        dir = state.empty() ? std::string() : state + "/dump";
    }
    if (dir.empty()) {
        return Status::Failure("no dump directory: set KALVOR_DUMP_DIR or HOME, or name one");
    }
    struct stat st;
    // stat follows links, so a link to a directory is accepted. This check lets the default
    // directory's absence be explained as nothing dumped yet, which an operand given by the user
    // does not get.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Status::Failure(Printable(dir) +
                               ": no such directory (nothing dumped here yet; KALVOR_DUMP_DIR "
                               "or an argument names another)");
    }
    return Status::Ok();
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Local time to the millisecond, as in the log lines.
std::string TimeText(int64_t modifiedNs) {
    struct tm local;
    const time_t seconds = static_cast<time_t>(modifiedNs / 1000000000);
    localtime_r(&seconds, &local);
    char text[32];
    size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    // The remainder below one second, cut to milliseconds: 1700000000123456789 ends in ".123".
    // Date and fraction make 23 characters, the width of the MODIFIED column in kTableFormat.
    std::snprintf(text + n, sizeof(text) - n, ".%03ld",
                  static_cast<long>(modifiedNs % 1000000000 / 1000000));
    return text;
}

// Points into the vector that RunLs scanned, so that vector must outlive the list and must not
// grow while the list is in use. A capture of 0 means that the file is no image; real captures
// count from 1.
struct Listed {
    const ScannedFile* file = nullptr;
    uint32_t capture = 0;  // images: which capture of the series
};

// The images of a directory are one series: one counter numbers them, for
// both image ports, and starts again when a module runs out. In the order
// they were written, a number that does not rise begins the next capture.
void NumberImageCaptures(std::vector<Listed>& files) {
    // Pointers are sorted instead of the entries, so the listing keeps its own order and only
    // `capture` is filled in. They stay valid because `files` is not resized here.
    std::vector<Listed*> images;
    for (Listed& listed : files) {
        if (listed.file->dump.kind == DumpKind::kImage) {
            images.push_back(&listed);
        }
    }
    auto stamp = [](const Listed* listed) {
        return ImageStamp{listed->file->modifiedNs, listed->file->dump.imageIndex};
    };
    std::stable_sort(images.begin(), images.end(), [&](const Listed* a, const Listed* b) {
        return WrittenBefore(stamp(a), stamp(b));
    });
    uint32_t capture = 0;
    // Image indexes 0, 1, 2, 0, 1 in written order give captures 1, 1, 1, 2, 2. An equal index
    // also starts a new capture, as one series does not use a number twice. The first image has no
    // predecessor and opens capture 1.
    for (size_t i = 0; i < images.size(); ++i) {
        const bool restarted =
            i == 0 || images[i]->file->dump.imageIndex <= images[i - 1]->file->dump.imageIndex;
        capture += restarted ? 1 : 0;
        images[i]->capture = capture;
    }
}

// What one file's line shows beyond its name.
struct Row {
    // False when the name gives no size; `frames`, `whole` and `layout` then say nothing about the
    // file, and the printers leave them out.
    bool picture = false;
    Layout layout = Layout::kNv12;
    uint32_t bits = 0;
    uint64_t frames = 0;
    bool whole = true;
    bool stream = false;  // a decoder-input stream, read for its codec
    Tools::StreamSummary summary;
};

Row Describe(const std::string& dir, const ScannedFile& file) {
    const Tools::DumpName& name = file.dump;
    Row row;
    row.picture = name.width != 0;
    row.layout = Tools::GuessLayout(name, file.bytes);
    Picture420 picture;
    // Stays 0 when the name has no size or Make refuses it. The divisions below test for that, and
    // such a file shows 0 frames and counts as whole.
    const uint64_t frameBytes =
        row.picture && Picture420::Make(name.width, name.height, row.layout, picture).ok()
            ? picture.frameBytes()
            : 0;
    row.frames = frameBytes != 0 ? file.bytes / frameBytes : 0;
    // With frames of 345600 bytes, a file of 1000000 bytes holds 2 frames and 308800 bytes more,
    // so `whole` is false and the table shows "2+part".
    row.whole = frameBytes == 0 || file.bytes % frameBytes == 0;
    // The depth in the name comes first. Without one, a picture gets the depth of its guessed
    // layout, 10 for P010 and 8 otherwise, and 0 stands for a file that is no picture.
    row.bits = name.bitDepth != 0 ? name.bitDepth
                                  : (row.picture ? (row.layout == Layout::kP010 ? 10 : 8) : 0);
    // The kind alone is not enough, because ParseDumpName also gives kInputStream to the .bin
    // files of other ports.
    if (name.kind == DumpKind::kInputStream && name.port == "DECODER_INPUT") {
        // A file that cannot be read shows as a stream of unknown codec.
        row.stream = Tools::ScanAnnexBFile(dir + "/" + file.name, row.summary).ok();
    }
    return row;
}

// Writes one object on one line. Each optional part brings its own trailing comma, and the byte
// count and time at the end are always there, so the object is valid whichever parts are left out.
// A new field must therefore go before that last printf.
void PrintJson(const Listed& listed, const Row& row) {
    const ScannedFile& file = *listed.file;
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
    // Null when the codec is not known; the codec and its access units are then left out, even
    // though the file was read as a stream.
    const char* codec = Tools::CodecName(row.summary.codec);
    if (row.stream && codec != nullptr) {
        std::printf("\"codec\":%s,\"access_units\":%llu,", JsonString(codec).c_str(),
                    static_cast<unsigned long long>(row.summary.accessUnits));
    }
    if (listed.capture != 0) {
        std::printf("\"capture\":%u,", listed.capture);
    }
    std::printf("\"bytes\":%llu,\"modified\":%s}\n", static_cast<unsigned long long>(file.bytes),
                JsonString(TimeText(file.modifiedNs)).c_str());
}

// Shared by the heading and the rows. Each column is a string, so that "-" can stand for a missing
// value and the heading can use the same widths; a column added here needs an argument in both
// printf calls.
const char kTableFormat[] = "%-12s %6s %-16s %5s %11s %4s %12s %10s %7s %-23s %-5s  %s\n";

void PrintTableRow(const Listed& listed, const Row& row) {
    const ScannedFile& file = *listed.file;
    const Tools::DumpName& name = file.dump;
    const bool sideData = name.kind == DumpKind::kSideData;
    const char* codec = row.stream ? Tools::CodecName(row.summary.codec) : nullptr;
    const std::string size =
        row.picture ? std::to_string(name.width) + "x" + std::to_string(name.height) : "-";
    // One column serves two counts: frames for a picture, access units for a stream of known
    // codec.
    const std::string frames = row.picture ? std::to_string(row.frames) + (row.whole ? "" : "+part")
                               : codec != nullptr ? std::to_string(row.summary.accessUnits)
                                                  : "-";
    // The c_str() pointers come from temporaries that live until the end of this whole statement.
    // Moving one into a variable of its own beforehand would leave it dangling.
    std::printf(
        kTableFormat, KindName(name.kind), sideData ? "-" : std::to_string(name.module).c_str(),
        sideData ? "-" : Printable(name.port).c_str(),
        name.hasChannel ? std::to_string(name.channel).c_str() : "-", size.c_str(),
        row.bits != 0 ? std::to_string(row.bits).c_str() : "-", std::to_string(file.bytes).c_str(),
        frames.c_str(), listed.capture != 0 ? std::to_string(listed.capture).c_str() : "-",
        TimeText(file.modifiedNs).c_str(), codec != nullptr ? codec : "-",
        Printable(file.name).c_str());
}

Status RunLs(const Arguments& args) {
    const bool json = args.Has("--json");
    std::string dir;
    if (!args.operands().empty()) {
        dir = args.operands()[0];
    } else if (Status status = DefaultDumpDirectory(dir); !status.ok()) {
        return status;
    }
    std::vector<ScannedFile> scanned;
    if (Status status = Tools::ScanDirectory(dir, scanned); !status.ok()) {
        return status;
    }
    std::vector<Listed> files;
    size_t skipped = 0;
    for (const ScannedFile& file : scanned) {
        if (file.isDump) {
            files.push_back({&file, 0});
        } else {
            ++skipped;
        }
    }
    // Needs the complete list, since an image's capture depends on the images written before it;
    // so it runs before the first row is printed.
    NumberImageCaptures(files);
    if (!json) {
        std::printf(kTableFormat, "KIND", "MODULE", "PORT", "CHAN", "SIZE", "BITS", "BYTES",
                    "FRAMES", "CAPTURE", "MODIFIED", "CODEC", "FILE");
    }
    for (const Listed& listed : files) {
        const Row row = Describe(dir, *listed.file);
        if (json) {
            PrintJson(listed, row);
        } else {
            PrintTableRow(listed, row);
        }
    }
    if (skipped != 0) {
        // With --json the count goes to stderr, so that a script reading standard output meets
        // nothing but JSON objects.
        std::fprintf(json ? stderr : stdout, "%zu %s skipped\n", skipped,
                     skipped == 1 ? "file that is not a dump" : "files that are not dumps");
    }
    return Status::Ok();
}

}  // namespace

// The command is built on the first call and lives until the program ends, so the reference stays
// valid for the caller.
const Tools::Command& LsCommand() {
    static const Tools::Command command = {
        {"ls",
         "ls [DIR] [--json]",
         "the dump files of DIR (default: the dump directory)",
         "Lists the dump files of DIR, or of the dump directory (KALVOR_DUMP_DIR, else\n"
         "~/.local/state/kalvor/dump, never created here): kind, module, port, channel,\n"
         "picture size, bit depth, bytes, frames (a decoder-input stream: its access\n"
         "units, where its codec shows), the capture an image belongs to, modification\n"
         "time, codec of a decoder-input stream (H.264 or H.265). Other files are counted.",
         {{"--json", nullptr, nullptr, "one JSON object per file, for scripts", nullptr, nullptr}},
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
