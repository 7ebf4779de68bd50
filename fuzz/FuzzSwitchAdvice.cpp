// The advice on a parameter's text, on arbitrary names and texts. The split
// of a switch text gives back the text after its first "setsave,"; the
// explanation says a text arms something exactly where the service's own
// reading arms a module in range with a frame or more; and no advice nor
// explanation line carries a control byte or a byte of invalid UTF-8, whatever
// the text held: they are printed on a terminal.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "SwitchText.h"
#include "Utf8.h"
#include "param/SwitchAdvice.h"

using namespace Vendor::Kalvor;

namespace {

// Safe on a terminal: no C0, DEL or C1 control, valid UTF-8.
bool Printable(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7f ||
            (c == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xa0)) {
            return false;
        }
    }
    return LogText::IsUtf8(line.data(), line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t choice = input.Take<uint8_t>();
    const std::string name =
        (choice & 1) != 0 ? std::string(ParamTool::kSwitchName) : input.TakeString(40);
    const std::string current = input.TakeString(100);
    const std::string value = input.TakeRest();

    const ParamTool::SwitchFields split = ParamTool::SplitSwitchText(value);
    const size_t prefix = value.find("setsave,");
    if (split.hasPrefix != (prefix != std::string::npos)) {
        __builtin_trap();
    }
    if (split.hasPrefix) {
        std::string joined;
        for (size_t i = 0; i < split.fields.size(); ++i) {
            joined += (i == 0 ? "" : ",") + std::string(split.fields[i]);
        }
        if (joined != value.substr(prefix + 8)) {
            __builtin_trap();  // the fields are the text after the prefix, whole
        }
    }

    const ParamTool::Explanation explained = ParamTool::ExplainSwitch(value);
    std::vector<int32_t> integers;
    bool arms = false;
    if (ReadSwitchText(value, integers) == SwitchTextReading::READ) {
        const SwitchArming arming = ArmingOf(integers);
        for (int m = 0; m < arming.modules; ++m) {
            arms =
                arms || (arming.module[m] >= 0 && arming.module[m] <= 11 && arming.frameCount >= 1);
        }
    }
    if (explained.armsSomething != arms) {
        __builtin_trap();  // the explanation and the service agree
    }
    for (const std::string& line : explained.lines) {
        if (!Printable(line)) {
            __builtin_trap();
        }
    }
    const std::vector<ParamTool::Advice> advice =
        ParamTool::SetAdvice(name, value, (choice & 2) != 0 ? &current : nullptr);
    for (const ParamTool::Advice& piece : advice) {
        if (!Printable(piece.text)) {
            __builtin_trap();
        }
    }
    return 0;
}
