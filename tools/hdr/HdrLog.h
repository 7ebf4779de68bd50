// The HDR log, video_hdr_dyn_data.txt, read a line at a time: each line is
// one metadata block as the library wrote it, every byte in decimal and a
// space after it. Memory follows the longest record the log may rightly
// hold, not the longest line: a line of a broken writer is counted, not
// kept.
#ifndef KALVOR_TOOLS_HDR_HDR_LOG_H
#define KALVOR_TOOLS_HDR_HDR_LOG_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// Bytes of a line kept: more than any HDR10+ record holds (at most 1249),
// so that a longer line is known to be no record without keeping it.
constexpr size_t kHdrLogKeptBytes = 4096;

struct HdrLogLine {
    uint64_t number = 0;         // counted from 1
    std::vector<uint8_t> bytes;  // its first kHdrLogKeptBytes bytes
    uint64_t count = 0;          // the bytes the line holds, kept or not
    bool ended = false;          // false: the file ends inside the line (a cut write)
    // A failure when the text is no list of decimal bytes, naming the
    // first that is not ("byte 3 is '2x6', not a number from 0 to 255");
    // bytes then holds the ones before it.
    Status text;
    uint64_t badByte = 0;  // that byte's place in the line, from 0
};

class HdrLogReader {
public:
    HdrLogReader() = default;
    ~HdrLogReader();
    HdrLogReader(const HdrLogReader&) = delete;
    HdrLogReader& operator=(const HdrLogReader&) = delete;

    // A failure naming `path` when it is no regular file that can be read.
    Status Open(const std::string& path, FinalLink link = FinalLink::kFollow);
    // The next line; false at the end of the file (or of the first pass,
    // after Rewind), and on a read error, which status() then names.
    bool Next(HdrLogLine& line);
    const Status& status() const { return status_; }
    // Back to the first line, to read again the lines read so far and no
    // more: lines the writer appends meanwhile are left to a later run.
    Status Rewind();

private:
    int Get();  // the next byte, or EOF

    FILE* file_ = nullptr;
    std::string path_;
    Status status_;
    uint64_t offset_ = 0;  // bytes read
    uint64_t limit_ = 0;   // bytes to read; UINT64_MAX before Rewind
    uint64_t lineNumber_ = 0;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_HDR_HDR_LOG_H
