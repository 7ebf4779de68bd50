// JSON read into a tree, for the few inputs the tools take as JSON (an
// HDR10+ metadata file). Strict RFC 8259 text; nesting and size are bounded
// by the caller's file limit and kJsonMaxDepth, so that a hostile file
// costs no more than its bytes.
#ifndef KALVOR_TOOLS_CLI_JSON_VALUE_H
#define KALVOR_TOOLS_CLI_JSON_VALUE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

constexpr int kJsonMaxDepth = 64;

struct JsonValue {
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = kNull;
    bool boolean = false;
    double number = 0;
    std::string text;              // a string's value; a number's text as written
    std::vector<JsonValue> items;  // an array's
    std::vector<std::pair<std::string, JsonValue>> members;  // an object's, in order

    // The member named `name`, or nullptr (also when this is no object).
    const JsonValue* Find(const std::string& name) const;
};

// Parses `text` whole; a failure names the byte where it stops being JSON.
Status ParseJson(const std::string& text, JsonValue& out);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_JSON_VALUE_H
