// The HDR log read back a line at a time as HDR10+ records: each line a
// record, or the reason it is not one (text that is no list of bytes, a
// write cut off, another provider's record, a malformed one). For the hdr
// command and the report page alike.
#ifndef KALVOR_TOOLS_HDR_HDR_RECORD_READER_H
#define KALVOR_TOOLS_HDR_HDR_RECORD_READER_H

#include <cstdint>
#include <string>

#include "cli/Status.h"
#include "hdr/Hdr10PlusRecord.h"
#include "hdr/HdrLog.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

class RecordReader {
public:
    explicit RecordReader(const std::string& path);

    Tools::Status Open(Tools::FinalLink link = Tools::FinalLink::kFollow) {
        return log_.Open(path_, link);
    }
    Tools::Status Rewind() { return log_.Rewind(); }

    // The next line: false at the end (or on a read error, which Finish
    // names). `problem` is empty when the line is a record, read into
    // `record`; otherwise it says why the line is none.
    bool NextLine(Tools::Hdr10PlusRecord& record, uint64_t& number, std::string& problem);

    // The next record, its line number, and whether a line was left out
    // since the record before (`reported` prints those lines' problems on
    // standard error).
    bool Next(Tools::Hdr10PlusRecord& record, uint64_t& number, bool& afterGap, bool reported);

    // After the last record: a failure for a read error, or for lines
    // that were no records.
    Tools::Status Finish() const;

    // The reading's own failure (a read error), apart from lines that are
    // no records.
    const Tools::Status& ReadStatus() const { return log_.status(); }
    uint64_t Lines() const { return lines_; }
    uint64_t Problems() const { return problems_; }

private:
    std::string Problem(Tools::Hdr10PlusRecord& record);

    Tools::HdrLogReader log_;
    Tools::HdrLogLine line_;
    std::string path_;
    std::string shown_;
    uint64_t lines_ = 0;
    uint64_t problems_ = 0;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_HDR_HDR_RECORD_READER_H
