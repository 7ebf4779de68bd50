#include "cli/JsonValue.h"

#include <cstdlib>
#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    Status Document(JsonValue& out) {
        Space();
        if (!Value(out, 0)) {
            return Failed();
        }
        Space();
        if (at_ != text_.size()) {
            Fail("text after the JSON value");
            return Failed();
        }
        return Status::Ok();
    }

private:
    Status Failed() const {
        return Status::Failure("not JSON at byte " + std::to_string(where_) + ": " + why_);
    }
    bool Fail(const char* why) {
        if (why_.empty()) {
            why_ = why;
            where_ = at_;
        }
        return false;
    }
    void Space() {
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr &&
               text_[at_] != '\0') {
            ++at_;
        }
    }
    bool Literal(const char* word) {
        const size_t n = std::strlen(word);
        if (text_.compare(at_, n, word) != 0) {
            return Fail("an unknown word");
        }
        at_ += n;
        return true;
    }
    bool Value(JsonValue& out, int depth) {
        if (depth > kJsonMaxDepth) {
            return Fail("nested too deep");
        }
        if (at_ >= text_.size()) {
            return Fail("the text ends where a value belongs");
        }
        const char c = text_[at_];
        if (c == '{') {
            return Object(out, depth);
        }
        if (c == '[') {
            return Array(out, depth);
        }
        if (c == '"') {
            out.kind = JsonValue::kString;
            return String(out.text);
        }
        if (c == 't' || c == 'f') {
            out.kind = JsonValue::kBool;
            out.boolean = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            out.kind = JsonValue::kNull;
            return Literal("null");
        }
        return Number(out);
    }
    bool Number(JsonValue& out) {
        const size_t start = at_;
        auto digits = [&] {
            const size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ > first;
        };
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return Fail("no value here");
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits()) {
                return Fail("a number with no digits after its point");
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (!digits()) {
                return Fail("a number with no digits in its exponent");
            }
        }
        out.kind = JsonValue::kNumber;
        out.text = text_.substr(start, at_ - start);
        out.number = std::strtod(out.text.c_str(), nullptr);
        return true;
    }
    static void Utf8(unsigned code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool Hex4(unsigned& code) {
        if (at_ + 4 > text_.size()) {
            return Fail("a \\u escape cut short");
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            const char* digits = "0123456789abcdef0123456789ABCDEF";
            const char* found = h == '\0' ? nullptr : std::strchr(digits, h);
            if (found == nullptr) {
                return Fail("a \\u escape with a digit that is not hexadecimal");
            }
            code = code * 16 + static_cast<unsigned>((found - digits) % 16);
        }
        return true;
    }
    bool String(std::string& out) {
        ++at_;  // the opening quote
        out.clear();
        while (at_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) {
                return Fail("a control character inside a string");
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++at_;
                continue;
            }
            if (++at_ >= text_.size()) {
                break;
            }
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!Hex4(code)) {
                        return false;
                    }
                    if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
                        at_ += 2;
                        unsigned low = 0;
                        if (!Hex4(low)) {
                            return false;
                        }
                        if (low < 0xDC00 || low >= 0xE000) {
                            return Fail("a lone surrogate");
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xD800 && code < 0xE000) {
                        return Fail("a lone surrogate");
                    }
                    Utf8(code, out);
                    break;
                }
                default:
                    --at_;
                    return Fail("an unknown escape");
            }
        }
        return Fail("a string that is not closed");
    }
    bool Array(JsonValue& out, int depth) {
        out.kind = JsonValue::kArray;
        ++at_;
        Space();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            out.items.emplace_back();
            Space();
            if (!Value(out.items.back(), depth + 1)) {
                return false;
            }
            Space();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return true;
            }
            return Fail("an array without ',' or ']' after a value");
        }
    }
    bool Object(JsonValue& out, int depth) {
        out.kind = JsonValue::kObject;
        ++at_;
        Space();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            Space();
            if (at_ >= text_.size() || text_[at_] != '"') {
                return Fail("an object member without a quoted name");
            }
            std::string name;
            if (!String(name)) {
                return false;
            }
            Space();
            if (at_ >= text_.size() || text_[at_] != ':') {
                return Fail("an object member without ':' after its name");
            }
            ++at_;
            Space();
            out.members.emplace_back(std::move(name), JsonValue{});
            if (!Value(out.members.back().second, depth + 1)) {
                return false;
            }
            Space();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return true;
            }
            return Fail("an object without ',' or '}' after a member");
        }
    }

    const std::string& text_;
    size_t at_ = 0;
    std::string why_;
    size_t where_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Find(const std::string& name) const {
    for (const auto& member : members) {
        if (member.first == name) {
            return &member.second;
        }
    }
    return nullptr;
}

Status ParseJson(const std::string& text, JsonValue& out) {
    out = JsonValue{};
    return Parser(text).Document(out);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
