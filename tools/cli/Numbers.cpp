/*
 * Reads option values as numbers and reports a bad one as a usage error that quotes the text and
 * the accepted range. Each parser checks the characters, converts the whole text, then tests the
 * range. The caller's variable is assigned only after all of these pass, so it keeps its old value
 * on failure.
 */
#include "cli/Numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

Status BadValue(const std::string& option, const std::string& text, const std::string& form) {
    return Status::Usage("bad value for " + option + ": '" + text + "' (" + form + ")");
}

std::string RangeText(const std::string& min, const std::string& max) {
    return "a number from " + min + " to " + max;
}

bool AllDigits(const std::string& text, size_t from) {
    // Also refuses a lone "-": its size 1 is not past `from` 1.
    if (text.size() <= from) {
        return false;
    }
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

template <typename T>
bool WholeNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    // A value too big for T sets ec, and a conversion that stops early leaves ptr short of the
    // end.
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

Status ParseUnsigned(const std::string& option, const std::string& text, uint64_t min, uint64_t max,
                     uint64_t& value) {
    uint64_t parsed = 0;
    if (!AllDigits(text, 0) || !WholeNumber(text, parsed) || parsed < min || parsed > max) {
        return BadValue(option, text, RangeText(std::to_string(min), std::to_string(max)));
    }
    value = parsed;
    return Status::Ok();
}

Status ParseSigned(const std::string& option, const std::string& text, int64_t min, int64_t max,
                   int64_t& value) {
    int64_t parsed = 0;
    // For "-12" the digit check starts at index 1, but the conversion gets the sign too.
    if (!AllDigits(text, !text.empty() && text[0] == '-' ? 1 : 0) || !WholeNumber(text, parsed) ||
        parsed < min || parsed > max) {
        return BadValue(option, text, RangeText(std::to_string(min), std::to_string(max)));
    }
    value = parsed;
    return Status::Ok();
}

Status ParseReal(const std::string& option, const std::string& text, double min, double max,
                 double& value) {
    // strtod alone would take leading spaces, hexadecimal, "inf" and "nan".
    bool plain = !text.empty();
    // This filters characters, not their order: "1-2" gets through, and is refused below because
    // strtod stops after the 1. A '+' is refused even in an exponent, so "1e+3" fails where "1e3"
    // passes.
    for (char c : text) {
        plain = plain && ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E');
    }
    char* end = nullptr;
    // strtod leaves errno alone on success, so an old error would make a good number fail.
    errno = 0;
    const double parsed = plain ? std::strtod(text.c_str(), &end) : 0;
    if (!plain || errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed) ||
        parsed < min || parsed > max) {
        char range[64];
        std::snprintf(range, sizeof(range), "a number from %g to %g", min, max);
        return BadValue(option, text, range);
    }
    value = parsed;
    return Status::Ok();
}

std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
