// The tests' implementation of the platform libraries: records every
// HiLogPrint call and serves parameters and the dump directory from memory.
// Thread-safe, so that threaded tests can use it too.
#ifndef KALVOR_TESTS_PLATFORM_TEST_PLATFORM_H
#define KALVOR_TESTS_PLATFORM_TEST_PLATFORM_H

#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace TestPlatform {

struct LogRecord {
    int type = 0;
    int level = 0;
    unsigned int domain = 0;
    std::string tag;
    std::string format;             // as passed
    std::string text;               // rendered, private values revealed
    std::vector<std::string> args;  // each argument as rendered, in order
};

// Forgets logs, parameters, the dump directory and the call counts.
void Reset();

void SetParameter(const std::string& key, const std::string& value);
void UnsetParameter(const std::string& key);
void SetDumpDir(const std::string& dir);

std::vector<LogRecord> Logs();
void ClearLogs();

int GetPropertyCalls();
int DumpDataPathCalls();

}  // namespace TestPlatform
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_PLATFORM_TEST_PLATFORM_H
