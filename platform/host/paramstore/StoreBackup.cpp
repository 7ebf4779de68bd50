/*
 * Turns a list of parameters into backup text and back. FormatBackup escapes each value, so a
 * newline in one cannot end its line; ParseBackup cuts the text at newlines, has ParseLine check
 * and unescape each piece, and then applies the rules that span lines: no name twice, and no more
 * names than the store has room for. It stops at the first bad line, leaving the parameters read
 * before it in the output list.
 */
#include "StoreBackup.h"

#include <map>

#include "Printable.h"

namespace Vendor {
namespace Kalvor {
namespace Host {
namespace {

constexpr char kHeading[] = "# kalvor-param parameters\n";
constexpr char kSeparator[] = " = ";

// One line's problem, or "" when it is a parameter (or a comment, when
// `parameter` stays without a name).
std::string ParseLine(const std::string& line, Parameter* parameter) {
    if (line.empty() || line[0] == '#') {
        return "";
    }
    // The first separator is the right one, since a valid name has no space: "a = b = c" is the
    // name "a" with the value "b = c".
    size_t separator = line.find(kSeparator);
    std::string escaped;
    if (separator != std::string::npos) {
        escaped = line.substr(separator + sizeof(kSeparator) - 1);
    } else if (line.size() >= 2 && line.compare(line.size() - 2, 2, " =") == 0) {
        // For "debug.note =", 12 characters long, this is 10: the name is what stands before it,
        // and `escaped` stays empty.
        separator = line.size() - 2;
    } else {
        return "expected NAME = VALUE";
    }
    const std::string name = line.substr(0, separator);
    if (!IsValidParameterName(name)) {
        return "invalid name '" + LogText::Escaped(name) +
               "': 1 to 96 characters of A-Z a-z 0-9 . _ -";
    }
    std::string value;
    std::string problem;
    if (!LogText::Unescape(escaped, &value, &problem)) {
        return problem;
    }
    // The limit counts bytes after unescaping: \x1b is four characters in the file but one byte
    // here.
    if (value.size() > kMaxSettableValueLength) {
        return DescribeStatus(StoreStatus::kValueTooLong);
    }
    parameter->name = name;
    parameter->value = value;
    return "";
}

}  // namespace

std::string FormatBackup(const std::vector<Parameter>& parameters) {
    std::string text = kHeading;
    for (const Parameter& parameter : parameters) {
        text += parameter.name + kSeparator + LogText::Escaped(parameter.value) + "\n";
    }
    return text;
}

bool ParseBackup(const std::string& text, std::vector<Parameter>* parameters, size_t* line,
                 std::string* problem) {
    parameters->clear();
    std::map<std::string, size_t> firstLine;
    size_t others = 0;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        // Comments and empty lines are counted too, so the number reported matches what an editor
        // shows.
        ++number;
        Parameter parameter;
        std::string wrong = ParseLine(text.substr(start, end - start), &parameter);
        start = end + 1;
        if (wrong.empty() && parameter.name.empty()) {
            continue;
        }
        if (wrong.empty() && firstLine.count(parameter.name) != 0) {
            wrong = parameter.name + " given twice (first on line " +
                    std::to_string(firstLine[parameter.name]) + ")";
        }
        // As in the store: one slot is the dump switch's.
        const bool isSwitch = parameter.name == kDumpSwitchName;
        // With 255 other names read, the next other name gives 255 + 1 >= 256 and is refused,
        // while the dump switch still passes.
        if (wrong.empty() && !isSwitch && others + 1 >= kStoreSlotCount) {
            wrong = "more parameters than the store holds (" + std::to_string(kStoreSlotCount - 1) +
                    " besides " + kDumpSwitchName + ")";
        }
        if (!wrong.empty()) {
            *line = number;
            *problem = wrong;
            return false;
        }
        firstLine[parameter.name] = number;
        others += isSwitch ? 0 : 1;
        parameters->push_back(parameter);
    }
    return true;
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor
