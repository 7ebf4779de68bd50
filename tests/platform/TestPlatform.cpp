/*
 * Stands in for the platform under test: log calls, parameter lookups and the dump directory are
 * all served from one in-memory state. A test sets parameters and the directory, runs the library,
 * then reads back the log records and the call counts. Reset comes first in a test, since the
 * state outlives each one. The state belongs to the process, so what a forked child logs or sets
 * never reaches its parent.
 */
#include "TestPlatform.h"

#include <cstdarg>
#include <map>
#include <mutex>

#include "CommonUtils.h"
#include "LogRender.h"
#include "hilog/log.h"

namespace Vendor {
namespace Kalvor {
namespace TestPlatform {
namespace {

// The mutex guards every other field. It is not recursive, so a function holding it must not call
// another one here that locks.
struct State {
    std::mutex mutex;
    std::vector<LogRecord> logs;
    std::map<std::string, std::string> parameters;
    std::string dumpDir;
    int getPropertyCalls = 0;
    int dumpDataPathCalls = 0;
};

// Built on the first call, so it is ready even for a caller running during static initialisation.
State& GetState() {
    static State state;
    return state;
}

// Copies by length, so the text needs no terminating NUL; `context` must be the record's argument
// vector.
void CollectArgument(void* context, const char* text, size_t length) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(text, length);
}

}  // namespace

void Reset() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.logs.clear();
    state.parameters.clear();
    state.dumpDir.clear();
    state.getPropertyCalls = 0;
    state.dumpDataPathCalls = 0;
}

void SetParameter(const std::string& key, const std::string& value) {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.parameters[key] = value;
}

void UnsetParameter(const std::string& key) {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.parameters.erase(key);
}

void SetDumpDir(const std::string& dir) {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.dumpDir = dir;
}

// Returns a copy, so a caller can walk it while other threads go on logging.
std::vector<LogRecord> Logs() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.logs;
}

void ClearLogs() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<LogRecord>().swap(state.logs);  // gives the memory back too
}

int GetPropertyCalls() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.getPropertyCalls;
}

int DumpDataPathCalls() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.dumpDataPathCalls;
}

}  // namespace TestPlatform
}  // namespace Kalvor
}  // namespace Vendor

namespace Test = Vendor::Kalvor::TestPlatform;
namespace LogText = Vendor::Kalvor::LogText;

extern "C" int HiLogPrint(LogType type, LogLevel level, unsigned int domain, const char* tag,
                          const char* fmt, ...) {
    if (tag == nullptr || fmt == nullptr) {
        return -1;
    }
    Test::LogRecord record;
    record.type = type;
    record.level = level;
    record.domain = domain;
    record.tag = tag;
    record.format = fmt;
    char text[LogText::kMaxMessageLength + 1];
    LogText::ArgumentSink collector{Test::CollectArgument, &record.args};
    va_list args;
    // Rendering fills a local record before the lock is taken, so threads wait for each other only
    // for the append.
    va_start(args, fmt);
    LogText::RenderMessage(text, sizeof(text), fmt, args, true, &collector);
    va_end(args);
    record.text = text;
    Test::State& state = Test::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.logs.push_back(std::move(record));
    return 0;
}

namespace Vendor {
namespace Kalvor {

std::string CommonUtils::GetPropertyValue(const std::string& key, const std::string& defaultValue) {
    Test::State& state = Test::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Counts misses too: one set and one unset key looked up make 2. A parameter set to "" returns
    // "", not the default.
    ++state.getPropertyCalls;
    auto found = state.parameters.find(key);
    return found != state.parameters.end() ? found->second : defaultValue;
}

std::string CommonUtils::DumpDataPath() {
    Test::State& state = Test::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.dumpDataPathCalls;
    return state.dumpDir;
}

}  // namespace Kalvor
}  // namespace Vendor
