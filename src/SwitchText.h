// The dump switch's text read into its integers, as the service reads it on a
// change. Pure: no logging, no platform calls, so that the parameter tool can
// tell an engineer what a text will do through the very same reading.
#ifndef KALVOR_SRC_SWITCH_TEXT_H
#define KALVOR_SRC_SWITCH_TEXT_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace Vendor {
namespace Kalvor {

enum class SwitchTextReading {
    NO_PREFIX,   // "setsave," appears nowhere in the text
    UNREADABLE,  // a field after the prefix holds no integer in range
    READ,        // `integers` holds every field after the prefix (none for one field)
};

// Finds the first "setsave," and converts each ","-separated field after it
// with ParseDecimalField. A text with a single field after the prefix reads as
// no integers. `integers` is emptied first and stays empty unless READ.
SwitchTextReading ReadSwitchText(std::string_view text, std::vector<int32_t>& integers);

// What the integers of a READ text arm: three are a module, its frame count
// and save type; four are two modules sharing the count and the type. Any
// other number of integers arms nothing (`modules` 0).
struct SwitchArming {
    int modules = 0;
    int32_t module[2] = {0, 0};
    int32_t frameCount = 0;
    int32_t saveType = 0;
};
SwitchArming ArmingOf(const std::vector<int32_t>& integers);

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_SWITCH_TEXT_H
