// Round tick values for a chart's axis: steps of 1, 2 or 5 times a power
// of ten, at most about six of them, printed in the precision the step
// has.
#ifndef KALVOR_TOOLS_DUMP_REPORT_CHART_TICKS_H
#define KALVOR_TOOLS_DUMP_REPORT_CHART_TICKS_H

#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct AxisTicks {
    double low = 0;  // the axis' ends, on ticks
    double high = 1;
    std::vector<double> values;
    int decimals = 0;  // what the step needs, no more
};

// Ticks over [low, high]; the axis is widened to the ticks around them.
// A range of one value is widened by a step each way.
AxisTicks RoundTicks(double low, double high, int most = 6);

// `value` with the ticks' decimals ("-0" shown as "0").
std::string TickText(const AxisTicks& ticks, double value);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_REPORT_CHART_TICKS_H
