// The project's own snprintf_s and sprintf_s behave as libboundscheck's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "securec.h"

// The refused cases pass formats that printf's checker rightly dislikes.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// Keeps the format a run-time value, so that the refused "%n" cases compile
// without a format warning.
const char* Runtime(const char* format) {
    return format;
}

// Pairs each size and count with the return value and the text left in the buffer. A text longer
// than the count is cut and gives -1, while one that fits the count but not destMax empties the
// buffer: "hello" needs six bytes with its terminator, so a destMax of 5 refuses it and 6 takes
// it.
TEST(SecurecTest, SnprintfKeepsWhatFitsTheCount) {
    struct Case {
        size_t destMax;
        size_t count;
        const char* text;
        int ret;
        const char* result;
    } cases[] = {
        {16, 15, "hello", 5, "hello"}, {16, 5, "hello", 5, "hello"},  // exactly the count
        {16, 4, "hello", -1, "hell"},  // longer than the count: cut, -1
        {6, 5, "hello", 5, "hello"},   // fills the buffer
        {5, 5, "hello", -1, ""},       // does not fit destMax: empty, -1
        {5, 10, "hello", -1, ""},      {6, 100, "hello", 5, "hello"}, {1, 0, "", 0, ""},
        {16, 0, "x", -1, ""},
    };
    for (const Case& c : cases) {
        char dest[32];
        // Filling with 'z' rather than zeros makes a missing terminator or an untouched buffer
        // show up in the string comparison.
        std::memset(dest, 'z', sizeof(dest));
        int ret = snprintf_s(dest, c.destMax, c.count, "%s", c.text);
        EXPECT_EQ(ret, c.ret) << c.destMax << "/" << c.count << "/" << c.text;
        EXPECT_STREQ(dest, c.result) << c.destMax << "/" << c.count << "/" << c.text;
    }
}

TEST(SecurecTest, SprintfNeverTruncates) {
    char dest[8];
    // The value prints as "0000abcd", which fills the array and leaves no room for the terminator.
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), "%08x", 0xabcdu), -1) << "8 characters need 9 bytes";
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), "%07x", 0xabcdu), 7);
    EXPECT_STREQ(dest, "000abcd");
    char crc[128];
    // Eight digits and the newline make 9; the terminator is not counted.
    EXPECT_EQ(sprintf_s(crc, sizeof(crc), "%08x\n", 0xffffffffu), 9);
    EXPECT_STREQ(crc, "ffffffff\n");
}

TEST(SecurecTest, InvalidArgumentsAreRefused) {
    char dest[16] = "unchanged";
    EXPECT_EQ(snprintf_s(nullptr, 16, 15, "%d", 1), -1);
    EXPECT_EQ(snprintf_s(dest, 0, 0, "%d", 1), -1);
    EXPECT_STREQ(dest, "unchanged") << "a destMax of 0 leaves the buffer alone";
    EXPECT_EQ(snprintf_s(dest, size_t{0x80000000}, 15, "%d", 1), -1);
    EXPECT_STREQ(dest, "unchanged") << "an absurd destMax is not trusted";
    // Here destMax is valid and only the count is refused, so the buffer may be written and is
    // emptied, unlike in the two cases before.
    EXPECT_EQ(snprintf_s(dest, sizeof(dest), size_t{0x7fffffff}, "%d", 1), -1);
    EXPECT_STREQ(dest, "");
    // The call before emptied the buffer, so it needs text again for the next check to prove
    // anything.
    std::strcpy(dest, "unchanged");
    EXPECT_EQ(snprintf_s(dest, sizeof(dest), 15, Runtime(nullptr)), -1);
    EXPECT_STREQ(dest, "");
    std::strcpy(dest, "unchanged");
    EXPECT_EQ(sprintf_s(nullptr, 16, "%d", 1), -1);
    EXPECT_EQ(sprintf_s(dest, 0, "%d", 1), -1);
    EXPECT_STREQ(dest, "unchanged");
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), Runtime(nullptr)), -1);
    EXPECT_STREQ(dest, "");
}

TEST(SecurecTest, WriteBackConversionIsRefused) {
    int written = 12345;
    char dest[32] = "unchanged";
    // The list covers a width, two length modifiers and "%%%n", where a literal percent sign is
    // followed by a real write-back.
    for (const char* format : {"ab%n", "%5n", "%hhn", "%%%n", "%s%lln"}) {
        std::strcpy(dest, "unchanged");
        EXPECT_EQ(snprintf_s(dest, sizeof(dest), 31, Runtime(format), &written), -1) << format;
        EXPECT_STREQ(dest, "") << format;
        std::strcpy(dest, "unchanged");
        EXPECT_EQ(sprintf_s(dest, sizeof(dest), Runtime(format), &written), -1) << format;
    }
    // One check after the loop covers the ten refused calls, since a single write-back would have
    // replaced the value.
    EXPECT_EQ(written, 12345);
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), "%%n"), 2) << "a literal %n is text";
    EXPECT_STREQ(dest, "%n");
}

}  // namespace
