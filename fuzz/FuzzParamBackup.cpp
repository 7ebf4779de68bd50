// Arbitrary text through the reader of kalvor-param's backups. A text it
// accepts is written again as save writes it and read back: the same
// parameters in the same order, and never longer than the most a reader
// of a backup takes in (kMaxBackupBytes), or restore would refuse what
// save wrote.
#include <string>
#include <vector>

#include "StoreBackup.h"

using namespace Vendor::Kalvor::Host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Parameter> parameters;
    size_t line = 0;
    std::string problem;
    if (!ParseBackup(text, &parameters, &line, &problem)) {
        if (problem.empty() || line == 0) {
            __builtin_trap();  // a refusal names the line and the fault
        }
        return 0;
    }
    const std::string formatted = FormatBackup(parameters);
    if (formatted.size() > kMaxBackupBytes) {
        __builtin_trap();
    }
    std::vector<Parameter> again;
    if (!ParseBackup(formatted, &again, &line, &problem) || again.size() != parameters.size()) {
        __builtin_trap();
    }
    for (size_t i = 0; i < again.size(); ++i) {
        if (again[i].name != parameters[i].name || again[i].value != parameters[i].value) {
            __builtin_trap();
        }
    }
    return 0;
}
