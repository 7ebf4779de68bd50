/*
 * Turns the dump switch's text into arming values in two steps: ReadSwitchText splits what follows
 * the prefix into integers, and ArmingOf assigns their roles purely by how many there are. The
 * vector is all that passes between them, so a failed read, which leaves it empty, arms nothing.
 */
#include "SwitchText.h"

#include <cstring>

#include "DecimalField.h"

namespace Vendor {
namespace Kalvor {
namespace {

constexpr char kDelimiter = ',';
constexpr std::string_view kPrefix = "setsave,";

}  // namespace

SwitchTextReading ReadSwitchText(std::string_view text, std::vector<int32_t>& integers) {
    integers.clear();
    size_t prefix = text.find(kPrefix);
    if (prefix == std::string_view::npos) {
        return SwitchTextReading::NO_PREFIX;
    }
    // kPrefix includes its comma, so this is the first field's first byte, or `end` when nothing
    // follows.
    const char* fields = text.data() + prefix + kPrefix.size();
    const char* end = text.data() + text.size();
    // A single field after the prefix yields no integer.
    if (std::memchr(fields, kDelimiter, static_cast<size_t>(end - fields)) == nullptr) {
        return SwitchTextReading::READ;
    }
    for (const char* field = fields;;) {
        const char* next = static_cast<const char*>(
            std::memchr(field, kDelimiter, static_cast<size_t>(end - field)));
        const char* fieldEnd = next != nullptr ? next : end;
        int32_t number = 0;
        if (!ParseDecimalField(field, static_cast<size_t>(fieldEnd - field), number)) {
            // A text that cannot be read arms nothing, not even the integers
            // before the failing field.
            integers.clear();
            return SwitchTextReading::UNREADABLE;
        }
        integers.push_back(number);
        if (next == nullptr) {
            return SwitchTextReading::READ;
        }
        // After a trailing comma this equals `end`, and the next pass still parses one empty
        // field.
        field = next + 1;
    }
}

SwitchArming ArmingOf(const std::vector<int32_t>& integers) {
    SwitchArming arming;
    // "setsave,0,1,12,1" gives modules 0 and 1, frameCount 12, saveType 1; "setsave,1,12,1" gives
    // module 1 alone.
    if (integers.size() == 4) {
        arming.modules = 2;
        arming.module[0] = integers[0];
        arming.module[1] = integers[1];
        arming.frameCount = integers[2];
        arming.saveType = integers[3];
    } else if (integers.size() == 3) {
        arming.modules = 1;
        arming.module[0] = integers[0];
        arming.frameCount = integers[1];
        arming.saveType = integers[2];
    }
    return arming;
}

}  // namespace Kalvor
}  // namespace Vendor
