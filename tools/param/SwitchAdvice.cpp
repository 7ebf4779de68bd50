#include "SwitchAdvice.h"

#include "SwitchText.h"

namespace Vendor {
namespace Kalvor {
namespace ParamTool {
namespace {

constexpr int32_t kModuleCount = 12;  // codecs number their modules 0 to 11

// Why a text arms nothing, or empty when it arms something.
std::string WhyNothing(const std::string& text, SwitchArming& arming) {
    std::vector<int32_t> integers;
    switch (ReadSwitchText(text, integers)) {
        case SwitchTextReading::NO_PREFIX:
            return "arms nothing: it holds no \"setsave,\" (codecs log it as an invalid "
                   "dump param and switch all dumping off)";
        case SwitchTextReading::UNREADABLE:
            return "arms nothing: a field after \"setsave,\" is not an integer of 32 bits "
                   "(codecs log it as an invalid dump param)";
        case SwitchTextReading::READ:
            break;
    }
    arming = ArmingOf(integers);
    if (arming.modules == 0) {
        return "arms nothing: " + std::to_string(integers.size()) +
               " integers after \"setsave,\"; three (module, frames, save type) or four "
               "(two modules, frames, save type) are needed";
    }
    return "";
}

std::string SaveTypeWords(int32_t saveType) {
    return saveType == 1 ? "one growing file per stream (save type 1)"
                         : "one file per image (save type " + std::to_string(saveType) + ")";
}

}  // namespace

std::vector<std::string> SwitchWarnings(const std::string& text, const std::string* current) {
    std::vector<std::string> warnings;
    if (current != nullptr && *current == text) {
        warnings.push_back(
            "the switch already holds this text: codecs do not re-arm for it; give a different "
            "text (any difference counts, such as text before setsave)");
    }
    SwitchArming arming;
    const std::string nothing = WhyNothing(text, arming);
    if (!nothing.empty()) {
        warnings.push_back(nothing);
        return warnings;
    }
    for (int i = 0; i < arming.modules; ++i) {
        if (arming.module[i] < 0 || arming.module[i] >= kModuleCount) {
            warnings.push_back("module " + std::to_string(arming.module[i]) +
                               " is outside 0..11: no codec frame belongs to it");
        }
    }
    if (arming.frameCount < 1) {
        warnings.push_back("a frame count of " + std::to_string(arming.frameCount) +
                           " dumps nothing: it must be 1 or more");
    }
    if (arming.saveType != 0 && arming.saveType != 1) {
        warnings.push_back("save type " + std::to_string(arming.saveType) +
                           " is neither 0 nor 1: codecs take it as one file per image, as 0");
    }
    return warnings;
}

std::vector<std::string> ExplainSwitch(const std::string& text) {
    SwitchArming arming;
    const std::string nothing = WhyNothing(text, arming);
    if (!nothing.empty()) {
        return {nothing};
    }
    std::vector<std::string> lines;
    for (int i = 0; i < arming.modules; ++i) {
        if (i == 1 && arming.module[1] == arming.module[0]) {
            break;  // the same module twice is one entry
        }
        std::string line = "module " + std::to_string(arming.module[i]) + ": ";
        if (arming.module[i] < 0 || arming.module[i] >= kModuleCount) {
            line += "outside 0..11, nothing dumps";
        } else if (arming.frameCount < 1) {
            line += "a frame count of " + std::to_string(arming.frameCount) + ", nothing dumps";
        } else {
            line += "its next " + std::to_string(arming.frameCount) + " frames, " +
                    SaveTypeWords(arming.saveType);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace ParamTool
}  // namespace Kalvor
}  // namespace Vendor
