/*
 * Turns a text of the dump switch into sentences about what codecs will do with it. SetAdvice and
 * ExplainSwitch both deal with the switch-off texts first, then call WhyNothing, which asks
 * ReadSwitchText and ArmingOf for the verdict and uses SplitSwitchText only to name the field at
 * fault. When something is armed, they go on to judge its modules, frame count and save type.
 * Nothing here reads or writes the store and no state is kept between calls. The split fields are
 * views into the caller's text, which must outlive them.
 */
#include "param/SwitchAdvice.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "DataDump.h"
#include "DecimalField.h"
#include "SwitchText.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace ParamTool {
namespace {

// Codecs number their modules from 0 to below the public header's bound.
constexpr int32_t kModuleCount = EN_ID_MNTN_DATA_MODULE_ID_MAX;
// The comma belongs to the prefix, so "setsave" alone does not count. It is searched for anywhere
// in the text, so other characters may come before it.
constexpr std::string_view kPrefix = "setsave,";
// The quiet switch-off: one field after the prefix arms nothing and, unlike a
// text without the prefix, is not logged as invalid.
constexpr std::string_view kOffField = "off";

std::string Quoted(std::string_view text) {
    return "\"" + Tools::TerminalText(std::string(text)) + "\"";
}

// "0..11": the modules codecs have.
std::string ModuleRange() {
    return "0.." + std::to_string(kModuleCount - 1);
}

// What field `index` of `count` stands for, as an engineer calls it.
std::string FieldRole(size_t index, size_t count) {
    // The index counts from 0 and the count chooses the layout: index 2 is the save type among
    // three fields but the frame count among four. With any other count the field is named by its
    // position from 1, so index 4 of 5 gives "field 5".
    static const char* const kThree[] = {"the module", "the frame count", "the save type"};
    static const char* const kFour[] = {"the first module", "the second module", "the frame count",
                                        "the save type"};
    if (count == 3) {
        return kThree[index];
    }
    if (count == 4) {
        return kFour[index];
    }
    return "field " + std::to_string(index + 1);
}

// A field the codecs read as an integer, though it holds more than one: white
// space before it, or anything after its digits. Empty for a plain integer.
std::string ExtraInField(std::string_view field, const std::string& role) {
    // Expects a field that the service has already read as an integer. For " 30x" as the frame
    // count, start stops at 1 and end at 3, so the line says it is read as 30 and that codecs
    // ignore the space before the digits and "x" after them.
    size_t start = 0;
    while (start < field.size() && std::isspace(static_cast<unsigned char>(field[start]))) {
        ++start;
    }
    size_t end = start;
    if (end < field.size() && (field[end] == '+' || field[end] == '-')) {
        ++end;
    }
    // Marks the place after any sign, so that the hexadecimal test below sees the digits alone: in
    // "-0x10" they are "0", followed by x.
    const size_t digits = end;
    while (end < field.size() && field[end] >= '0' && field[end] <= '9') {
        ++end;
    }
    if (start == 0 && end == field.size()) {
        return "";
    }
    int32_t value = 0;
    // The result needs no check, because WhyNothing comes here only after the whole text was read;
    // the call is made for the value to quote.
    ParseDecimalField(field.data(), field.size(), value);
    std::string ignored;
    if (start > 0) {
        ignored = field.substr(0, start).find_first_not_of(' ') == std::string_view::npos
                      ? "the space before the digits"
                      : "the white space before the digits";
    }
    const std::string_view after = field.substr(end);
    if (!after.empty()) {
        ignored += ignored.empty() ? Quoted(after) + " after the digits"
                                   : " and " + Quoted(after) + " after them";
    }
    std::string line = role + " " + Quoted(field) + " is read as " + std::to_string(value) +
                       ": codecs ignore " + ignored;
    // Only a single 0 before the x earns the hint, as in "0x1e", which is read as 0. A field like
    // "30x" gets the plain sentence.
    if (!after.empty() && field.substr(digits, end - digits) == "0" &&
        (after[0] == 'x' || after[0] == 'X')) {
        line += " (fields are decimal, never hexadecimal)";
    } else if (!after.empty() && after[0] == '.') {
        line += " (fields are whole numbers)";
    }
    return line;
}

// What is wrong with a prefix that is nearly "setsave,": its case, or the
// comma after it. Empty when the text holds nothing like it.
std::string PrefixTypo(const std::string& text) {
    // Called once the exact prefix is known to be absent, so finding it in the lowered copy proves
    // that the case is at fault: "SETSAVE,0,30,1". The shorter search comes second because it
    // would match that text too; it is left with texts like "setsave 0,30,1". The cast to unsigned
    // char is needed because tolower is undefined for negative values.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find(kPrefix) != std::string::npos) {
        return ": the prefix is lower case";
    }
    if (lower.find("setsave") != std::string::npos) {
        return ": a comma follows setsave";
    }
    return "";
}

