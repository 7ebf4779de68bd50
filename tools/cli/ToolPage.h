// A tool's man page and the words of its bash completion, made from the
// same tables as its help, so that the three cannot tell different
// stories. The build asks the tool for them with hidden options (--roff,
// --completion-words) and installs what it prints.
#ifndef KALVOR_TOOLS_CLI_TOOL_PAGE_H
#define KALVOR_TOOLS_CLI_TOOL_PAGE_H

#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Tools {

struct Command;
struct ToolSpec;

struct PageEntry {
    const char* term;  // a variable, a path, a command line
    const char* text;  // what it is, one paragraph
};

// What the page says beyond the command tables.
struct ToolPage {
    const char* name;  // the NAME line after "tool - ", lower case, no full stop
    // How FILE operands complete: true for dump files (the dump directory's
    // beside the working directory's), false for any file.
    bool dumpFiles;
    std::vector<PageEntry> environment;  // every KALVOR_* variable the tool reads
    std::vector<PageEntry> files;
    std::vector<PageEntry> examples;   // a command line and what it does
    std::vector<const char*> seeAlso;  // "kalvor-param(1)"
};

constexpr char kRoffOption[] = "--roff";
constexpr char kCompletionOption[] = "--completion-words";

std::string ManPage(const ToolSpec& tool, const char* version);

// One line per fact, words split by spaces:
//   commands NAME...               the commands (a tool with commands only)
//   top WORD...                    what the first word may be besides them
//   operand COMMAND KIND           dump, file, dir, param, text or none
//   option COMMAND NAMES KIND [CHOICE...]
//                                  NAMES "-o,--output"; KIND flag, file, dir,
//                                  choice or text
// COMMAND is "-" for a tool without commands.
std::string CompletionWords(const ToolSpec& tool);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_TOOL_PAGE_H
