/*
 * Joins the log reader and the HDR10+ decoder: each line becomes a record or a text saying why it
 * is none. NextLine does this for one line and keeps the counts, Next repeats it until a line is a
 * record, and Finish turns the counts into the final status.
 */
#include "hdr/HdrRecordReader.h"
#include "cli/TerminalText.h"

#include <cstdio>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::Hdr10PlusRecord;
using Tools::Status;

RecordReader::RecordReader(const std::string& path)
    : path_(path), shown_(Tools::TerminalText(path)) {}

bool RecordReader::NextLine(Hdr10PlusRecord& record, uint64_t& number, std::string& problem) {
    if (!log_.Next(line_)) {
        return false;
    }
    ++lines_;
    number = line_.number;
    problem = Problem(record);
    problems_ += problem.empty() ? 0 : 1;
    return true;
}

bool RecordReader::Next(Hdr10PlusRecord& record, uint64_t& number, bool& afterGap, bool reported) {
    // Also set when only bad lines remain, in which case the call returns false with afterGap
    // true.
    afterGap = false;
    std::string problem;
    while (NextLine(record, number, problem)) {
        if (problem.empty()) {
            return true;
        }
        afterGap = true;
        if (reported) {
            std::fflush(stdout);  // the rows before it first, on a terminal
            std::fprintf(stderr, "kalvor-dump: %s: line %llu: %s\n", shown_.c_str(),
                         static_cast<unsigned long long>(number), problem.c_str());
        }
    }
    return false;
}

Status RecordReader::Finish() const {
    // A read error goes first, since the counts then cover only part of the log.
    if (!log_.status().ok()) {
        return log_.status();
    }
    if (problems_ != 0) {
        return Status::Failure(shown_ + ": " + std::to_string(problems_) + " of " +
                               std::to_string(lines_) + (lines_ == 1 ? " record" : " records") +
                               " not read");
    }
    return Status::Ok();
}

// The order of the checks picks the message: bad text wins over a cut line, and a last line
// without its newline is refused even if its bytes would decode.
std::string RecordReader::Problem(Hdr10PlusRecord& record) {
    if (!line_.text.ok()) {
        return line_.text.message();
    }
    if (line_.count == 0 && line_.ended) {
        return "an empty line, no record";
    }
    if (!line_.ended) {
        return "the log ends inside this line (" + std::to_string(line_.count) +
               " bytes): a write cut off";
    }
    Tools::Hdr10PlusFault fault;
    const Status status =
        Tools::DecodeHdr10Plus(line_.bytes.data(), line_.bytes.size(), record, fault);
    // The decoder saw only the kept bytes, so its verdict on a longer line, even success, is
    // replaced by the true count. Another provider's record keeps its own message, as its
    // identifiers stand at the front.
    if (line_.count > line_.bytes.size() &&
        fault.kind != Tools::Hdr10PlusFaultKind::kNotHdr10Plus) {
        return "malformed: " + std::to_string(line_.count) +
               " bytes, more than an HDR10+ record holds";
    }
    return status.ok() ? std::string() : status.message();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
