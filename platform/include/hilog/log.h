// HiLog, the platform's logging service, as this library calls it.
//
// Contract of every implementation:
// - HiLogPrint renders `fmt` printf-style with the variadic arguments. Each
//   conversion may carry a privacy marker right after its "%": "%{public}d"
//   shows the argument; "%{private}d" and an unmarked "%d" hide it (shown as
//   "<private>") unless the implementation is told to reveal private values.
// - It returns a negative value, and prints nothing, for a null `tag` or
//   `fmt` or a level outside LOG_DEBUG..LOG_FATAL; otherwise 0 or more.
// - It may be called from any thread at any time; one call yields one whole
//   line of output, never interleaved with another thread's line.
#ifndef KALVOR_PLATFORM_HILOG_LOG_H
#define KALVOR_PLATFORM_HILOG_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LOG_CORE = 3,  // native system services
} LogType;

typedef enum {
    LOG_DEBUG = 3,
    LOG_INFO = 4,
    LOG_WARN = 5,
    LOG_ERROR = 6,
    LOG_FATAL = 7,
} LogLevel;

__attribute__((visibility("default"))) int HiLogPrint(LogType type, LogLevel level,
                                                      unsigned int domain, const char* tag,
                                                      const char* fmt, ...);

#ifdef __cplusplus
}
#endif

#endif  // KALVOR_PLATFORM_HILOG_LOG_H
