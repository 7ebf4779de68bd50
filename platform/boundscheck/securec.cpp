/*
 * Both entry points check the destination, its size and the format before any argument is
 * consumed, and a failed check ends in Refuse. Valid calls share BoundedFormat, which lets
 * vsnprintf write and then judges the untruncated length it reports. The callers differ only in
 * the limit and in what an overlong result leaves behind.
 */
#include "securec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kStringMaxLen = 0x7fffffffUL;

// True when `format` holds a "%n" conversion, which writes through a pointer
// argument and is refused, as libboundscheck does.
bool HasWriteBackConversion(const char* format) {
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        // The terminator is tested first because strchr also matches '\0' and would let the scan
        // run past the end.
        while (*p != '\0' && std::strchr("-+ #0123456789.*hljztL'", *p) != nullptr) {
            ++p;
        }
        if (*p == 'n') {
            return true;
        }
        // Returning here keeps the loop's own increment from stepping over the terminator.
        if (*p == '\0') {
            return false;
        }
    }
    return false;
}

bool DestUsable(const char* dest, size_t destMax) {
    return dest != nullptr && destMax != 0 && destMax <= kStringMaxLen;
}

int Refuse(char* dest, size_t destMax) {
    if (DestUsable(dest, destMax)) {
        dest[0] = '\0';
    }
    return -1;
}

// Formats with at most `count` characters kept; `truncate` chooses between
// keeping that prefix and leaving an empty string when the output is longer.
__attribute__((format(printf, 5, 0))) int BoundedFormat(char* dest, size_t destMax, size_t count,
                                                        bool truncate, const char* format,
                                                        va_list args) {
    int length = std::vsnprintf(dest, destMax, format, args);
    if (length < 0) {
        dest[0] = '\0';
        return -1;
    }
    // `count` must be below `destMax`, so dest[count] is in bounds. With destMax 8, count 3 and
    // output "abcdef", length is 6 and the cut leaves "abc".
    if (static_cast<size_t>(length) <= count) {
        return length;
    }
    if (truncate) {
        dest[count] = '\0';
    } else {
        dest[0] = '\0';
    }
    return -1;
}

}  // namespace

extern "C" int snprintf_s(char* dest, size_t destMax, size_t count, const char* format, ...) {
    if (!DestUsable(dest, destMax) || format == nullptr || count > kStringMaxLen - 1 ||
        HasWriteBackConversion(format)) {
        return Refuse(dest, destMax);
    }
    va_list args;
    va_start(args, format);
    // With destMax 4 and count 10 the limit becomes 3, so "abcd" yields an empty string, not
    // "abc".
    int ret = count < destMax ? BoundedFormat(dest, destMax, count, true, format, args)
                              : BoundedFormat(dest, destMax, destMax - 1, false, format, args);
    va_end(args);
    return ret;
}

extern "C" int sprintf_s(char* dest, size_t destMax, const char* format, ...) {
    if (!DestUsable(dest, destMax) || format == nullptr || HasWriteBackConversion(format)) {
        return Refuse(dest, destMax);
    }
    va_list args;
    va_start(args, format);
    int ret = BoundedFormat(dest, destMax, destMax - 1, false, format, args);
    va_end(args);
    return ret;
}
