// ls: what a dump directory holds, one line (or JSON object) per file.
#include <cstdio>
#include <string>
#include <utility>

#include "cli/JsonWriter.h"
#include "dump/commands/Commands.h"
#include "dump/commands/DumpDirectory.h"
#include "dump/commands/DumpListing.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::DumpKind;
using Tools::ScannedFile;
using Tools::Status;

// Lists a dump directory, either as a text table or as one JSON object per line. RunLs settles the
// directory, has ListDumps fill a single DumpListing, and then prints from it: files first, then
// links, then (under --json) temporaries, and last the remarks on the whole listing. The PrintJson
// overloads write the objects; the table's heading and lines come as ready strings that share one
// set of column widths. LsCommand ties RunLs to its help text and to the option constants RunLs
// looks up.
constexpr Tools::OptionSpec kJson = Tools::Flag("--json", "one JSON object per file, for scripts");
constexpr Tools::OptionSpec kAccessUnits = Tools::Flag(
    "--access-units", "count a decoder-input stream's access units: reads every stream to its end");

// A key that does not apply to the file is left out; null is kept for a value that applies but
// could not be settled. A script should therefore test for a key's presence before reading it.
void PrintJson(const ListedDump& row) {
    const ScannedFile& file = row.file;
    const Tools::DumpName& name = file.dump;
    Tools::JsonWriter json;
    json.Object().FileName("file", file.name).Text("kind", KindName(name.kind));
    // Side data has a kind but neither module nor port, so both keys are absent rather than empty.
    if (name.kind != DumpKind::kSideData) {
        json.Signed("module", name.module).Text("port", name.port);
    }
    if (name.hasChannel) {
        json.Signed("channel", name.channel);
    }
    if (row.picture) {
        json.Unsigned("width", name.width)
            .Unsigned("height", name.height)
            .Unsigned("bit_depth", row.bits)
            .Text("layout", LayoutName(row.layout));
        if (row.doubtful) {
            // No frame count is true of a file whose buffer is in doubt:
            // each buffer that fits, with its own.
            json.Null("frames").Null("whole_frames").Null("frame_bytes").Array("buffers");
            // The array opened above stays open through the loop: each fit closes its own object,
            // and the End after the loop closes the array. A fit that leaves bytes over is still
            // listed, with whole_frames false.
            for (const LayoutReading& fit : row.fits) {
                json.Object()
                    .Text("layout", LayoutName(fit.buffer.layout()))
                    .Unsigned("stride", fit.buffer.stride())
                    .Unsigned("plane_height", fit.buffer.planeHeight())
                    .Unsigned("frame_bytes", fit.buffer.bufferBytes())
                    .Unsigned("frames", fit.frames)
                    .Bool("whole_frames", fit.leftover == 0)
                    .Bool("padded", !fit.buffer.packed())
                    .End();
            }
            json.End();
        } else {
            json.Unsigned("frames", row.frames).Bool("whole_frames", row.whole);
            // A padded buffer: the bytes of a frame as the file holds it,
            // and its geometry. Packed files as before.
            if (row.padded) {
                json.Unsigned("frame_bytes", row.frameBytes)
                    .Bool("padded", true)
                    .Unsigned("stride", row.buffer.stride())
                    .Unsigned("plane_height", row.buffer.planeHeight());
            }
        }
    }
    // The name can be null, and then even a stream's row carries no codec, count or start keys.
    const char* codec = Tools::CodecName(row.summary.codec);
    if (row.stream && codec != nullptr) {
        json.Text("codec", codec);
        // Without a count the key is left out, so that a 0 is not mistaken for an empty stream.
        if (row.counted) {
            json.Unsigned("access_units", row.summary.accessUnits);
        }
        // Where a decoder can start, for a stream that does not start so
        // (armed mid-stream); null where the stream holds none.
        for (const auto& [key, at] :
             {std::pair<const char*, uint64_t>{"parameter_sets_at", row.summary.parameterSetsAt},
              {"key_frame_at", row.summary.keyFrameAt}}) {
            // The test does not depend on the key, so the break comes on the first pass and drops
            // both keys together.
            if (row.summary.StartsDecodable()) {
                break;
            }
            // kNotSeen is a marker and not an offset, so it has to be caught before the value is
            // written as a number.
            if (at == Tools::StreamSummary::kNotSeen) {
                json.Null(key);
            } else {
                json.Unsigned(key, at);
            }
        }
    }
    // Capture 0 means the file belongs to none.
    if (row.capture != 0) {
        json.Unsigned("capture", row.capture);
    }
    json.Unsigned("bytes", file.bytes).Text("modified", TimeText(file.modifiedNs)).End();
    json.WriteLineTo(stdout);
}

