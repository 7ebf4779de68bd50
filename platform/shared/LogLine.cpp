/*
 * Turns a log call's header and message into one line of text, and maps between level numbers,
 * letters and names. The level check guards the letter lookup, while the setting parser gives a
 * threshold for callers to compare levels against. Nothing is kept between calls, and the line
 * goes only into the caller's buffer.
 */
#include "LogLine.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "hilog/log.h"

namespace Vendor {
namespace Kalvor {
namespace LogText {
namespace {

constexpr unsigned int kDomainMask = 0xFFFFF;  // the line shows the domain's low 20 bits

char LevelLetter(int level) {
    static const char kLetters[] = "DIWEF";
    // The letters stand in level order: LOG_WARN is 5, so 5 - 3 picks 'W' at index 2.
    return IsKnownLevel(level) ? kLetters[level - LOG_DEBUG] : '?';
}

char TypeLetter(int type) {
    return type == LOG_CORE ? 'C' : '?';
}

}  // namespace

bool IsKnownLevel(int level) {
    return level >= LOG_DEBUG && level <= LOG_FATAL;
}

int MinimumLevel(const char* setting) {
    if (setting == nullptr) {
        return LOG_INFO;
    }
    static const struct {
        const char* letter;
        const char* name;
        int level;
    } kNames[] = {{"D", "debug", LOG_DEBUG},
                  {"I", "info", LOG_INFO},
                  {"W", "warn", LOG_WARN},
                  {"E", "error", LOG_ERROR},
                  {"F", "fatal", LOG_FATAL}};
    for (const auto& entry : kNames) {
        if (strcasecmp(setting, entry.letter) == 0 || strcasecmp(setting, entry.name) == 0) {
            return entry.level;
        }
    }
    return LOG_INFO;
}

size_t FormatLine(char* out, size_t capacity, const LineHeader& header, const char* message,
                  bool truncated) {
    struct tm local;
    localtime_r(&header.seconds, &local);
    int n = std::snprintf(
        out, capacity, "%02d-%02d %02d:%02d:%02d.%03d %5d %5d %c %c%05x/%.32s: %s%s\n",
        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
        header.milliseconds, header.pid, header.tid, LevelLetter(header.level),
        TypeLetter(header.type), header.domain & kDomainMask, header.tag, message,
        truncated ? kTruncatedMarker : "");
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // snprintf returns the length it wanted to write. With capacity 10 it kept 9 bytes, so index 8
    // becomes the newline, the terminator stays at index 9 and 9 is returned; capacity must be at
    // least 2 here.
    if (static_cast<size_t>(n) >= capacity) {
        // Only a caller's undersized buffer gets here; keep the line whole-ended.
        out[capacity - 2] = '\n';
        return capacity - 1;
    }
    return static_cast<size_t>(n);
}

}  // namespace LogText
}  // namespace Kalvor
}  // namespace Vendor
