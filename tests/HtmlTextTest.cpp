// Text on the report page: markup and controls escaped, Base64.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dump/report/HtmlText.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// Runs two tables of input and expected output through HtmlEscape and Base64. Tab, newline and
// UTF-8 bytes must come back unchanged, while NUL, bell and 0x7f must show as a backslash, x and
// two hex digits.
TEST(HtmlTextTest, EscapesMarkupAndControlsAndEncodesBase64) {
    struct {
        // A std::string and not a char pointer, because one row holds a NUL; its length of 10 is
        // given so the text does not end there.
        std::string text;
        std::string html;
    } escapes[] = {
        {"plain text, tab\tand\nnewline", "plain text, tab\tand\nnewline"},
        {"<script>alert('x')</script> & \"q\"",
         "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;"},
        {std::string("nul\0bell\a\x7f", 10), "nul\\x00bell\\x07\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : escapes) {
        EXPECT_EQ(HtmlEscape(c.text), c.html) << c.text;
    }
    // RFC 4648's test vectors.
    struct {
        // Measured with strlen below, so a vector cannot hold a NUL byte.
        const char* data;
        const char* base64;
    } vectors[] = {{"", ""},
                   {"f", "Zg=="},
                   {"fo", "Zm8="},
                   {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="},
                   {"fooba", "Zm9vYmE="},
                   {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        EXPECT_EQ(Base64(reinterpret_cast<const uint8_t*>(v.data), std::strlen(v.data)), v.base64)
            << v.data;
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
