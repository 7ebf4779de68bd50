// The command line of the tools: one table of commands, one table of options
// per command, and one reading of them all.
//
//   - `--option value` and `--option=value`; a short form (`-o value`) where
//     the table gives one;
//   - `--` ends the options: what follows is taken as it is; "-" and
//     negative numbers ("-1") are operands anyway;
//   - `--help` (or `-h`) after a command prints that command's help, made
//     from its table: synopsis, options with their defaults, exit status;
//   - `--version` prints the project's version, from the build;
//   - numbers are read strictly (Numbers.h), choices from a fixed list;
//   - every failure is a Status, and the exit status follows from its code:
//     0 success, 1 failure, 2 bad usage.
#ifndef KALVOR_TOOLS_CLI_COMMAND_LINE_H
#define KALVOR_TOOLS_CLI_COMMAND_LINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// What an option's value is, for the shell's completion to offer: nothing (a
// flag), one of its choices, a file or a directory to complete by path, or
// text it cannot guess.
enum class ValueKind { kNone, kChoice, kFile, kDirectory, kText };

// One row of a command's table of options. Each option is a named constant
// (`constexpr OptionSpec kFps = Valued(...)`) that both the table and the
// run function use, so that a misspelt name cannot compile; rows are made
// with Flag, Valued, PathValued, DirectoryValued and Choice below, and a
// command that shows an option shared with others differently takes a copy
// with that one field changed.
struct OptionSpec {
    const char* name;          // long form, with its dashes: "--frame"
    const char* shortName;     // "-o", or nullptr
    const char* valueName;     // "N" for an option that takes a value; nullptr for a flag
    const char* help;          // one line
    const char* defaultValue;  // shown as "(default: ...)"; nullptr for none
    const char* choices;       // "bt601|bt709": the only values taken; nullptr for any
    ValueKind kind;            // kNone exactly for a flag, kChoice exactly with choices

    constexpr OptionSpec WithShortName(const char* shortForm) const {
        OptionSpec copy = *this;
        copy.shortName = shortForm;
        return copy;
    }
    constexpr OptionSpec WithHelp(const char* text) const {
        OptionSpec copy = *this;
        copy.help = text;
        return copy;
    }
    constexpr OptionSpec WithDefault(const char* text) const {
        OptionSpec copy = *this;
        copy.defaultValue = text;
        return copy;
    }
};

// An option that takes no value: given or not.
constexpr OptionSpec Flag(const char* name, const char* help) {
    return {name, nullptr, nullptr, help, nullptr, nullptr, ValueKind::kNone};
}
// An option that takes a value named `valueName` in the help; `defaultValue`
// is what the help says is taken when it is not given.
constexpr OptionSpec Valued(const char* name, const char* valueName, const char* help,
                            const char* defaultValue = nullptr) {
    return {name, nullptr, valueName, help, defaultValue, nullptr, ValueKind::kText};
}
// An option whose value is the path of a file (to read or to write).
constexpr OptionSpec PathValued(const char* name, const char* valueName, const char* help,
                                const char* defaultValue = nullptr) {
    return {name, nullptr, valueName, help, defaultValue, nullptr, ValueKind::kFile};
}
// An option whose value is a directory.
constexpr OptionSpec DirectoryValued(const char* name, const char* valueName, const char* help,
                                     const char* defaultValue = nullptr) {
    return {name, nullptr, valueName, help, defaultValue, nullptr, ValueKind::kDirectory};
}
// An option whose value is one of `choices` ("bt601|bt709").
constexpr OptionSpec Choice(const char* name, const char* valueName, const char* choices,
                            const char* help, const char* defaultValue = nullptr) {
    return {name, nullptr, valueName, help, defaultValue, choices, ValueKind::kChoice};
}

constexpr size_t kAnyNumber = static_cast<size_t>(-1);

