// The report's progress line on a terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dump/report/ProgressLine.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// The progress line stays silent off a terminal and for the first second,
// is redrawn at most ten times a second, and is wiped at the end.
TEST(ProgressLineTest, OnlyOnATerminalAfterASecondAtMostTenTimesASecond) {
    using std::chrono::milliseconds;
    for (bool terminal : {false, true}) {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        const ProgressLine::Clock::time_point start{};
        {
            ProgressLine line(out, terminal, start);
            line.Show("early", 0, 10, start + milliseconds(900));
            line.Show("a\nb", 1, 10, start + milliseconds(1000));
            line.Show("soon", 2, 10, start + milliseconds(1050));
            line.Show("later", 3, 10, start + milliseconds(1150));
        }
        std::fclose(out);
        const std::string written(text, size);
        std::free(text);
        EXPECT_EQ(written, terminal ? "\r\033[Ka\\nb: frame 2 of 10\r\033[Klater: frame 4 of 10"
                                      "\r\033[K"
                                    : "")
            << (terminal ? "a terminal" : "no terminal");
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
