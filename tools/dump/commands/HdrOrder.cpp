#include "dump/commands/HdrOrder.h"

#include <algorithm>
#include <numeric>

#include "cli/TerminalText.h"
#include "formats/AnnexB.h"
#include "formats/DirectoryScan.h"
#include "formats/DumpName.h"
#include "formats/NalUnits.h"
#include "formats/PictureOrder.h"
#include "hdr/Hdr10PlusSeiFinder.h"
#include "hdr/HdrLog.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Status;

// An HDR10+ record of the stream and the picture (in decode order) whose
// access unit carried it.
struct StreamRecord {
    std::vector<uint8_t> payload;
    uint64_t picture = 0;
};

struct StreamRecords {
    std::vector<StreamRecord> records;
    std::vector<uint64_t> places;  // of each picture, in display order
    std::string problem;           // why the pictures' order is not known
};

bool IsSei(const uint8_t* nal, size_t length, Tools::StreamCodec codec, bool& suffix) {
    if (length == 0) {
        return false;
    }
    if (codec == Tools::StreamCodec::kH264) {
        suffix = false;
        return (nal[0] & 0x1f) == 6;
    }
    const uint32_t type = (nal[0] >> 1) & 0x3f;
    suffix = type == 40;
    return type == 39 || type == 40;
}

// The stream's HDR10+ records and its pictures' display order, read a NAL
// unit at a time.
Status ReadStream(const std::string& path, StreamRecords& out) {
    Tools::StreamSummary summary;
    if (Status status = Tools::ScanAnnexBFile(path, summary, Tools::kCodecPrefixBytes, nullptr,
                                              Tools::FinalLink::kRefuse, true);
        !status.ok()) {
        return status;
    }
    const Tools::StreamCodec codec = summary.codec;
    if (codec == Tools::StreamCodec::kUnknown) {
        return Status::Failure(Tools::TerminalText(path) + ": no H.264 or H.265 stream");
    }
    const Sim::NalSyntax syntax =
        codec == Tools::StreamCodec::kH265 ? Sim::NalSyntax::kH265 : Sim::NalSyntax::kH264;
    Tools::PictureOrder order(codec);
    std::vector<uint8_t> unit;
    auto take = [&](const uint8_t* nal, size_t length) {
        order.Unit(nal, length);
        bool suffix = false;
        if (!IsSei(nal, length, codec, suffix)) {
            return;
        }
        unit.assign({0, 0, 1});
        unit.insert(unit.end(), nal, nal + length);
        // A prefix SEI belongs to the picture that follows it, a suffix
        // one to the picture before.
        const uint64_t picture =
            suffix && order.Pictures() > 0 ? order.Pictures() - 1 : order.Pictures();
        for (std::vector<uint8_t>& payload : Sim::FindHdr10Plus(unit.data(), unit.size(), syntax)) {
            out.records.push_back({std::move(payload), picture});
        }
    };
    Tools::FileIdentity identity;
    Status status = Tools::ReadNalUnits(path, Tools::FinalLink::kRefuse, identity, take);
    out.places = order.DisplayPlaces();
    out.problem = order.Problem();
    return status;
}

// Where the stream's records are a run of the log's lines: the last such
// run, or SIZE_MAX.
size_t RunInLog(const std::vector<std::vector<uint8_t>>& lines,
                const std::vector<StreamRecord>& records) {
    if (records.empty() || records.size() > lines.size()) {
        return SIZE_MAX;
    }
    for (size_t start = lines.size() - records.size() + 1; start-- > 0;) {
        bool same = true;
        for (size_t i = 0; i < records.size() && same; ++i) {
            same = lines[start + i] == records[i].payload;
        }
        if (same) {
            return start;
        }
    }
    return SIZE_MAX;
}

bool IsInputStream(const Tools::ScannedFile& file) {
    return file.isDump && file.dump.kind == Tools::DumpKind::kInputStream &&
           file.dump.port == "DECODER_INPUT";
}

}  // namespace

std::string HdrOrder::Words() const {
    return display ? "display order (each record's picture from " + stream + ")" : "call order";
}

Status FindHdrOrder(const std::string& logPath, Tools::FinalLink link, HdrOrder& out) {
    out = HdrOrder();
    Tools::HdrLogReader log;
    if (Status status = log.Open(logPath, link); !status.ok()) {
        return status;
    }
    std::vector<std::vector<uint8_t>> lines;
    Tools::HdrLogLine line;
    while (log.Next(line)) {
        lines.push_back(line.text.ok() && line.ended ? line.bytes : std::vector<uint8_t>());
    }
    if (!log.status().ok()) {
        return log.status();
    }
    const size_t slash = logPath.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : logPath.substr(0, slash + 1);
    std::vector<Tools::ScannedFile> files;
    if (!Tools::ScanDirectory(dir, files).ok()) {
        out.why = "its directory cannot be read";
        return Status::Ok();
    }
    out.why = "no decoder-input stream beside the log";
    for (const Tools::ScannedFile& file : files) {
        if (!IsInputStream(file)) {
            continue;
        }
        const std::string path = (dir == "." ? "./" : dir) + file.name;
        StreamRecords stream;
        if (!ReadStream(path, stream).ok()) {
            continue;
        }
        const size_t start = RunInLog(lines, stream.records);
        if (start == SIZE_MAX) {
            out.why = "the HDR10+ SEI of " + Tools::TerminalText(file.name) +
                      " are not the log's records";
            continue;
        }
        if (!stream.problem.empty()) {
            out.why = Tools::TerminalText(file.name) + ": " + stream.problem;
            continue;
        }
        // The run in the order its pictures are shown, several records of
        // one picture in the order they came; the lines around it as they are.
        std::vector<size_t> run(stream.records.size());
        std::iota(run.begin(), run.end(), 0);
        auto placeOf = [&](size_t i) {
            const uint64_t picture = stream.records[i].picture;
            return picture < stream.places.size() ? stream.places[picture] : picture;
        };
        std::stable_sort(run.begin(), run.end(),
                         [&](size_t a, size_t b) { return placeOf(a) < placeOf(b); });
        out.places.resize(lines.size());
        std::iota(out.places.begin(), out.places.end(), 0);
        for (size_t k = 0; k < run.size(); ++k) {
            out.places[start + run[k]] = start + k;
        }
        out.display = true;
        out.stream = Tools::TerminalText(file.name);
        out.records = stream.records.size();
        out.why.clear();
        return Status::Ok();
    }
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
