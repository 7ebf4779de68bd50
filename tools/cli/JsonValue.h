// JSON read into a tree, for the few inputs the tools take as JSON (an
// HDR10+ metadata file). Strict RFC 8259 text: valid UTF-8 in strings, each
// name once in an object; a UTF-8 byte order mark before the text is
// skipped, as RFC 8259 lets a reader do. A tree costs about a hundred bytes
// a value, fifty times the two bytes of a "0," in the text, so what is held
// at once is bounded (kJsonMaxValues), and the long arrays of a document
// can be handed on an element at a time instead of held (JsonStream).
#ifndef KALVOR_TOOLS_CLI_JSON_VALUE_H
#define KALVOR_TOOLS_CLI_JSON_VALUE_H

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

constexpr int kJsonMaxDepth = 64;
// Values held at once: some megabytes of tree. An HDR10+ entry holds about
// fifty, and the document around its arrays a few; the arrays (the entries,
// the scenes' summary) are handed on an element at a time.
constexpr size_t kJsonMaxValues = 65536;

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

// Arrays whose elements are handed to `element` one at a time as each is
// read, and not kept (the array stays in the tree, empty): those for which
// `streams` says so, given the member names down to the array from the
// top (an array's elements have none), and not inside an element streamed.
// A failure `element` returns ends the reading and is returned.
struct JsonStream {
    std::function<bool(const std::vector<std::string>& path)> streams;
    std::function<Status(const std::vector<std::string>& path, const JsonValue& element,
                         size_t index)>
        element;
};

// Parses `text` whole; a failure names the byte where it stops being JSON
// (or being what the reader takes: more than kJsonMaxValues held at once).
// Messages quote at most a few dozen bytes of the text.
Status ParseJson(const std::string& text, JsonValue& out, const JsonStream* stream = nullptr);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_JSON_VALUE_H
