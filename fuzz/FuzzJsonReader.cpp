// The JSON reader and the HDR10+ JSON read on arbitrary text. What the
// reader takes is strict JSON: written again it reads back the same, its
// strings are valid UTF-8 and no object names a member twice; what it
// refuses it refuses in a message of bounded length. The HDR10+ reader
// keeps no record of a document it refuses.
#include <map>
#include <set>
#include <string>

#include "FuzzInput.h"
#include "Utf8.h"
#include "cli/JsonValue.h"
#include "cli/JsonWriter.h"
#include "hdr/Hdr10PlusJsonReader.h"

using namespace Vendor::Kalvor::Tools;

namespace {

// The value as JSON again, its numbers as written.
std::string Again(const JsonValue& value) {
    switch (value.kind) {
        case JsonValue::kNull:
            return "null";
        case JsonValue::kBool:
            return value.boolean ? "true" : "false";
        case JsonValue::kNumber:
            return value.text;
        case JsonValue::kString:
            return JsonString(value.text);
        case JsonValue::kArray: {
            std::string out = "[";
            for (const JsonValue& item : value.items) {
                out += (out.size() > 1 ? "," : "") + Again(item);
            }
            return out + "]";
        }
        case JsonValue::kObject: {
            std::string out = "{";
            std::set<std::string> names;
            for (const auto& member : value.members) {
                if (!names.insert(member.first).second) {
                    __builtin_trap();  // a name twice in one object
                }
                out += (out.size() > 1 ? "," : "") + JsonString(member.first) + ":" +
                       Again(member.second);
            }
            return out + "}";
        }
    }
    return "";
}

bool AllUtf8(const JsonValue& value) {
    if (value.kind == JsonValue::kString &&
        !Vendor::Kalvor::LogText::IsUtf8(value.text.data(), value.text.size())) {
        return false;
    }
    for (const JsonValue& item : value.items) {
        if (!AllUtf8(item)) {
            return false;
        }
    }
    for (const auto& member : value.members) {
        if (!Vendor::Kalvor::LogText::IsUtf8(member.first.data(), member.first.size()) ||
            !AllUtf8(member.second)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    JsonValue value;
    const Status parsed = ParseJson(text, value);
    if (parsed.ok()) {
        if (!AllUtf8(value)) {
            __builtin_trap();  // invalid UTF-8 taken in
        }
        const std::string written = Again(value);
        JsonValue back;
        if (!ParseJson(written, back).ok() || Again(back) != written) {
            __builtin_trap();  // what is read, written again, reads back the same
        }
    } else if (parsed.message().size() > 200) {
        __builtin_trap();  // messages bounded whatever the text
    }
    std::map<uint64_t, Hdr10PlusRecord> records;
    const Status read = ParseHdr10PlusJson(text, "f.json", records);
    if (!read.ok() && (!records.empty() || read.message().size() > 300)) {
        __builtin_trap();  // nothing half read; a bounded message
    }
    if (read.ok() && !parsed.ok()) {
        __builtin_trap();  // the HDR10+ reader takes only JSON
    }
    return 0;
}
