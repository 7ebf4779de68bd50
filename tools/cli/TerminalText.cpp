#include "cli/TerminalText.h"

#include "Printable.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// The tools show outside text as the host log does, so that a name reads
// the same in a message and in the log line beside it.
std::string TerminalText(const std::string& text) {
    return LogText::Printable(text);
}

std::string TerminalEscaped(const std::string& text) {
    return LogText::PrintableEscaped(text);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
