// Numbers from the command line, read strictly: the whole text, in range,
// or bad usage that names the option and the form it takes. A leading
// space, a '+', trailing text or a value past the range is refused rather
// than read as something the user did not write.
#ifndef KALVOR_TOOLS_CLI_NUMBERS_H
#define KALVOR_TOOLS_CLI_NUMBERS_H

#include <cstdint>
#include <string>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// Decimal digits only.
Status ParseUnsigned(const std::string& option, const std::string& text, uint64_t min, uint64_t max,
                     uint64_t& value);
// Decimal digits with an optional leading '-'.
Status ParseSigned(const std::string& option, const std::string& text, int64_t min, int64_t max,
                   int64_t& value);
// A finite decimal number ("2", "0.5", "1e3"), no hexadecimal, no inf or nan.
Status ParseReal(const std::string& option, const std::string& text, double min, double max,
                 double& value);

// A count and its noun in the number it takes: "1 frame", "2 frames".
std::string Counted(uint64_t count, const char* one, const char* many);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_NUMBERS_H
