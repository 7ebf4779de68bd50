// Real-time pacing of the simulated codec's frames.
#ifndef KALVOR_TOOLS_SIM_PACING_H
#define KALVOR_TOOLS_SIM_PACING_H

#include <time.h>

namespace Vendor {
namespace Kalvor {
namespace Sim {

inline double Now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline void SleepUntil(double when) {
    double wait = when - Now();
    if (wait > 0) {
        struct timespec pause;
        pause.tv_sec = static_cast<time_t>(wait);
        pause.tv_nsec = static_cast<long>((wait - static_cast<double>(pause.tv_sec)) * 1e9);
        nanosleep(&pause, nullptr);
    }
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_PACING_H
