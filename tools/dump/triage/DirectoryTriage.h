// The triage of a whole dump directory: its channels found by their names
// (each decoder-output capture with the decoder-input stream of its channel
// and the CRC log), the clip read once for all of them, each channel
// triaged in turn. The command and the report page share it.
#ifndef KALVOR_TOOLS_DUMP_TRIAGE_DIRECTORY_TRIAGE_H
#define KALVOR_TOOLS_DUMP_TRIAGE_DIRECTORY_TRIAGE_H

#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/pictures/CaptureOptions.h"
#include "dump/triage/ChannelTriage.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct DirectoryTriage {
    std::vector<ChannelReport> channels;
    std::vector<std::string> notes;  // of the directory: what is not triaged
    // 1 where a channel has a fault, else 2 where one is undecided, else 0.
    int Exit() const;
};

// Every channel of `dir` triaged; undecided (exit status 2, no bad usage)
// when it holds none. `source` is the clip (empty: none), read once.
// With `withInputOnly`, channels without a decoder-input stream are left
// out: the CRC log's check, which is all triage has of them, is shown
// apart (the report's).
Tools::Status TriageDirectory(const std::string& dir, const CaptureOptions& options,
                              const std::string& source, DirectoryTriage& out,
                              bool withInputOnly = false);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_TRIAGE_DIRECTORY_TRIAGE_H