// Why the text arms nothing, or empty when it arms modules (`arming` then
// says which). `fieldWarnings` gets the fields that hold more than their
// integer.
std::string WhyNothing(const std::string& text, SwitchArming& arming,
                       std::vector<std::string>& fieldWarnings) {
    // An empty result means that modules are armed, so every other way out has to return some
    // words. Field warnings may be filled even when a reason is returned, as with two fields of
    // which one has extra text; callers show both. For "setsave,0,30,1" the integers are 0, 30 and
    // 1, arming names one module and the result is empty.
    const SwitchFields split = SplitSwitchText(text);
    std::vector<int32_t> integers;
    switch (ReadSwitchText(text, integers)) {
        case SwitchTextReading::NO_PREFIX:
            return "arms nothing: it holds no \"setsave,\"" + PrefixTypo(text) +
                   " (codecs log it as an invalid dump param and switch all dumping off; "
                   "setsave,off switches off without the log line)";
        case SwitchTextReading::UNREADABLE:
            // The service gives only a verdict, so the first field at fault is searched for here.
            // In "setsave,0,,1" field 2 is empty and gets its own wording before the integer test
            // could call it merely unreadable.
            for (size_t i = 0; i < split.fields.size(); ++i) {
                int32_t ignored = 0;
                if (split.fields[i].empty()) {
                    return "arms nothing: field " + std::to_string(i + 1) +
                           " after \"setsave,\" is empty (a number missing, or a comma too many?); "
                           "codecs log the "
                           "text as an invalid dump param";
                }
                if (!ParseDecimalField(split.fields[i].data(), split.fields[i].size(), ignored)) {
                    return "arms nothing: " + FieldRole(i, split.fields.size()) + " " +
                           Quoted(split.fields[i]) +
                           " is not an integer of 32 bits (codecs log the text as an invalid "
                           "dump param)";
                }
            }
            // Reached when each field parses by itself although the service refused the text;
            // without it the empty result would claim that something is armed.
            return "arms nothing: a field after \"setsave,\" is not an integer of 32 bits";
        case SwitchTextReading::READ:
            break;
    }
    // A lone field is left out: it arms nothing whatever it holds, so extra text in it changes no
    // outcome.
    if (split.fields.size() > 1) {
        for (size_t i = 0; i < split.fields.size(); ++i) {
            std::string extra = ExtraInField(split.fields[i], FieldRole(i, split.fields.size()));
            if (!extra.empty()) {
                fieldWarnings.push_back(std::move(extra));
            }
        }
    }
    arming = ArmingOf(integers);
    if (arming.modules == 0) {
        const size_t count = split.fields.size();
        return "arms nothing: " + std::to_string(count) + (count == 1 ? " field" : " fields") +
               " after \"setsave,\"; three (module, frames, save type) or four (two modules, "
               "frames, save type) are needed";
    }
    return "";
}

