// The platform's log line shape, apart from where the line goes.
#ifndef KALVOR_PLATFORM_SHARED_LOG_LINE_H
#define KALVOR_PLATFORM_SHARED_LOG_LINE_H

#include <cstddef>
#include <ctime>

#include "LogRender.h"

namespace Vendor {
namespace Kalvor {
namespace LogText {

struct LineHeader {
    time_t seconds = 0;
    int milliseconds = 0;
    int pid = 0;
    int tid = 0;
    int type = 0;
    int level = 0;
    unsigned int domain = 0;
    const char* tag = "";
};

// Header, a tag of up to 32 bytes, the message and the cut marker fit.
constexpr size_t kMaxLineLength = kMaxMessageLength + 128;

// Appended to a message that was cut at kMaxMessageLength bytes.
constexpr char kTruncatedMarker[] = "...[truncated]";

bool IsKnownLevel(int level);

// The lowest level shown for a KALVOR_LOG_LEVEL value: a letter D, I, W, E,
// F or a level name, either case; unset or unknown gives LOG_INFO.
int MinimumLevel(const char* setting);

// "MM-DD hh:mm:ss.mmm  pid   tid L Tddddd/tag: message\n" in local time.
// Returns the length written to `out`, which is always terminated.
size_t FormatLine(char* out, size_t capacity, const LineHeader& header, const char* message,
                  bool truncated);

}  // namespace LogText
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_SHARED_LOG_LINE_H
