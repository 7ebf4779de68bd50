// What the tools and the host log show of outside text: escapes for every
// control, C0, DEL and C1 alike, and for every byte of invalid UTF-8; valid
// UTF-8 unchanged. Each escape names the bytes, so what is shown gives them
// back.
#include "cli/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

#include "Printable.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

TEST(TerminalTextTest, ControlsAndInvalidUtf8Escaped) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain ASCII", "video_decode_image.crc", "video_decode_image.crc"},
        {"C0 controls and DEL", "a\nb\r\t\x1b[2J\x7f", "a\\nb\\r\\t\\x1b[2J\\x7f"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"C1 CSI, U+009B",
         "x\xc2\x9b"
         "2Jy",
         "x\\xc2\\x9b2Jy"},
        {"first and last C1", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        {"U+00A0, the first after C1", "\xc2\xa0", "\xc2\xa0"},
        {"two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac"},
        {"a bare C1 byte",
         "\x9b"
         "2J",
         "\\x9b2J"},
        {"0xFF and a lone continuation", "\xff\x80", "\\xff\\x80"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut by the end", "ok\xe2\x82", "ok\\xe2\\x82"},
        {"a lead before ASCII",
         "\xc3"
         "a",
         "\\xc3a"},
        {"backslashes pass", "a\\b", "a\\b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalText(c.text), c.shown) << c.what;
        // The host log's messages show outside text alike.
        EXPECT_EQ(LogText::Printable(c.text), c.shown) << c.what;
    }
}

// The parameter backup's files hold values as they always have: only ASCII
// controls escaped, other bytes as they are; both forms read back.
TEST(TerminalTextTest, BackupFormKeepsItsBytes) {
    const std::string value = "a\\b\n\xc2\x9b\xff\xc3\xa9";
    EXPECT_EQ(LogText::Escaped(value), "a\\\\b\\n\xc2\x9b\xff\xc3\xa9");
    for (const std::string& written : {LogText::Escaped(value), TerminalEscaped(value)}) {
        std::string back;
        std::string problem;
        ASSERT_TRUE(LogText::Unescape(written, &back, &problem)) << problem;
        EXPECT_EQ(back, value);
    }
}

TEST(TerminalTextTest, EscapedFormReadsBackToTheBytes) {
    const std::string texts[] = {
        "a\\nb",
        "x\xc2\x9b"
        "2J",
        "\xff\x80\\",
        std::string("\0\\x41", 5),
        "caf\xc3\xa9",
    };
    for (const std::string& text : texts) {
        std::string back;
        std::string problem;
        ASSERT_TRUE(LogText::Unescape(TerminalEscaped(text), &back, &problem)) << problem;
        EXPECT_EQ(back, text);
    }
    EXPECT_EQ(TerminalEscaped("a\\b\xc2\x85"), "a\\\\b\\xc2\\x85");
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
