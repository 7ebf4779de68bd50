// What a run left in the dump directory.
#ifndef KALVOR_TOOLS_SIM_DUMP_SUMMARY_H
#define KALVOR_TOOLS_SIM_DUMP_SUMMARY_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Sim {

struct FileState {
    uint64_t size = 0;
    int64_t modifiedNs = 0;
};
using DirSizes = std::map<std::string, FileState>;

// Name, size and modification time of each regular file in `dir`.
DirSizes ListSizes(const std::string& dir);

// Bytes by which the files of `dir` grew since `before`; new files count whole.
uint64_t BytesAdded(const DirSizes& before, const DirSizes& now);

struct DumpFileRow {
    std::string name;
    uint64_t size = 0;
    std::string frames;  // as shown: a count, or "-" where the size tells nothing
};

// The files of `now` that are new or changed since `before`, with the frames
// they hold: pictures by their size, the input stream by its start codes,
// the side-data logs by their lines.
std::vector<DumpFileRow> Summarize(const std::string& dir, const DirSizes& before,
                                   const DirSizes& now, uint32_t bitDepth);

void PrintSummary(FILE* out, const std::vector<DumpFileRow>& rows);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_DUMP_SUMMARY_H
