/*
 * Builds JSON in the string text_, piece by piece, and hands it to a stream only in WriteTo. A
 * value call first goes through Begin, which adds whatever must stand before the value, and then
 * appends the value itself. The stack levels_ holds the open brackets and whether each already has
 * a member, so the order of calls decides the punctuation. Each End needs a level opened by Object
 * or Array.
 */
#include "cli/JsonWriter.h"

#include <cmath>

#include "Utf8.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        // Where char is signed, a byte from 0x80 up would be negative, pass the test below 0x20
        // and index kHex out of bounds.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t length = LogText::Utf8Length(text.data(), text.size(), i);
                   length != 0) {
            out.append(text, i, length);
            i += length;
        } else {
            // Only this one byte is consumed, so the next byte gets its own chance to start a
            // valid character.
            out += "\\\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
            ++i;
        }
    }
    return out + "\"";
}

void JsonWriter::Indent(size_t depth) {
    text_ += '\n';
    text_.append(2 * depth, ' ');
}

void JsonWriter::Begin(const char* key) {
    if (!levels_.empty()) {
        // With no level open there is no comma and no break: top-level values simply follow one
        // another.
        Level& level = levels_.back();
        if (level.any) {
            text_ += ',';
        }
        level.any = true;
        if (layout_ == Layout::kIndented) {
            Indent(levels_.size());
        }
    }
    if (key != nullptr) {
        text_ += JsonString(key);
        text_ += layout_ == Layout::kIndented ? ": " : ":";
    }
}

void JsonWriter::Open(const char* key, char bracket) {
    // Begin must run before the push, because the comma and the indentation belong to the
    // enclosing level.
    Begin(key);
    text_ += bracket;
    levels_.push_back({bracket == '{' ? '}' : ']'});
}

JsonWriter& JsonWriter::Object(const char* key) {
    Open(key, '{');
    return *this;
}

JsonWriter& JsonWriter::Array(const char* key) {
    Open(key, '[');
    return *this;
}

JsonWriter& JsonWriter::End() {
    const Level level = levels_.back();
    levels_.pop_back();
    // An empty level closes on the same line, as {} or []. The level is popped first, so the
    // bracket lines up with its parent's members: closing the second of two levels indents by 2
    // spaces.
    if (layout_ == Layout::kIndented && level.any) {
        Indent(levels_.size());
    }
    text_ += level.close;
    return *this;
}

JsonWriter& JsonWriter::Text(const char* key, const std::string& value) {
    Begin(key);
    text_ += JsonString(value);
    return *this;
}

JsonWriter& JsonWriter::FileName(const char* key, const std::string& name) {
    Text(key, name);
    if (!LogText::IsUtf8(name.data(), name.size())) {
        std::string hex;
        hex.reserve(2 * name.size());
        for (const char c : name) {
            hex += kHex[static_cast<unsigned char>(c) >> 4];
            hex += kHex[static_cast<unsigned char>(c) & 0xf];
        }
        // This second member needs a key that is not null, so a name that may be invalid UTF-8
        // belongs in an object.
        Text((std::string(key) + "_hex").c_str(), hex);
    }
    return *this;
}

JsonWriter& JsonWriter::Unsigned(const char* key, unsigned long long value) {
    Begin(key);
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Signed(const char* key, long long value) {
    Begin(key);
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Fixed(const char* key, double value, int decimals) {
    Begin(key);
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    char number[512];  // %.Nf of the largest double: 309 digits and the decimals
    // The largest double with a sign and a point takes 311 characters, which leaves room for 200
    // decimals before the terminator; longer output is cut.
    std::snprintf(number, sizeof(number), "%.*f", decimals, value);
    text_ += number;
    return *this;
}

JsonWriter& JsonWriter::Bool(const char* key, bool value) {
    Begin(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null(const char* key) {
    Begin(key);
    text_ += "null";
    return *this;
}

JsonWriter& JsonWriter::Numbers(const char* key, const std::vector<unsigned long long>& values) {
    Begin(key);
    text_ += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            text_ += layout_ == Layout::kIndented ? ", " : ",";
        }
        text_ += std::to_string(values[i]);
    }
    text_ += ']';
    return *this;
}

void JsonWriter::WriteTo(FILE* out) {
    std::fwrite(text_.data(), 1, text_.size(), out);
    // levels_ is kept, so a document written in parts goes on with the right commas and depth.
    text_.clear();
}

void JsonWriter::WriteLineTo(FILE* out) {
    text_ += '\n';
    WriteTo(out);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
