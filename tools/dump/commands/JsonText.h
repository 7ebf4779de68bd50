// Text as a JSON string, for the commands' --json lines.
#ifndef KALVOR_TOOLS_DUMP_COMMANDS_JSON_TEXT_H
#define KALVOR_TOOLS_DUMP_COMMANDS_JSON_TEXT_H

#include <cstdio>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Quoted, with quotes, backslashes and control bytes escaped; other bytes
// (UTF-8 included) as they are.
inline std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMMANDS_JSON_TEXT_H
