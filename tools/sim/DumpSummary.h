// What a run left in the dump directory.
#ifndef KALVOR_TOOLS_SIM_DUMP_SUMMARY_H
#define KALVOR_TOOLS_SIM_DUMP_SUMMARY_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/DirectoryScan.h"

#include "sim/DumpPoints.h"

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
    uint64_t size = 0;   // bytes this run wrote
    std::string frames;  // this run's, as shown: a count, or "-" where the size tells nothing
    std::string inFile;  // for a file that held earlier runs' dumps: what it holds in all
};

// The files of `now` that are new or changed since `before`, with the bytes
// and frames this run wrote to them: pictures by their size (at the depth in
// the name, else `bitDepth`), the decoder's input stream by its access units
// (as kalvor-dump ls counts them; "-" where its codec is unknown), the
// side-data logs by their lines. A file the library appends to that already
// held earlier runs' dumps says what it holds in all, too. Pictures in this
// run's buffers (`padding`) count by the padded size.
std::vector<DumpFileRow> Summarize(const std::string& dir, const DumpFiles& before,
                                   const DumpFiles& now, uint32_t bitDepth,
                                   const BufferPadding& padding = {});

void PrintSummary(FILE* out, const std::vector<DumpFileRow>& rows);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_DUMP_SUMMARY_H
