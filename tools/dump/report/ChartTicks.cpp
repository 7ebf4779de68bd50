/*
 * Chooses the ends and tick values of a chart axis. RoundTicks tries 1, 2, 5 and 10 times a power
 * of ten until the range takes few enough intervals, then moves both ends out to multiples of that
 * step; TickText prints values with the decimals RoundTicks stored.
 */
#include "dump/report/ChartTicks.h"

#include <cmath>
#include <cstdio>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

AxisTicks RoundTicks(double low, double high, int most) {
    AxisTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) {
        low = 0;
        high = 1;
    }
    double span = high - low;
    if (span <= 0) {
        // One value: a step about a tenth of it, or 1 for 0.
        span = low != 0 ? std::fabs(low) * 0.2 : 2;
        low -= span / 2;
        high += span / 2;
    }
    // The smallest round step that gives at most `most` intervals.
    const double raw = span / static_cast<double>(most > 1 ? most - 1 : 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power * 10;
    int decimals = static_cast<int>(-std::floor(std::log10(power)));
    // For 0 to 100 with `most` 6, raw is 20 and power 10: a step of 10 would give 10 intervals, 20
    // gives 5 and is taken.
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        const double candidate = power * factor;
        const double intervals =
            std::ceil(high / candidate - 1e-9) - std::floor(low / candidate + 1e-9);
        if (intervals <= static_cast<double>(most - 1)) {
            step = candidate;
            break;
        }
    }
    // Ten times the power needs one decimal less: 0 to 0.3 starts from power 0.01 and ends with
    // step 0.1 and 1 decimal.
    if (step >= power * 10) {
        decimals -= 1;
    }
    ticks.decimals = decimals > 0 ? decimals : 0;
    ticks.low = std::floor(low / step + 1e-9) * step;
    ticks.high = std::ceil(high / step - 1e-9) * step;
    // The slack keeps the last tick when repeated additions land just past the end.
    for (double at = ticks.low; at <= ticks.high + step * 1e-6; at += step) {
        ticks.values.push_back(std::fabs(at) < step * 1e-6 ? 0.0 : at);
    }
    return ticks;
}

std::string TickText(const AxisTicks& ticks, double value) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.*f", ticks.decimals, value);
    std::string shown = text;
    if (shown.find_first_not_of("-0.") == std::string::npos && shown[0] == '-') {
        shown.erase(0, 1);
    }
    return shown;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
