#include "sim/RunStop.h"

#include <atomic>

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

// Read by every channel at every picture: a relaxed load costs nothing
// there, and the signal is seen at the next picture at the latest.
std::atomic<int> stopSignal{0};

}  // namespace

void RequestStop(int signal) {
    int none = 0;
    stopSignal.compare_exchange_strong(none, signal);
}

bool StopRequested() {
    return stopSignal.load(std::memory_order_relaxed) != 0;
}

int StopSignal() {
    return stopSignal.load();
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
