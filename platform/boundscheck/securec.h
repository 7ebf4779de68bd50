// The two bounded formatting functions of libboundscheck that this library
// calls, for builds on systems that do not have libboundscheck. They follow
// that library's published behaviour, so the dump service formats the same
// either way. Linked into libkalvordfx.so with hidden visibility: exporting a
// partial set under these names would capture other libraries' calls.
#ifndef KALVOR_PLATFORM_BOUNDSCHECK_SECUREC_H
#define KALVOR_PLATFORM_BOUNDSCHECK_SECUREC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Formats into `dest` of `destMax` bytes, at most `count` characters.
// Returns the length written when the output fits. When `count` < `destMax`
// and the output is longer than `count`, keeps the first `count` characters
// and the terminator and returns -1. When the output does not fit `destMax`,
// leaves an empty string and returns -1. Returns -1 for a null `dest` or
// `format`, a `destMax` of 0 or above 0x7fffffff, a `count` above 0x7ffffffe,
// or a format with the "%n" conversion, clearing dest[0] where it is usable.
int snprintf_s(char* dest, size_t destMax, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Formats into `dest` of `destMax` bytes and never truncates: returns the
// length when the output fits in `destMax` - 1 characters, otherwise an empty
// string and -1. Invalid arguments as for snprintf_s.
int sprintf_s(char* dest, size_t destMax, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif  // KALVOR_PLATFORM_BOUNDSCHECK_SECUREC_H
