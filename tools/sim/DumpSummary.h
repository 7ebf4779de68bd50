// What a run left in the dump directory.
#ifndef KALVOR_TOOLS_SIM_DUMP_SUMMARY_H
#define KALVOR_TOOLS_SIM_DUMP_SUMMARY_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DirectoryScan.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

// The regular files of a dump directory, sorted by name.
using DumpFiles = std::vector<Tools::ScannedFile>;

// The files of `dir`; none when it cannot be read (it need not exist).
DumpFiles ScanDumps(const std::string& dir);

// Bytes by which the files of `dir` grew since `before`; new files count whole.
uint64_t BytesAdded(const DumpFiles& before, const DumpFiles& now);

struct DumpFileRow {
    std::string name;
    uint64_t size = 0;
    std::string frames;  // as shown: a count, or "-" where the size tells nothing
};

// The files of `now` that are new or changed since `before`, with the frames
// they hold: pictures by their size (at the depth in the name, else
// `bitDepth`), the decoder's input stream by its access units (as kalvor-dump
// ls counts them; "-" where its codec is unknown), the side-data logs by
// their lines.
std::vector<DumpFileRow> Summarize(const std::string& dir, const DumpFiles& before,
                                   const DumpFiles& now, uint32_t bitDepth);

void PrintSummary(FILE* out, const std::vector<DumpFileRow>& rows);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_DUMP_SUMMARY_H