struct CommandSpec {
    const char* name;         // "y4m"; nullptr for a tool without commands
    const char* synopsis;     // after the program's name: "y4m FILE... [OPTIONS]"
    const char* summary;      // one line, for the tool's list of commands
    const char* description;  // the help's paragraph
    std::vector<OptionSpec> options;
    size_t minOperands;
    size_t maxOperands;        // kAnyNumber for no limit
    const char* operandName;   // "FILE", for "no FILE given"
    const char* operandError;  // said for a wrong number of operands; nullptr: a generic text
    const char* exitStatus;    // one line; nullptr: "0 success, 1 failure, 2 bad usage."
};

// What a command line gave a command: its options and its operands. An
// option is asked for by its row; asking for one that is not in the table
// the arguments were read against is a fault of the tool, not of its user,
// and ends the program with a message that names it, so that a misspelt or
// forgotten row shows in the first test that reaches the read.
class Arguments {
public:
    bool Has(const OptionSpec& option) const;
    // Whether the command's table has the option: for a reader that several
    // commands share, of an option only some of them offer.
    bool Offers(const OptionSpec& option) const;
    // The value of the option given last; `fallback` when it was not given.
    std::string Value(const OptionSpec& option, const std::string& fallback = "") const;
    const std::vector<std::string>& operands() const { return operands_; }

    // The option's value as a strict number, left alone when the option was
    // not given; bad usage naming the option otherwise.
    Status Unsigned(const OptionSpec& option, uint64_t min, uint64_t max, uint64_t& value) const;
    Status Signed(const OptionSpec& option, int64_t min, int64_t max, int64_t& value) const;
    Status Real(const OptionSpec& option, double min, double max, double& value) const;

    // The table the options are checked against: ParseArguments sets it.
    void Declare(const CommandSpec& syntax) { syntax_ = &syntax; }
    void Add(const std::string& option, const std::string& value) {
        options_.emplace_back(option, value);
    }
    void AddOperand(const std::string& operand) { operands_.push_back(operand); }

private:
    // The option's long name, once the table is seen to declare it.
    const char* Declared(const OptionSpec& option) const;

    const CommandSpec* syntax_ = nullptr;
    std::vector<std::pair<std::string, std::string>> options_;  // long names, in order
    std::vector<std::string> operands_;
};

// "--help" or "-h".
bool IsHelpOption(const std::string& arg);
// "a|b|c" as "a, b or c".
std::string ChoicesText(const std::string& choices);

// Reads `args` (what follows the command's name) against `syntax`. `help` is
// set, and nothing else checked, when --help comes before any "--".
Status ParseArguments(const CommandSpec& syntax, const std::vector<std::string>& args,
                      Arguments& out, bool& help);

std::string CommandHelp(const char* program, const CommandSpec& syntax);

struct Command {
    CommandSpec syntax;
    Status (*run)(const Arguments& args);
};

struct ToolPage;

struct ToolSpec {
    const char* program;      // "kalvor-dump"
    const char* summary;      // what the tool is for, one paragraph
    const Command* commands;  // its table
    size_t commandCount;
    const char* notes;     // after the list of commands; nullptr for none
    const ToolPage* page;  // the man page's other sections (ToolPage.h)
    bool single = false;   // one command, run without its name: commands[0]
};

std::string ToolHelp(const ToolSpec& tool);

// The whole of a tool's main(): the command named first is run with what
// follows it; "--help" and "--version" in its place describe the tool.
int RunTool(const ToolSpec& tool, int argc, char** argv);

// The main() of a tool without commands.
int RunSingleCommand(const char* program, const Command& command, const ToolPage& page, int argc,
                     char** argv);

// Prints a failed status as "program: message" on standard error, with a
// pointer to `helpCommand`'s help for bad usage; returns the exit status.
// A failure without a message prints nothing: a verdict its command has
// already reported, such as "the files differ".
int Report(const char* program, const Status& status, const std::string& helpCommand);

// The project's version, as the build sets it.
const char* ProjectVersion();

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_COMMAND_LINE_H
