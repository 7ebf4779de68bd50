// Counts heap allocations of the whole process: the benchmark binaries
// replace the global operator new.
#ifndef KALVOR_BENCH_ALLOCATION_COUNTER_H
#define KALVOR_BENCH_ALLOCATION_COUNTER_H

#include <cstdint>

namespace Vendor {
namespace Kalvor {
namespace AllocationCounter {

uint64_t Count();

}  // namespace AllocationCounter
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_BENCH_ALLOCATION_COUNTER_H
