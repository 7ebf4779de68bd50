// What setting a parameter will do in a codec, told before it is set: typos
// in the dump switch's text and in its name, texts that arm nothing, and the
// quiet ways to switch off. Read through the service's own reading of the
// switch, so the tools and the codecs never disagree. kalvor-param and
// kalvor-codec-sim both give this advice, word for word.
#ifndef KALVOR_TOOLS_PARAM_SWITCH_ADVICE_H
#define KALVOR_TOOLS_PARAM_SWITCH_ADVICE_H

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/LibraryNames.h"

namespace Vendor {
namespace Kalvor {
namespace ParamTool {

// The dump switch's name: the one parameter these words are about.
using Tools::kSwitchName;

// The fields after the first "setsave,", split where the service splits
// them (ReadSwitchText, which converts them as it goes): every ","-separated
// field, the last one running to the end of the text. `fields` is empty
// when the text has no prefix. The advice names fields by these; a test
// holds it to the service's reading.
struct SwitchFields {
    bool hasPrefix = false;
    std::vector<std::string_view> fields;
};
SwitchFields SplitSwitchText(std::string_view text);

struct Advice {
    // A note says what the text does as intended (it switches dumping off); a
    // warning says where it will not do what it looks like.
    enum class Kind { kNote, kWarning };
    Kind kind;
    std::string text;
};

// Advice on setting `name` to `value`, the switch holding `current` (nullptr
// while unset; read only for the switch). For the switch: each field with
// more than an integer (and what codecs read for it), a text that arms
// nothing and why, a module outside 0..11, a frame count below 1, a save
// type other than 0 or 1, a text equal to the current one, and a note for
// the texts that switch dumping off. For another name: a warning when it
// looks meant for the switch (differs by case or one or two edits, or the
// value starts with "setsave"). None for a good new text.
std::vector<Advice> SetAdvice(const std::string& name, const std::string& value,
                              const std::string* current);

// Prints each piece of advice on its own line, "TOOL: warning: NAME: TEXT" or
// "TOOL: NAME: TEXT" for a note.
void PrintAdvice(FILE* out, const char* tool, const std::string& name,
                 const std::vector<Advice>& advice);

struct Explanation {
    std::vector<std::string> lines;  // one per module, or why it arms nothing
    bool armsSomething = false;      // a module in 0..11 with one frame or more
};

// What the switch holding `text` arms, module by module, with the same
// warnings about its fields as SetAdvice.
Explanation ExplainSwitch(const std::string& text);

}  // namespace ParamTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_PARAM_SWITCH_ADVICE_H
