// A third implementation of the platform, for benchmarks and fuzzing: the
// parameter and the dump directory held in memory, log calls counted and,
// when asked, rendered the way the host renders them, so that a format whose
// arguments do not match shows under the sanitizers. Not synchronised: set
// values only while no other thread calls the library.
#ifndef KALVOR_PLATFORM_MEMORY_MEMORY_PLATFORM_H
#define KALVOR_PLATFORM_MEMORY_MEMORY_PLATFORM_H

#include <string>

namespace Vendor {
namespace Kalvor {
namespace Memory {

void SetParameter(const std::string& value);
void SetDumpDir(const std::string& dir);
void SetRenderLogs(bool render);
// HiLogPrint calls since the start.
long LogCalls();

}  // namespace Memory
}  // namespace Kalvor
}  // namespace Vendor

// The name this had before the platform took one root, for code not yet
// moved to the new one.

#endif  // KALVOR_PLATFORM_MEMORY_MEMORY_PLATFORM_H
