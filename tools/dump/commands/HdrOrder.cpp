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

// A line's or a record's bytes as one number, to set the stream's records
// against the log's lines a line at a time (FNV-1a, with the length).
uint64_t Fingerprint(const uint8_t* data, size_t size) {
    uint64_t hash = 1469598103934665603ull ^ size;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    return hash;
}

// An HDR10+ record of the stream and the picture (in decode order) whose
// access unit carried it.
struct StreamRecord {
    uint64_t fingerprint = 0;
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
        for (const std::vector<uint8_t>& payload :
             Sim::FindHdr10Plus(unit.data(), unit.size(), syntax)) {
            out.records.push_back({Fingerprint(payload.data(), payload.size()), picture});
        }
    };
    Tools::FileIdentity identity;
    Status status = Tools::ReadNalUnits(path, Tools::FinalLink::kRefuse, identity, take);
    out.places = order.DisplayPlaces();
    out.problem = order.Problem();
    return status;
}

// Where the stream's records are a run of the log's lines: the last such
// run, or SIZE_MAX. The log is read a line at a time, the records matched
// as a pattern (Knuth-Morris-Pratt), so memory follows the records.
Status RunInLog(const std::string& logPath, Tools::FinalLink link,
                const std::vector<StreamRecord>& records, uint64_t& start) {
    start = UINT64_MAX;
    const size_t n = records.size();
    if (n == 0) {
        return Status::Ok();
    }
    std::vector<size_t> fallback(n, 0);
    for (size_t i = 1, k = 0; i < n; ++i) {
        while (k > 0 && records[i].fingerprint != records[k].fingerprint) {
            k = fallback[k - 1];
        }
        k += records[i].fingerprint == records[k].fingerprint ? 1 : 0;
        fallback[i] = k;
    }
    Tools::HdrLogReader log;
    if (Status status = log.Open(logPath, link); !status.ok()) {
        return status;
    }
    Tools::HdrLogLine line;
    size_t matched = 0;
    for (uint64_t index = 0; log.Next(line); ++index) {
        const uint64_t print =
            line.text.ok() && line.ended ? Fingerprint(line.bytes.data(), line.bytes.size()) : 0;
        while (matched > 0 && print != records[matched].fingerprint) {
            matched = fallback[matched - 1];
        }
        matched += print == records[matched].fingerprint ? 1 : 0;
        if (matched == n) {
            start = index + 1 - n;
            matched = fallback[n - 1];
        }
    }
    return log.status();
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
        // A stream that carries no HDR10+ SEI (the records came with the
        // pictures, not the packets) has nothing to say of their order.
        if (!ReadStream(path, stream).ok() || stream.records.empty()) {
            continue;
        }
        out.streamSeen = true;
        uint64_t start = UINT64_MAX;
        if (Status status = RunInLog(logPath, link, stream.records, start); !status.ok()) {
            return status;
        }
        if (start == UINT64_MAX) {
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
        out.first = start;
        out.places.resize(run.size());
        for (size_t k = 0; k < run.size(); ++k) {
            out.places[run[k]] = start + k;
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
