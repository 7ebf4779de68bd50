/*
 * Serves the platform's calls from values kept in this process: setters store the parameter, the
 * dump directory and the render switch, and the platform's entry points read them back. A log call
 * is counted first and rendered only when the switch is on; the rendered text is then dropped and
 * just its length returned.
 */
#include "MemoryPlatform.h"

#include <atomic>
#include <cstdarg>

#include "CommonUtils.h"
#include "LogRender.h"
#include "hilog/log.h"

namespace {

std::string& Parameter() {
    // Built on the first call, so another file's static initialiser may set it before this file's
    // own statics exist.
    static std::string value;
    return value;
}

std::string& DumpDir() {
    static std::string dir;
    return dir;
}

std::atomic<long> logCalls{0};
bool renderLogs = false;

}  // namespace

namespace Vendor {
namespace Kalvor {
namespace Memory {

void SetParameter(const std::string& value) {
    Parameter() = value;
}
void SetDumpDir(const std::string& dir) {
    DumpDir() = dir;
}
void SetRenderLogs(bool render) {
    renderLogs = render;
}
long LogCalls() {
    return logCalls.load();
}

}  // namespace Memory
}  // namespace Kalvor
}  // namespace Vendor

extern "C" int HiLogPrint(LogType, LogLevel, unsigned int, const char* tag, const char* fmt, ...) {
    if (tag == nullptr || fmt == nullptr) {
        return -1;
    }
    // Relaxed order is enough, since the counter guards no other data.
    logCalls.fetch_add(1, std::memory_order_relaxed);
    if (!renderLogs) {
        return 0;
    }
    char text[Vendor::Kalvor::LogText::kMaxMessageLength + 1];
    va_list args;
    va_start(args, fmt);
    Vendor::Kalvor::LogText::RenderResult result =
        Vendor::Kalvor::LogText::RenderMessage(text, sizeof(text), fmt, args, true, nullptr);
    va_end(args);
    return static_cast<int>(result.length);
}

namespace Vendor {
namespace Kalvor {

std::string CommonUtils::GetPropertyValue(const std::string&, const std::string&) {
    return Parameter();
}

std::string CommonUtils::DumpDataPath() {
    return DumpDir();
}

}  // namespace Kalvor
}  // namespace Vendor
