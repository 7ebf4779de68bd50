/*
 * Draws, redraws and wipes one terminal line; `shown_` records whether one is on the screen, so
 * Clear writes nothing when Show never drew.
 */
#include "dump/report/ProgressLine.h"
#include "cli/TerminalText.h"

#include <unistd.h>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

ProgressLine::ProgressLine(FILE* out, bool terminal, Clock::time_point start)
    : out_(out), terminal_(terminal), start_(start), last_(start) {}

ProgressLine ProgressLine::OnStandardError() {
    return ProgressLine(stderr, isatty(STDERR_FILENO) == 1);
}

ProgressLine::ProgressLine(ProgressLine&& other) noexcept
    : out_(other.out_),
      terminal_(other.terminal_),
      shown_(other.shown_),
      start_(other.start_),
      last_(other.last_) {
    // The new object wipes the line now; the old one's destructor must not.
    other.shown_ = false;
}

void ProgressLine::Show(const std::string& what, uint64_t done, uint64_t total,
                        Clock::time_point now) {
    // The first drawing waits only for the second since `start_`; the tenth of a second applies
    // once a line is shown.
    if (!terminal_ || now - start_ < std::chrono::seconds(1) ||
        (shown_ && now - last_ < std::chrono::milliseconds(100))) {
        return;
    }
    last_ = now;
    // Erasing first leaves no tail of a longer text; `done` counts from 0.
    std::fprintf(out_, "\r\033[K%s: frame %llu of %llu", Tools::TerminalText(what).c_str(),
                 static_cast<unsigned long long>(done + 1), static_cast<unsigned long long>(total));
    std::fflush(out_);
    shown_ = true;
}

void ProgressLine::Clear() {
    if (shown_) {
        std::fprintf(out_, "\r\033[K");
        std::fflush(out_);
        shown_ = false;
    }
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
