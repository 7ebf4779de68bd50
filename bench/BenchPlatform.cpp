/*
 * Holds the parameter and the dump directory in function-local statics, which the setters write
 * and the CommonUtils functions return, and answers each log call by only adding to a counter.
 */
#include "BenchPlatform.h"

#include <atomic>

#include "CommonUtils.h"
#include "hilog/log.h"

namespace {

std::string& Parameter() {
    static std::string value;
    return value;
}

std::string& DumpDir() {
    static std::string dir;
    return dir;
}

std::atomic<long> logCalls{0};

}  // namespace

namespace BenchPlatform {

void SetParameter(const std::string& value) {
    Parameter() = value;
}
void SetDumpDir(const std::string& dir) {
    DumpDir() = dir;
}
long LogCalls() {
    return logCalls.load();
}

}  // namespace BenchPlatform

extern "C" int HiLogPrint(LogType, LogLevel, unsigned int, const char*, const char*, ...) {
    logCalls.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

namespace Vendor {
namespace Kalvor {

// Key and default are both ignored: an unset parameter reads as empty text, not as the caller's
// default.
std::string CommonUtils::GetPropertyValue(const std::string&, const std::string&) {
    return Parameter();
}

std::string CommonUtils::DumpDataPath() {
    return DumpDir();
}

}  // namespace Kalvor
}  // namespace Vendor
