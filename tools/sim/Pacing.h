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

// A clip's own rate can be as slow as its container says: a wait longer
// than a 32-bit time_t holds (or no number at all) is cut to what it holds
// instead of converted out of range.
inline void SleepUntil(double when) {
    constexpr double kLongestWait = 2147483647.0;
    double wait = when - Now();
    if (wait > kLongestWait) {
        wait = kLongestWait;
    }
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
