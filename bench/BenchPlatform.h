// The benchmarks' platform: the parameter held in memory and log calls
// discarded, so that a measurement shows the library's own cost.
#ifndef KALVOR_BENCH_BENCH_PLATFORM_H
#define KALVOR_BENCH_BENCH_PLATFORM_H

#include <string>

namespace BenchPlatform {

// Not synchronised: set them only while no benchmark thread runs.
void SetParameter(const std::string& value);
void SetDumpDir(const std::string& dir);
// HiLogPrint calls since the start.
long LogCalls();

}  // namespace BenchPlatform

#endif  // KALVOR_BENCH_BENCH_PLATFORM_H
