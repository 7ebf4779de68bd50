// A progress line for long work, on a terminal only: silent for the first
// second (a small job says nothing), then redrawn in place at most ten
// times a second, and wiped when the work is done, so that what a command
// prints stays as it would be without it.
#ifndef KALVOR_TOOLS_DUMP_COMMANDS_PROGRESS_LINE_H
#define KALVOR_TOOLS_DUMP_COMMANDS_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Draws on `out` when `terminal` is true, counting from `start`.
    ProgressLine(FILE* out, bool terminal, Clock::time_point start = Clock::now());
    // On standard error, when it is a terminal.
    static ProgressLine OnStandardError();
    ~ProgressLine() { Clear(); }
    ProgressLine(ProgressLine&& other) noexcept;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ProgressLine& operator=(ProgressLine&&) = delete;

    // "what: frame done+1 of total"; `what` is shown with its control
    // bytes escaped (it holds file names).
    void Show(const std::string& what, uint64_t done, uint64_t total,
              Clock::time_point now = Clock::now());
    // Wipes the line, if one is shown.
    void Clear();

private:
    FILE* out_;
    bool terminal_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMMANDS_PROGRESS_LINE_H