// The kind "link" stands where a file's row has its KindName, so a script can tell the rows apart
// by that key alone. The target is given as text, with no size or time.
void PrintJson(const Tools::ScannedLink& link) {
    Tools::JsonWriter json;
    json.Object()
        .FileName("file", link.name)
        .Text("kind", "link")
        .FileName("target", link.target)
        .End();
    json.WriteLineTo(stdout);
}

// The pid and running keys let a script tell a temporary still being written from one whose
// process has gone.
void PrintJson(const LeftTemporary& left) {
    Tools::JsonWriter json;
    json.Object()
        .FileName("file", left.name)
        .Text("kind", "temporary")
        .Signed("pid", left.pid)
        .Bool("running", left.running)
        .Unsigned("bytes", left.bytes)
        .End();
    json.WriteLineTo(stdout);
}

// Everything is gathered before the first line is printed, so a failure leaves stdout empty.
Status RunLs(const Arguments& args) {
    const bool json = args.Has(kJson);
    std::string dir;
    // The command takes at most one operand, so the first is the only one. The default directory
    // is looked up only when none is given, and its failure ends the command.
    if (!args.operands().empty()) {
        dir = args.operands()[0];
    } else if (Status status = DefaultDumpDirectory(dir); !status.ok()) {
        return status;
    }
    DumpListing listing;
    if (Status status = ListDumps(dir, listing, args.Has(kAccessUnits)); !status.ok()) {
        return status;
    }
    // Measured over the whole listing before any row is printed, because the heading, file lines
    // and link lines must align.
    const ListingWidths widths = ColumnWidths(listing);
    if (!json) {
        std::fputs(ListingHeading(widths).c_str(), stdout);
    }
    for (const ListedDump& row : listing.files) {
        if (json) {
            PrintJson(row);
        } else {
            std::fputs(ListingLine(row, widths).c_str(), stdout);
        }
    }
    for (const Tools::ScannedLink& link : listing.links) {
        if (json) {
            PrintJson(link);
        } else {
            std::fputs(LinkLine(link, widths).c_str(), stdout);
        }
    }
    // Temporaries become rows only under --json; the table has none for them.
    if (json) {
        for (const LeftTemporary& left : listing.temporaries) {
            PrintJson(left);
        }
    }
    // Doubts, notes and the skipped count are plain sentences. Under --json they go to stderr, so
    // that stdout holds nothing but objects.
    for (const std::string& doubt : DoubtTexts(listing)) {
        std::fprintf(json ? stderr : stdout, "%s\n", doubt.c_str());
    }
    for (const std::string& gap : ListingNotes(listing)) {
        std::fprintf(json ? stderr : stdout, "%s\n", gap.c_str());
    }
    const size_t skipped = listing.skipped;
    if (skipped != 0) {
        std::fprintf(json ? stderr : stdout, "%s\n", SkippedText(skipped).c_str());
    }
    // Doubts and skipped files do not change the result: success means the directory could be
    // listed.
    return Status::Ok();
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The operand bounds 0 and 1 are what RunLs relies on.
const Tools::Command& LsCommand() {
    static const Tools::Command command = {
        {"ls",
         "ls [DIR] [--json] [--access-units]",
         "the dump files of DIR (default: the dump directory)",
         "Lists the dump files of DIR, or of the dump directory (KALVOR_DUMP_DIR, else\n"
         "~/.local/state/kalvor/dump, never created here): kind, module, port, channel,\n"
         "picture size, bit depth, bytes, frames (a decoder-input stream: its access\n"
         "units, with --access-units, where its codec shows; a padded buffer: the bytes\n"
         "of a frame it holds, or ? and how many buffers fit where neither the CRC log nor\n"
         "the pictures decide, each listed after the table), the capture an image\n"
         "belongs to, modification time, codec of a decoder-input stream (H.264 or H.265,\n"
         "from its first MiB, where the parameter sets are). Other files are counted; a\n"
         "symbolic link is listed as a link, never read through. A temporary the library\n"
         "left (.kalvordfx-PID-....tmp) is named after the table with its process,\n"
         "whether that still runs, and its bytes.",
         {kJson, kAccessUnits},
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