// True when the text switches dumping off as intended: the empty text, or
// "off" as the only field after the prefix.
bool IsSwitchOff(const std::string& text) {
    // The empty text has no prefix, so it needs its own test. The match on "off" is exact:
    // "setsave,OFF" does not count, nor does "setsave,off,", whose last comma makes a second,
    // empty field. Text before the prefix does no harm.
    if (text.empty()) {
        return true;
    }
    const SwitchFields split = SplitSwitchText(text);
    return split.hasPrefix && split.fields.size() == 1 && split.fields[0] == kOffField;
}

std::string SwitchOffWords(const std::string& text) {
    return text.empty() ? "switches dumping off (codecs log the change once as an invalid "
                          "dump param; setsave,off switches off without it)"
                        : "switches dumping off";
}

// Every value but 1 falls to one file per image, in line with SetAdvice's warning about save types
// other than 0 and 1.
std::string SaveTypeWords(int32_t saveType) {
    return saveType == 1 ? "one growing file per stream (save type 1)"
                         : "one file per image (save type " + std::to_string(saveType) + ")";
}

// Both ends are tested because fields are signed: "-1" is a readable module number.
bool ModuleInRange(int32_t module) {
    return module >= 0 && module < kModuleCount;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) between
// `a` and `b`, counted up to `limit` + 1.
size_t EditDistance(std::string_view a, std::string_view b, size_t limit) {
    // Each character of difference in length costs at least one edit, so a large gap settles the
    // matter without the table. The smaller size is taken from the larger because the sizes are
    // unsigned and would wrap.
    const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (gap > limit) {
        return limit + 1;
    }
    // d[i][j] holds the edits between the first i characters of a and the first j of b. Row 0 and
    // column 0 are the cost of building a prefix from nothing.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two swapped neighbours cost one edit instead of two substitutions, so "mtnn" is one
            // edit away from "mntn". This reads the row two above, which is why the whole table is
            // kept.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    // The cap makes limit + 1 mean "more than limit", the same answer the early return gives.
    return std::min(d[a.size()][b.size()], limit + 1);
}

bool LooksMeantForTheSwitch(const std::string& name, const std::string& value) {
    // The lowered comparison catches any number of wrong capitals, which the edit count would not:
    // "VENDOR.video.mntn" differs in six places. The value counts only when it begins with the
    // seven letters of setsave, whatever the name is.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == kSwitchName || EditDistance(name, kSwitchName, 2) <= 2 ||
           value.compare(0, 7, "setsave") == 0;
}

}  // namespace

