// Strict numbers: the whole text, in range, or bad usage naming the option.
#include <gtest/gtest.h>

#include <string>

#include "cli/Numbers.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// Runs tables of texts through the unsigned, signed and real parsers, each with fixed bounds, and
// checks which are accepted. The integer tables also check the number stored, and the unsigned one
// the exit code and message of a refusal.
TEST(NumbersTest, TheWholeTextInRangeOrBadUsage) {
    struct Case {
        const char* text;
        bool ok;
        // Compared only where ok is true; refused rows are checked against the 77 preset in the
        // loop.
        uint64_t value;
    } unsignedCases[] = {
        {"0", true, 0},
        {"3", true, 3},
        {"100", true, 100},
        {" 3", false, 0},
        {"3 ", false, 0},
        {"+3", false, 0},
        {"-1", false, 0},
        {"", false, 0},
        {"0x10", false, 0},
        {"3a", false, 0},
        {"101", false, 0},
        {"1e2", false, 0},
        {"18446744073709551616", false, 0},
    };
    // The last row is 2^64, one past uint64_t: wrapped, it would be 0 and pass the range, so
    // overflow must be caught separately.
    for (const Case& c : unsignedCases) {
        // No row expects 77, so a parser that stores anything on refusal shows up.
        uint64_t value = 77;
        Status status = ParseUnsigned("--frame", c.text, 0, 100, value);
        EXPECT_EQ(status.ok(), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : 77) << "'" << c.text << "' leaves the value alone";
        if (!c.ok) {
            EXPECT_EQ(status.ExitCode(), 2);
            EXPECT_EQ(status.message(), "bad value for --frame: '" + std::string(c.text) +
                                            "' (a number from 0 to 100)");
        }
    }
    struct SignedCase {
        const char* text;
        bool ok;
        int64_t value;
    } signedCases[] = {
        {"-5", true, -5},  {"5", true, 5},    {"--5", false, 0}, {"-", false, 0},
        {" -5", false, 0}, {"-11", false, 0}, {"-0", true, 0},
    };
    // Refused rows list 0, the starting value, so one comparison serves both outcomes.
    for (const SignedCase& c : signedCases) {
        int64_t value = 0;
        EXPECT_EQ(ParseSigned("--channel", c.text, -10, 10, value).ok(), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    struct RealCase {
        const char* text;
        bool ok;
    } realCases[] = {
        {"0.5", true}, {"25", true},    {"1e2", true},   {" 1", false},
        {"1 ", false}, {"inf", false},  {"nan", false},  {"0x1p3", false},
        {"", false},   {"1001", false}, {"-0.1", false}, {"1e999", false},
    };
    // 0x1p3 is 8, within range, so its form alone refuses it; nan compares false with both bounds.
    for (const RealCase& c : realCases) {
        double value = 0;
        EXPECT_EQ(ParseReal("--fps", c.text, 0, 1000, value).ok(), c.ok) << c.text;
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
