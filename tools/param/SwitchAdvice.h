// What a text of vendor.video.mntn will do in a codec, told before it is set:
// read through the service's own reading of the switch, so the tool and the
// codecs never disagree.
#ifndef KALVOR_TOOLS_PARAM_SWITCH_ADVICE_H
#define KALVOR_TOOLS_PARAM_SWITCH_ADVICE_H

#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace ParamTool {

// The dump switch's name: the one parameter these words are about.
constexpr const char* kSwitchName = "vendor.video.mntn";

// Warnings for setting the switch to `text` while it holds `current`
// (nullptr while unset): a text that arms nothing and why, a module outside
// 0..11, a frame count below 1, a save type other than 0 or 1, a text equal
// to the current one. None for a good new text.
std::vector<std::string> SwitchWarnings(const std::string& text, const std::string* current);

// One line per module the text arms, or one line saying it arms nothing.
std::vector<std::string> ExplainSwitch(const std::string& text);

}  // namespace ParamTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_PARAM_SWITCH_ADVICE_H
