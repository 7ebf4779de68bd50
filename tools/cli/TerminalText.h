// Text from outside (file names, parameter values, bytes of a log) as the
// tools show it on a terminal or in a message. A terminal acts on more than
// the ASCII control bytes: the C1 controls (U+0080 to U+009F, such as CSI,
// U+009B) and, on a terminal that reads 8-bit controls, the bare bytes 0x80
// to 0x9F start escape sequences too. So every control byte or character,
// and every byte that is no part of a valid UTF-8 character, is shown as an
// escape ("\n", "\r", "\t", or "\xHH" for each of its bytes); other UTF-8
// passes unchanged.
#ifndef KALVOR_TOOLS_CLI_TERMINAL_TEXT_H
#define KALVOR_TOOLS_CLI_TERMINAL_TEXT_H

#include <string>

namespace Vendor {
namespace Kalvor {
namespace Tools {

// `text` with every control and every byte of invalid UTF-8 escaped.
std::string TerminalText(const std::string& text);

// TerminalText with a backslash shown as "\\" too, so that what is shown
// reads back to the same bytes (kalvor-param's values).
std::string TerminalEscaped(const std::string& text);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_TERMINAL_TEXT_H
