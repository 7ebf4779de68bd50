// The library's log statements. Every message goes through HiLog with type
// LOG_CORE, the library's domain and tag, and begins with the logging
// function's bare name and the statement's source line.
#ifndef KALVOR_SRC_DUMP_LOG_H
#define KALVOR_SRC_DUMP_LOG_H

#include "hilog/log.h"

namespace Vendor {
namespace Kalvor {

constexpr unsigned int KALVOR_LOG_DOMAIN = 0xD002B90;
constexpr const char* KALVOR_LOG_TAG = "KALVOR";

// The file name part of a path, so that check messages name "DataDump.cpp"
// and never the build machine's source path.
constexpr const char* SourceFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') {
            name = p + 1;
        }
    }
    return name;
}

}  // namespace Kalvor
}  // namespace Vendor

#define DUMP_LOG(level, fmt, ...)                                                              \
    (void)HiLogPrint(LOG_CORE, level, ::Vendor::Kalvor::KALVOR_LOG_DOMAIN,                     \
                     ::Vendor::Kalvor::KALVOR_LOG_TAG, "VIDEO:[%{public}s]:[%{public}d] " fmt, \
                     __func__, __LINE__, ##__VA_ARGS__)

#define DUMP_LOGE(fmt, ...) DUMP_LOG(LOG_ERROR, fmt, ##__VA_ARGS__)
#define DUMP_LOGI(fmt, ...) DUMP_LOG(LOG_INFO, fmt, ##__VA_ARGS__)

// A failed precondition: logs the condition's source text and returns.
#define CHECK_AND_RETURN(cond)                                                      \
    do {                                                                            \
        if (cond) {                                                                 \
            DUMP_LOGE("%{public}s:%{public}d check(%{public}s) error",              \
                      ::Vendor::Kalvor::SourceFileName(__FILE__), __LINE__, #cond); \
            return;                                                                 \
        }                                                                           \
    } while (0)

#endif  // KALVOR_SRC_DUMP_LOG_H