// Empty fields are kept, since they are what makes a text unreadable: "setsave,0,,1" gives "0", ""
// and "1", and "setsave," gives one empty field. With a prefix there is therefore at least one
// field.
SwitchFields SplitSwitchText(std::string_view text) {
    SwitchFields result;
    const size_t prefix = text.find(kPrefix);
    if (prefix == std::string_view::npos) {
        return result;
    }
    result.hasPrefix = true;
    std::string_view rest = text.substr(prefix + kPrefix.size());
    for (size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
        result.fields.push_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    result.fields.push_back(rest);
    return result;
}

// The checks run from the name inwards, and a verdict that nothing is armed ends them, because
// ranges mean nothing then. The repeat warning does not end them: setting setsave,off twice gives
// that warning and the note.
std::vector<Advice> SetAdvice(const std::string& name, const std::string& value,
                              const std::string* current) {
    std::vector<Advice> advice;
    if (name != kSwitchName) {
        if (LooksMeantForTheSwitch(name, value)) {
            advice.push_back({Advice::Kind::kWarning,
                              "codecs read the dump switch from vendor.video.mntn only, never "
                              "from this name: did you mean vendor.video.mntn?"});
        }
        return advice;
    }
    // A null pointer means unset, which differs from holding the empty text, so setting "" on an
    // unset switch draws no repeat warning.
    if (current != nullptr && *current == value) {
        advice.push_back(
            {Advice::Kind::kWarning,
             "the switch already holds this text: codecs do not re-arm for it; give a different "
             "text (any difference counts, such as text before setsave)"});
    }
    if (IsSwitchOff(value)) {
        advice.push_back({Advice::Kind::kNote, SwitchOffWords(value)});
        return advice;
    }
    SwitchArming arming;
    std::vector<std::string> fieldWarnings;
    const std::string nothing = WhyNothing(value, arming, fieldWarnings);
    for (std::string& warning : fieldWarnings) {
        advice.push_back({Advice::Kind::kWarning, std::move(warning)});
    }
    if (!nothing.empty()) {
        advice.push_back({Advice::Kind::kWarning, nothing});
        return advice;
    }
    // From here on the text is well formed and each value is judged by itself, so warnings can add
    // up: "setsave,0,12,0,2" draws three, for module 12, for the frame count 0 and for save type
    // 2.
    for (int i = 0; i < arming.modules; ++i) {
        if (!ModuleInRange(arming.module[i])) {
            advice.push_back({Advice::Kind::kWarning, "module " + std::to_string(arming.module[i]) +
                                                          " is outside " + ModuleRange() +
                                                          ": no codec frame belongs to it"});
        }
    }
    if (arming.frameCount < 1) {
        advice.push_back({Advice::Kind::kWarning, "a frame count of " +
                                                      std::to_string(arming.frameCount) +
                                                      " dumps nothing: it must be 1 or more"});
    }
    if (arming.saveType != 0 && arming.saveType != 1) {
        advice.push_back({Advice::Kind::kWarning,
                          "save type " + std::to_string(arming.saveType) +
                              " is neither 0 nor 1: codecs take it as one file per image, as 0"});
    }
    return advice;
}

// The name is escaped because SetAdvice also covers names other than the switch. Each text is
// passed as an argument and not as the format, since it may quote a percent sign from the user's
// value.
void PrintAdvice(FILE* out, const char* tool, const std::string& name,
                 const std::vector<Advice>& advice) {
    const std::string shown = Tools::TerminalText(name);
    for (const Advice& piece : advice) {
        std::fprintf(out, "%s: %s%s: %s\n", tool,
                     piece.kind == Advice::Kind::kWarning ? "warning: " : "", shown.c_str(),
                     piece.text.c_str());
    }
}

// For "setsave,0,12,30,1" the lines say that module 0 dumps its next 30 frames into one growing
// file per stream and that module 12 is outside 0..11. One usable module is enough to set
// armsSomething.
Explanation ExplainSwitch(const std::string& text) {
    Explanation explanation;
    if (IsSwitchOff(text)) {
        explanation.lines.push_back(SwitchOffWords(text));
        return explanation;
    }
    SwitchArming arming;
    std::vector<std::string> fieldWarnings;
    const std::string nothing = WhyNothing(text, arming, fieldWarnings);
    for (std::string& warning : fieldWarnings) {
        explanation.lines.push_back("warning: " + warning);
    }
    if (!nothing.empty()) {
        explanation.lines.push_back(nothing);
        return explanation;
    }
    for (int i = 0; i < arming.modules; ++i) {
        if (i == 1 && arming.module[1] == arming.module[0]) {
            break;  // the same module twice is one entry
        }
        std::string line = "module " + std::to_string(arming.module[i]) + ": ";
        // The range is tested before the frame count, so a module that does not exist is reported
        // as such even when the count is 0 as well.
        if (!ModuleInRange(arming.module[i])) {
            line += "outside " + ModuleRange() + ", nothing dumps";
        } else if (arming.frameCount < 1) {
            line += "a frame count of " + std::to_string(arming.frameCount) + ", nothing dumps";
        } else {
            line += "its next " + std::to_string(arming.frameCount) + " frames, " +
                    SaveTypeWords(arming.saveType);
            explanation.armsSomething = true;
        }
        explanation.lines.push_back(line);
    }
    return explanation;
}

}  // namespace ParamTool
}  // namespace Kalvor
}  // namespace Vendor
