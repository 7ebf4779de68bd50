/*
 * Reads JSON by recursive descent in one pass: Value looks at one character and hands over to the
 * method for that kind, and arrays and objects call Value again. They all share the cursor `at_`,
 * and a method that succeeds leaves it just past what it read. A method that fails records the
 * reason and returns false, which every caller passes up until Document turns it into a Status.
 * Streamed elements go out during the pass, so a consumer may already have received some when a
 * later part of the text fails.
 */
#include "cli/JsonValue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Utf8.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

class Parser {
public:
    // Text and stream are kept by reference and pointer, not copied: both have to outlive the
    // parser.
    Parser(const std::string& text, const JsonStream* stream) : text_(text), stream_(stream) {}

    Status Document(JsonValue& out) {
        // A UTF-8 byte order mark some editors put first: no part of the
        // text. Bytes are still counted from the file's first.
        if (text_.compare(0, 3, "\xef\xbb\xbf") == 0) {
            at_ = 3;
        }
        Space();
        if (!Value(out, 0)) {
            return Failed();
        }
        Space();
        // One value is the whole document, so "1 2" fails here at byte 2.
        if (at_ != text_.size()) {
            Fail("text after the JSON value");
            return Failed();
        }
        return Status::Ok();
    }

private:
    Status Failed() const {
        // A refusal by the element's consumer is returned in its own words, without the "not JSON
        // at byte" wording around it.
        if (!refused_.ok()) {
            return refused_;
        }
        return Status::Failure("not JSON at byte " + std::to_string(where_) + ": " + why_);
    }
    // `why` with a quote of the text that is at fault, bounded.
    bool Fail(const char* why, const std::string& quoted) {
        // The test comes before the plain Fail, which fills `why_`; without it a quote would be
        // appended to an earlier reason. A name of 45 bytes shows its first 40 and then "...".
        if (why_.empty()) {
            const size_t kShown = 40;
            Fail(why);
            why_ += " '" + TerminalText(quoted.substr(0, kShown)) +
                    (quoted.size() > kShown ? "...'" : "'");
        }
        return false;
    }
    // Only the first failure is kept, with the cursor's place at that moment. The result is false
    // in every case, so that callers can write `return Fail(...)`.
    bool Fail(const char* why) {
        if (why_.empty()) {
            why_ = why;
            where_ = at_;
        }
        return false;
    }
    void Space() {
        // strchr also finds the terminating zero of its list, so a zero byte in the text would
        // pass for a space without the last test.
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr &&
               text_[at_] != '\0') {
            ++at_;
        }
    }
    bool Literal(const char* word) {
        const size_t n = std::strlen(word);
        // Only the word's own length is compared: in "truex" the "true" is accepted and the "x" is
        // left for the caller, which finds no ',' or closing bracket there.
        if (text_.compare(at_, n, word) != 0) {
            return Fail("an unknown word");
        }
        at_ += n;
        return true;
    }
    bool Value(JsonValue& out, int depth) {
        // The top value has depth 0, so 64 arrays inside each other may still hold a number at
        // depth 64. The bound also limits how deep the recursion takes the stack.
        if (depth > kJsonMaxDepth) {
            return Fail("nested too deep");
        }
        // Containers count as values too, member names do not: [1,2] counts as three.
        if (++held_ > kJsonMaxValues) {
            return Fail("more values at once than the reader holds (65536)");
        }
        if (at_ >= text_.size()) {
            return Fail("the text ends where a value belongs");
        }
        const char c = text_[at_];
        if (c == '{') {
            return Object(out, depth);
        }
        if (c == '[') {
            return Array(out, depth,
                         stream_ != nullptr && inElement_ == 0 && stream_->streams(path_));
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
        // Whatever starts none of the other kinds ends up here, so a stray character is reported
        // by Number as "no value here".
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
        // A leading zero stands alone: "012" is read as 0 and the "12" stays behind for the caller
        // to reject.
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
        // The text keeps what a double can't: 9007199254740993 becomes 9007199254740992 in
        // `number` but stays exact here.
        out.text = text_.substr(start, at_ - start);
        out.number = std::strtod(out.text.c_str(), nullptr);
        return true;
    }
    // Writes one code point as one to four bytes; U+20AC becomes E2 82 AC. Surrogates have to be
    // paired or refused beforehand, as String does, since nothing here checks for them.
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
            // A zero byte would match the end of the digit list, at index 32, and count as digit
            // 0; it is ruled out first.
            const char* found = h == '\0' ? nullptr : std::strchr(digits, h);
            if (found == nullptr) {
                return Fail("a \\u escape with a digit that is not hexadecimal");
            }
            // The list holds the sixteen digits twice, in lower and upper case, so the remainder
            // is the digit's value: 'A' is at index 26, which gives 10.
            code = code * 16 + static_cast<unsigned>((found - digits) % 16);
        }
        return true;
    }
    // Expects the cursor on the opening quote, which Value and Object have both checked. `out` may
    // hold part of the string after a failure.
    bool String(std::string& out) {
        ++at_;  // the opening quote
        out.clear();
        while (at_ < text_.size()) {
            // Unsigned, because where char is signed a byte from 0x80 up would be negative and be
            // taken for a control character below.
            const unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) {
                return Fail("a control character inside a string");
            }
            if (c >= 0x80) {
                const size_t length = LogText::Utf8Length(text_.data(), text_.size(), at_);
                if (length == 0) {
                    return Fail("a byte of no UTF-8 character inside a string");
                }
                out.append(text_, at_, length);
                at_ += length;
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++at_;
                continue;
            }
            // A backslash as the very last byte leaves the loop and is reported as a string that
            // is not closed.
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
                    // Steps back so that the byte reported is the unknown letter, not the one
                    // after it.
                    --at_;
                    return Fail("an unknown escape");
            }
        }
        return Fail("a string that is not closed");
    }
    // An array; with `streamed`, each element is handed on and dropped.
    bool Array(JsonValue& out, int depth, bool streamed = false) {
        out.kind = JsonValue::kArray;
        ++at_;
        Space();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        for (size_t index = 0;; ++index) {
            Space();
            if (streamed) {
                const size_t held = held_;
                JsonValue element;
                // While this is above zero, nested arrays are kept in the element and `path_` does
                // not grow. It is lowered before the result is looked at, so a failure leaves it
                // balanced too.
                ++inElement_;
                const bool read = Value(element, depth + 1);
                --inElement_;
                if (!read) {
                    return false;
                }
                if (Status handed = stream_->element(path_, element, index); !handed.ok()) {
                    // Kept apart from `why_`, which gets a mere placeholder: Failed looks at this
                    // status first.
                    refused_ = handed;
                    return Fail("refused");
                }
                // The element is freed at the end of this turn, so its values stop counting. With
                // 3 values held, an element of 50 brings the count to 53 and then back to 3,
                // however many elements follow.
                held_ = held;
            } else {
                // The element is read in place in the vector. The reference stays valid because
                // the calls below add only to the element's own vectors, not to this one.
                out.items.emplace_back();
                if (!Value(out.items.back(), depth + 1)) {
                    return false;
                }
            }
            Space();
            if (at_ < text_.size() && text_[at_] == ',') {
                // After a comma the loop requires another value, so "[1,]" fails at the bracket.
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
    // A name given twice in one object (that begins at byte `start`):
    // which value is meant is not said.
    bool Unique(const JsonValue& object, size_t start) {
        const auto& members = object.members;
        // Positions are sorted instead of the members, which keep their order in the text. Equal
        // names end up as neighbours, so for b, a, b one comparison of adjacent entries finds the
        // pair without testing every pair.
        std::vector<size_t> order(members.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return members[a].first < members[b].first; });
        for (size_t i = 1; i < order.size(); ++i) {
            if (members[order[i]].first == members[order[i - 1]].first) {
                Fail("a name given twice in one object:", members[order[i]].first);
                // Fail noted the cursor, which is already past the closing brace; the message
                // should point to where the object begins.
                where_ = start;
                return false;
            }
        }
        return true;
    }
    bool Object(JsonValue& out, int depth) {
        out.kind = JsonValue::kObject;
        const size_t start = at_++;
        Space();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            Space();
            // Also catches a comma before the closing brace, since a quoted name has to follow
            // each comma.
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
            // The names down to a value matter only where arrays may be
            // streamed: outside the elements handed on.
            const bool named = stream_ != nullptr && inElement_ == 0;
            if (named) {
                // Has to come before the name is moved into the tree below, which may leave it
                // empty.
                path_.push_back(name);
            }
            out.members.emplace_back(std::move(name), JsonValue{});
            const bool read = Value(out.members.back().second, depth + 1);
            if (named) {
                path_.pop_back();
            }
            if (!read) {
                return false;
            }
            Space();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                // Names are compared once the object is complete, so a repeated one is reported
                // after all its members have been read.
                return Unique(out, start);
            }
            return Fail("an object without ',' or '}' after a member");
        }
    }

    const std::string& text_;
    const JsonStream* stream_;
    std::vector<std::string> path_;  // the member names down to the value read
    int inElement_ = 0;              // inside an element being streamed
    // Counts bytes, not characters, from the start of the text with any byte order mark included.
    size_t at_ = 0;
    size_t held_ = 0;                // values in the tree now
    Status refused_ = Status::Ok();  // what a streamed element's reader said
    // Empty means that nothing has failed yet; both forms of Fail rely on this.
    std::string why_;
    size_t where_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Find(const std::string& name) const {
    // A linear search that returns the first match. The pointer leads into this object's own
    // vector, so it is valid only while the members are left unchanged.
    for (const auto& member : members) {
        if (member.first == name) {
            return &member.second;
        }
    }
    return nullptr;
}

Status ParseJson(const std::string& text, JsonValue& out, const JsonStream* stream) {
    // Clears what an earlier parse left in `out`. After a failure it holds the part of the tree
    // read so far, so only an ok status makes it usable.
    out = JsonValue{};
    return Parser(text, stream).Document(out);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
