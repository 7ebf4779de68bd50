// Chart ticks a person reads.
#include <gtest/gtest.h>

#include <string>

#include "dump/report/ChartTicks.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// Ticks a person reads: round steps, at most six, the axis on ticks around
// the data, no more decimals than the step has.
TEST(ChartTicksTest, RoundStepsAtMostSixInTheStepsPrecision) {
    struct Case {
        double low, high;
        double step;
        const char* first;
        const char* last;
    } cases[] = {
        {26.7, 38.43, 5, "25", "40"},   // PSNR
        {0, 2999, 1000, "0", "3000"},   // frames
        {400, 700, 100, "400", "700"},  // cd/m²
        {0.0012, 0.0047, 0.001, "0.001", "0.005"},
        {-739.5, 17830, 5000, "-5000", "20000"},
        {5, 5, 0.5, "4.5", "5.5"},  // one value
        {0, 0, 0.5, "-1.0", "1.0"},
    };
    for (const Case& c : cases) {
        const AxisTicks ticks = RoundTicks(c.low, c.high);
        ASSERT_GE(ticks.values.size(), 2u) << c.low;
        EXPECT_LE(ticks.values.size(), 6u) << c.low << " " << c.high;
        EXPECT_LE(ticks.low, c.low);
        EXPECT_GE(ticks.high, c.high);
        EXPECT_NEAR(ticks.values[1] - ticks.values[0], c.step, c.step * 1e-9) << c.low;
        EXPECT_EQ(TickText(ticks, ticks.values.front()), c.first) << c.low;
        EXPECT_EQ(TickText(ticks, ticks.values.back()), c.last) << c.low;
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
