// The one JSON writer of the tools: a command says what its members are, and
// the writer puts the commas, the quotes, the escapes and the number forms.
// Two layouts: one object a line (the --json lines of ls, check and compare)
// and indented (the HDR10+ metadata document). Text is written as valid
// UTF-8 whatever its bytes, so that a strict parser reads every line.
#ifndef KALVOR_TOOLS_CLI_JSON_WRITER_H
#define KALVOR_TOOLS_CLI_JSON_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Tools {

// `text` as a JSON string, with its quotes: quote and backslash escaped,
// control bytes as \u00XX, valid UTF-8 as it is, and each byte that is no
// part of a valid UTF-8 character shown as the text \xHH (written \\xHH),
// as the tools show such bytes of a name elsewhere.
std::string JsonString(const std::string& text);

class JsonWriter {
public:
    enum class Layout {
        kLine,      // {"a":1,"b":[1,2]}
        kIndented,  // a member a line, two spaces a level, lists of numbers on one line
    };
    explicit JsonWriter(Layout layout = Layout::kLine) : layout_(layout) {}

    // Members of an object take their key; elements of an array take
    // nullptr. Object and Array open a level that End closes.
    JsonWriter& Object(const char* key = nullptr);
    JsonWriter& Array(const char* key = nullptr);
    JsonWriter& End();
    JsonWriter& Text(const char* key, const std::string& value);
    // A file name (or a path) under `key`, as Text writes it. A name is
    // bytes, not always UTF-8, and Text shows the bytes that are no UTF-8
    // as the text \xHH, which a file may be named too: such a name also
    // goes under `key`_hex, every byte of it in hexadecimal ("4ac9" for
    // 'J' and 0xC9), so a reader gets the file's bytes back.
    JsonWriter& FileName(const char* key, const std::string& name);
    JsonWriter& Unsigned(const char* key, unsigned long long value);
    JsonWriter& Signed(const char* key, long long value);
    // `decimals` places, as printf's %.Nf; null for a value that is no
    // number (JSON has no infinity).
    JsonWriter& Fixed(const char* key, double value, int decimals);
    JsonWriter& Bool(const char* key, bool value);
    JsonWriter& Null(const char* key);
    // A list of whole numbers, on one line in either layout.
    JsonWriter& Numbers(const char* key, const std::vector<unsigned long long>& values);

    // What is written so far.
    const std::string& text() const { return text_; }
    // Writes what is so far to `out` and forgets it: a long document goes
    // out as it is made. The caller checks the stream.
    void WriteTo(FILE* out);
    // Writes one finished line (the text and a newline) to `out`.
    void WriteLineTo(FILE* out);

private:
    // The comma, the line break and the key before a member or an element.
    void Begin(const char* key);
    void Open(const char* key, char bracket);
    void Indent(size_t depth);

    struct Level {
        char close;
        bool any = false;  // a member written: the next needs a comma
    };
    Layout layout_;
    std::vector<Level> levels_;
    std::string text_;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_JSON_WRITER_H
