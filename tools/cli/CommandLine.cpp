/*
 * Reads a command line against its table and answers the command's questions about the result.
 * ParseArguments fills an Arguments with options under their long names and with operands in
 * order, and stops at the first fault with a usage Status. Has, Value and the number readers then
 * look options up through Declared, so the table must be set before any of them is called.
 * Arguments holds that table by pointer, and the table has to outlive it.
 */
#include "cli/CommandLine.h"

#include <cstdio>
#include <cstdlib>

#include "cli/Numbers.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

using Vendor::Kalvor::Tools::TerminalText;

const OptionSpec* FindOption(const CommandSpec& syntax, const std::string& name) {
    for (const OptionSpec& option : syntax.options) {
        if (name == option.name || (option.shortName != nullptr && name == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// The bars on both sides force a whole match: "bt60" is not found in "|bt601|bt709|". A value with
// a bar of its own is refused, or "bt601|bt709" would pass as one choice.
bool IsChoice(const std::string& choices, const std::string& value) {
    return ("|" + choices + "|").find("|" + value + "|") != std::string::npos &&
           value.find('|') == std::string::npos;
}

// Expects a count already found to be wrong, so what is neither too many nor none is too few. With
// maxOperands 1 and operands a and b, index 1 names b, the first one in excess.
Status OperandCountError(const CommandSpec& syntax, const Arguments& out) {
    if (syntax.operandError != nullptr) {
        return Status::Usage(syntax.operandError);
    }
    if (out.operands().size() > syntax.maxOperands) {
        return Status::Usage("unexpected argument '" +
                             TerminalText(out.operands()[syntax.maxOperands]) + "'");
    }
    if (out.operands().empty()) {
        return Status::Usage(std::string("no ") + syntax.operandName + " given");
    }
    return Status::Usage(std::string("too few arguments; usage: ") + syntax.synopsis);
}

}  // namespace

bool IsHelpOption(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// "a|b|c" as "a, b or c".
std::string ChoicesText(const std::string& choices) {
    std::vector<std::string> names;
    for (size_t start = 0;;) {
        const size_t bar = choices.find('|', start);
        // After the last bar, npos - start exceeds what remains, and substr stops at the end of
        // the text.
        names.push_back(choices.substr(start, bar - start));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ")) + names[i];
    }
    return text;
}

// A row that exists but differs in being a flag or taking a value also ends the program. The name
// returned is the table's long one, the key ParseArguments stores under even when the short form
// was typed.
const char* Arguments::Declared(const OptionSpec& option) const {
    const OptionSpec* row = syntax_ != nullptr ? FindOption(*syntax_, option.name) : nullptr;
    if (row == nullptr || (row->valueName == nullptr) != (option.valueName == nullptr)) {
        std::fprintf(stderr, "internal error: %s reads option %s, which its table %s\n",
                     syntax_ != nullptr && syntax_->name != nullptr ? syntax_->name : "a command",
                     option.name, row == nullptr ? "does not declare" : "declares otherwise");
        std::abort();
    }
    return row->name;
}

bool Arguments::Offers(const OptionSpec& option) const {
    return syntax_ != nullptr && FindOption(*syntax_, option.name) != nullptr;
}

bool Arguments::Has(const OptionSpec& option) const {
    const char* name = Declared(option);
    for (const auto& given : options_) {
        if (given.first == name) {
            return true;
        }
    }
    return false;
}

// Searches from the back, so "--fps 25 --fps 30" gives 30. A flag that was given yields its stored
// empty string, not the fallback.
std::string Arguments::Value(const OptionSpec& option, const std::string& fallback) const {
    const char* name = Declared(option);
    for (auto given = options_.rbegin(); given != options_.rend(); ++given) {
        if (given->first == name) {
            return given->second;
        }
    }
    return fallback;
}

// Only the last value given is parsed. The caller puts its default in `value` beforehand, as an
// absent option returns Ok without writing to it.
Status Arguments::Unsigned(const OptionSpec& option, uint64_t min, uint64_t max,
                           uint64_t& value) const {
    return Has(option) ? ParseUnsigned(option.name, Value(option), min, max, value) : Status::Ok();
}

Status Arguments::Signed(const OptionSpec& option, int64_t min, int64_t max, int64_t& value) const {
    return Has(option) ? ParseSigned(option.name, Value(option), min, max, value) : Status::Ok();
}

Status Arguments::Real(const OptionSpec& option, double min, double max, double& value) const {
    return Has(option) ? ParseReal(option.name, Value(option), min, max, value) : Status::Ok();
}

Status ParseArguments(const CommandSpec& syntax, const std::vector<std::string>& args,
                      Arguments& out, bool& help) {
    out = Arguments();
    out.Declare(syntax);
    // --help before "--" wins over anything wrong around it: the user asks how.
    help = false;
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        // An argument meant as a value counts too: "-o --help" asks for help. Callers have to test
        // `help` before using `out`, which then holds no options or operands.
        help = help || IsHelpOption(arg);
    }
    if (help) {
        return Status::Ok();
    }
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
        // The first '=' splits, so "--name=a=b" has the value "a=b"; without one, npos takes the
        // whole argument.
        const std::string name = arg.substr(0, equals);
        const OptionSpec* option = FindOption(syntax, name);
        if (option == nullptr) {
            return Status::Usage("unknown option '" + TerminalText(name) + "'");
        }
        if (option->valueName == nullptr) {
            if (equals != std::string::npos) {
                return Status::Usage(std::string(option->name) + " takes no value");
            }
            out.Add(option->name, "");
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            // "--name=" gives an empty value, which is not the same as a missing one and is
            // accepted unless the option has choices.
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];  // taken as it is, so that "-o -" and "--channel -1" work
        } else {
            return Status::Usage(name + " needs a value");
        }
        if (option->choices != nullptr && !IsChoice(option->choices, value)) {
            return Status::Usage(std::string("bad value for ") + option->name + ": '" +
                                 TerminalText(value) + "' (" + ChoicesText(option->choices) + ")");
        }
        out.Add(option->name, value);
    }
    // Counted after the loop, so a bad option is reported before a wrong number of operands.
    if (out.operands().size() < syntax.minOperands || out.operands().size() > syntax.maxOperands) {
        return OperandCountError(syntax, out);
    }
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
