/*
 * Lays out help text from the command tables and returns it as strings, printing nothing itself.
 * CommandHelp sets one command's options in two columns, the left made by OptionLabel and the
 * right broken into lines by Wrapped; ToolHelp runs each command's summary through the same
 * Wrapped. Both finish with an exit status line that can fall back on one shared text.
 */
#include <algorithm>

#include "cli/CommandLine.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

const char kDefaultExitStatus[] = "0 success, 1 failure, 2 bad usage.";

// Four spaces stand in for a missing short form, the width of "-o, ", so that the long names line
// up.
std::string OptionLabel(const OptionSpec& option) {
    std::string label = option.shortName != nullptr
                            ? std::string(option.shortName) + ", " + option.name
                            : std::string("    ") + option.name;
    if (option.valueName != nullptr) {
        label += std::string(" ") + option.valueName;
    }
    return label;
}

// `text` in lines that end before column 80, the lines after the first
// indented by `indent`, as the column of an option's help. A parenthesis,
// such as "(default: 1280x720)", stays on one line.
std::string Wrapped(const std::string& text, size_t indent) {
    constexpr size_t kColumns = 80;
    std::string out;
    size_t column = indent;
    size_t start = 0;
    while (start < text.size()) {
        // Only a parenthesis that opens a word is kept whole: the search for the next space then
        // starts at its ')'. One longer than a line runs over rather than being split.
        const size_t close = text[start] == '(' ? text.find(')', start) : std::string::npos;
        size_t end = text.find(' ', close == std::string::npos ? start : close);
        end = end == std::string::npos ? text.size() : end;
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word: at column 70 a word of 8 ends at 79 and stays, one
        // of 9 makes 80 and moves down. A line's first word is never moved, so an overlong word
        // cannot loop or leave an empty line.
        if (column > indent && column + 1 + word.size() >= kColumns) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string CommandHelp(const char* program, const CommandSpec& syntax) {
    std::string text = std::string("usage: ") + program + " " + syntax.synopsis + "\n\n" +
                       syntax.description + "\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const OptionSpec& option : syntax.options) {
        std::string help = option.help;
        if (option.choices != nullptr) {
            help += " (" + ChoicesText(option.choices) + ")";
        }
        if (option.defaultValue != nullptr) {
            help += std::string(" (default: ") + option.defaultValue + ")";
        }
        rows.emplace_back(OptionLabel(option), help);
    }
    rows.emplace_back("-h, --help", "this text");
    size_t width = 0;
    for (const auto& row : rows) {
        width = std::max(width, row.first.size());
    }
    text += "\noptions:\n";
    for (const auto& row : rows) {
        // Two columns of margin, the label padded to the widest, two of gap: the help starts at
        // width + 4, the indent its further lines get.
        text += "  " + row.first + std::string(width - row.first.size() + 2, ' ') +
                Wrapped(row.second, width + 4) + "\n";
    }
    text += "\n'--' ends the options.\n";
    text += Wrapped(std::string("Exit status: ") +
                        (syntax.exitStatus != nullptr ? syntax.exitStatus : kDefaultExitStatus),
                    0);
    return text + "\n";
}

std::string ToolHelp(const ToolSpec& tool) {
    std::string text = std::string("usage: ") + tool.program + " COMMAND [ARGS]\n\n" +
                       tool.summary + "\n\ncommands:\n";
    for (size_t i = 0; i < tool.commandCount; ++i) {
        const CommandSpec& syntax = tool.commands[i].syntax;
        text +=
            std::string("  ") + syntax.synopsis + "\n      " + Wrapped(syntax.summary, 6) + "\n";
    }
    text += std::string("\n'") + tool.program +
            " COMMAND --help' describes one command; '--version' prints the version.\n";
    if (tool.notes != nullptr) {
        // The notes have to bring their own final newline, since the exit status follows them
        // directly.
        text += std::string("\n") + tool.notes;
    }
    return text + "Exit status: " + kDefaultExitStatus + "\n";
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
