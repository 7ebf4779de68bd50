/*
 * Turns a tool's arguments into one command's run and an exit status, and writes the help from the
 * same tables that parsing reads. RunTool picks the command by the first word, while
 * RunSingleCommand has just one; both end in RunOne, which parses, prints help if asked, or else
 * runs the command and passes its Status to Report. ParseArguments stores options under their long
 * names in an Arguments object, which the command then queries through Has, Value and the number
 * getters. Parsing must succeed before a command runs, so a command can rely on known options,
 * listed choices and an operand count within its limits.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>

#include "Numbers.h"
#include "Printable.h"

#ifndef KALVOR_VERSION
#error "the build sets KALVOR_VERSION to the project's version"
#endif

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

using HostPlatform::Printable;

// Must agree with the values of StatusCode, which Report returns as exit statuses.
const char kDefaultExitStatus[] = "0 success, 1 failure, 2 bad usage.";

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// Matches whole names only, so an abbreviation such as "--out" for "--output" is not found. Null
// means unknown; otherwise the pointer leads into the spec's own table.
const OptionSpec* FindOption(const CommandSpec& spec, const std::string& name) {
    for (const OptionSpec& option : spec.options) {
        if (name == option.name || (option.shortName != nullptr && name == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// "a|b|c" as "a, b or c".
std::string ChoicesText(const std::string& choices) {
    std::vector<std::string> names;
    for (size_t start = 0;;) {
        const size_t bar = choices.find('|', start);
        // For the last name bar is npos and the length becomes huge; substr cuts it to what is
        // left. A list without a bar gives one name.
        names.push_back(choices.substr(start, bar - start));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // With three names the separators are nothing, ", " and " or ", since only the last index
        // has i + 1 equal to the size. A single name gets none, as i == 0 is tested first.
        text += (i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ")) + names[i];
    }
    return text;
}

// The bars on both sides make the match a whole name: in "fast|slow", "slow" is found as "|slow|"
// but "low" is not. A value with a bar of its own, such as "fast|slow", would match across two
// names and is refused apart.
bool IsChoice(const std::string& choices, const std::string& value) {
    return ("|" + choices + "|").find("|" + value + "|") != std::string::npos &&
           value.find('|') == std::string::npos;
}

// Without a short name, four spaces take the place of "-o, ", so that the long names line up in
// the help.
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
        // A word that opens with a parenthesis runs to the first space after the closing one.
        // Without a closing one it ends at the next space like any other word.
        const size_t close = text[start] == '(' ? text.find(')', start) : std::string::npos;
        size_t end = text.find(' ', close == std::string::npos ? start : close);
        end = end == std::string::npos ? text.size() : end;
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word. At column 70 a word of 8 ends at 79 and fits, while
        // one of 9 would reach 80 and moves to the next line. The first word of a line is placed
        // without this test, so a word too long for any line stays whole and cannot cause empty
        // lines.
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

// Called only when the count is out of range. The command's own message comes first, then the
// cases from the most exact to the most general. In the first case the index maxOperands is valid,
// because there are more operands than that, and it names the first one too many. A command that
// needs operands must set operandName or operandError, since the name is added to a string here.
Status OperandCountError(const CommandSpec& spec, const Arguments& out) {
    if (spec.operandError != nullptr) {
        return Status::Usage(spec.operandError);
    }
    if (out.operands().size() > spec.maxOperands) {
        return Status::Usage("unexpected argument '" + Printable(out.operands()[spec.maxOperands]) +
                             "'");
    }
    if (out.operands().empty()) {
        return Status::Usage(std::string("no ") + spec.operandName + " given");
    }
    return Status::Usage(std::string("too few arguments; usage: ") + spec.synopsis);
}

}  // namespace

// Options are stored under their long names, so ask for "--output" even if the user typed "-o".
// The same holds for Value and the number getters.
bool Arguments::Has(const std::string& option) const {
    for (const auto& given : options_) {
        if (given.first == option) {
            return true;
        }
    }
    return false;
}

std::string Arguments::Value(const std::string& option, const std::string& fallback) const {
    // Searched from the end, so the last one given wins: "--size 1 --size 2" gives "2". A flag
    // that was given returns its empty string, not the fallback.
    for (auto given = options_.rbegin(); given != options_.rend(); ++given) {
        if (given->first == option) {
            return given->second;
        }
    }
    return fallback;
}

// An option that was not given is a success and leaves value as it was, so the caller sets the
// default before the call. Signed and Real work the same way. The defaultValue in the table is
// only printed in help and is not applied by parsing.
Status Arguments::Unsigned(const std::string& option, uint64_t min, uint64_t max,
                           uint64_t& value) const {
    return Has(option) ? ParseUnsigned(option, Value(option), min, max, value) : Status::Ok();
}

Status Arguments::Signed(const std::string& option, int64_t min, int64_t max,
                         int64_t& value) const {
    return Has(option) ? ParseSigned(option, Value(option), min, max, value) : Status::Ok();
}

Status Arguments::Real(const std::string& option, double min, double max, double& value) const {
    return Has(option) ? ParseReal(option, Value(option), min, max, value) : Status::Ok();
}

Status ParseArguments(const CommandSpec& spec, const std::vector<std::string>& args, Arguments& out,
                      bool& help) {
    // Starts afresh, so nothing from an earlier parse stays in out.
    out = Arguments();
    // --help before "--" wins over anything wrong around it: the user asks how.
    help = false;
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        help = help || IsHelp(arg);
    }
    // Success with no options or operands stored and no counts checked: a caller has to test help
    // before it uses out.
    if (help) {
        return Status::Ok();
    }
    // Options and operands may be mixed until "--" clears this. After that everything is an
    // operand, a second "--" included.
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "-" alone names standard input or output; "-1" is a number, as in
        // "kalvor-param set NAME -1", since no option is spelt so.
        if (!options || arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
            out.AddOperand(arg);
            continue;
        }
        if (arg == "--") {
            options = false;
            continue;
        }
        // "--name=value" for long names; a short name takes its value apart.
        const size_t equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
        // The first '=' splits, so "--name=a=b" has the value "a=b" and "--name=" an empty one.
        // Where equals is npos, substr takes the whole argument, so "-o=x" is looked up as it
        // stands.
        const std::string name = arg.substr(0, equals);
        const OptionSpec* option = FindOption(spec, name);
        if (option == nullptr) {
            return Status::Usage("unknown option '" + Printable(name) + "'");
        }
        if (option->valueName == nullptr) {
            if (equals != std::string::npos) {
                return Status::Usage(std::string(option->name) + " takes no value");
            }
            // Stored under the long name whichever spelling was typed, as the lookups in Arguments
            // expect.
            out.Add(option->name, "");
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];  // taken as it is, so that "-o -" and "--channel -1" work
        } else {
            return Status::Usage(name + " needs a value");
        }
        // Checked before the value is stored, so a command with a list of choices receives only
        // values from that list.
        if (option->choices != nullptr && !IsChoice(option->choices, value)) {
            return Status::Usage(std::string("bad value for ") + option->name + ": '" +
                                 Printable(value) + "' (" + ChoicesText(option->choices) + ")");
        }
        out.Add(option->name, value);
    }
    // Counted after the loop, so an unknown option or bad value is reported ahead of a wrong
    // number of operands.
    if (out.operands().size() < spec.minOperands || out.operands().size() > spec.maxOperands) {
        return OperandCountError(spec, out);
    }
    return Status::Ok();
}

std::string CommandHelp(const char* program, const CommandSpec& spec) {
    std::string text =
        std::string("usage: ") + program + " " + spec.synopsis + "\n\n" + spec.description + "\n";
    // The rows are collected first because the help column depends on the longest label, which is
    // known only after all of them are built.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const OptionSpec& option : spec.options) {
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
        // Two spaces, the label and its padding always add up to width + 4, the indent given to
        // Wrapped. With a longest label of 20, "-h, --help" has 10 characters and gets 12 spaces,
        // so its help starts after 24 columns like the others.
        text += "  " + row.first + std::string(width - row.first.size() + 2, ' ') +
                Wrapped(row.second, width + 4) + "\n";
    }
    text += "\n'--' ends the options.\n";
    text += Wrapped(std::string("Exit status: ") +
                        (spec.exitStatus != nullptr ? spec.exitStatus : kDefaultExitStatus),
                    0);
    return text + "\n";
}

std::string ToolHelp(const ToolSpec& tool) {
    std::string text = std::string("usage: ") + tool.program + " COMMAND [ARGS]\n\n" +
                       tool.summary + "\n\ncommands:\n";
    for (size_t i = 0; i < tool.commandCount; ++i) {
        const CommandSpec& spec = tool.commands[i].spec;
        // The indent of 6 matches the six spaces written before the summary; change both together.
        text += std::string("  ") + spec.synopsis + "\n      " + Wrapped(spec.summary, 6) + "\n";
    }
    text += std::string("\n'") + tool.program +
            " COMMAND --help' describes one command; '--version' prints the version.\n";
    if (tool.notes != nullptr) {
        // The notes are added as they are and "Exit status" follows directly, so they have to end
        // in a newline.
        text += std::string("\n") + tool.notes;
    }
    return text + "Exit status: " + kDefaultExitStatus + "\n";
}

// Messages go to standard error, which keeps them out of data a command writes to standard output.
// The hint is for usage errors alone, as help would not cure a failed read or write.
int Report(const char* program, const Status& status, const std::string& helpCommand) {
    if (status.ok()) {
        return 0;
    }
    if (!status.message().empty()) {
        std::fprintf(stderr, "%s: %s\n", program, status.message().c_str());
    }
    if (status.IsUsage()) {
        std::fprintf(stderr, "try '%s --help'\n", helpCommand.c_str());
    }
    return status.ExitCode();
}

namespace {

// helpCommand is what the user would type before --help: "tool command" for a tool with commands,
// the program name for a single one.
int RunOne(const char* program, const std::string& helpCommand, const Command& command,
           const std::vector<std::string>& args) {
    Arguments parsed;
    bool help = false;
    Status status = ParseArguments(command.spec, args, parsed, help);
    // Help has to be handled before the run: ParseArguments returns success for it with empty
    // arguments, and the command would otherwise start without its operands.
    if (status.ok() && help) {
        std::fputs(CommandHelp(program, command.spec).c_str(), stdout);
        return 0;
    }
    if (status.ok()) {
        status = command.run(parsed);
    }
    return Report(program, status, helpCommand);
}

// True means the version was printed and the caller should return 0. Callers pass only the first
// argument, so a later --version is parsed like any other option.
bool PrintVersion(const char* program, const std::string& arg) {
    if (arg != "--version") {
        return false;
    }
    std::printf("%s %s\n", program, ProjectVersion());
    return true;
}

}  // namespace

int RunTool(const ToolSpec& tool, int argc, char** argv) {
    // Skips the program name, so argc must be at least 1.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // No arguments is a usage error: the help goes to standard error with status 2. Help that
        // was asked for goes to standard output with status 0.
        std::fputs(ToolHelp(tool).c_str(), stderr);
        return static_cast<int>(StatusCode::kUsage);
    }
    if (IsHelp(args[0])) {
        std::fputs(ToolHelp(tool).c_str(), stdout);
        return 0;
    }
    if (PrintVersion(tool.program, args[0])) {
        return 0;
    }
    for (size_t i = 0; i < tool.commandCount; ++i) {
        const Command& command = tool.commands[i];
        if (args[0] == command.spec.name) {
            // The command's name is dropped here, so ParseArguments sees only what follows it and
            // does not count the name as an operand.
            return RunOne(tool.program, std::string(tool.program) + " " + command.spec.name,
                          command, std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    return Report(tool.program, Status::Usage("unknown command '" + Printable(args[0]) + "'"),
                  tool.program);
}

int RunSingleCommand(const char* program, const Command& command, int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && PrintVersion(program, args[0])) {
        return 0;
    }
    // An empty argument list is passed on too: whether that is an error depends on the command's
    // minOperands. Help is left to ParseArguments, which finds it at any place before "--".
    return RunOne(program, program, command, args);
}

const char* ProjectVersion() {
    return KALVOR_VERSION;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
