// What the three tools share: strict numbers, the command-line layer, the
// JSON writer, 4:2:0 picture geometry, plane CRCs and the scan of a dump
// directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "cli/CommandLine.h"
#include "cli/JsonValue.h"
#include "cli/JsonWriter.h"
#include "cli/Numbers.h"
#include "cli/ToolPage.h"
#include "formats/AnnexB.h"
#include "formats/DirectoryScan.h"
#include "formats/Picture420.h"
#include "formats/PlaneCrc.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// Every JSON string is valid UTF-8: a strict parser reads any name a
// directory holds. Bytes that are no UTF-8 show as \xHH inside the string.
TEST(JsonWriterTest, QuotingTable) {
    // An invalid byte is escaped twice over. 0xFF first becomes the four characters \xff, then
    // JSON doubles the backslash, so a parser hands back the text \xff and not the byte. Literals
    // such as "a\xff" "b" are split because a hex escape swallows all hex digits that follow it,
    // and the control-byte row gives its length because it ends in a NUL.
    struct Case {
        const char* what;
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "mntn_usr_001.yuv", "\"mntn_usr_001.yuv\""},
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control bytes", std::string("\n\t\x01\x1b\x7f\0", 6),
         "\"\\u000a\\u0009\\u0001\\u001b\\u007f\\u0000\""},
        {"two, three and four bytes of UTF-8", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"the last character", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
        {"a byte above 0x7f alone",
         "a\xff"
         "b",
         "\"a\\\\xffb\""},
        {"a continuation byte alone", "\x80", "\"\\\\x80\""},
        {"an overlong slash", "\xc0\xaf", "\"\\\\xc0\\\\xaf\""},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\"\\\\xe0\\\\x80\\\\xaf\""},
        {"a surrogate", "\xed\xa0\x80", "\"\\\\xed\\\\xa0\\\\x80\""},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\\\xf4\\\\x90\\\\x80\\\\x80\""},
        {"cut short at the end", "x\xe2\x82", "\"x\\\\xe2\\\\x82\""},
        {"cut short by an ASCII byte", "\xe2\x82x", "\"\\\\xe2\\\\x82x\""},
        {"Latin-1, as an old tool names a file", "caf\xe9.yuv", "\"caf\\\\xe9.yuv\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

TEST(JsonWriterTest, CommasNumbersAndBothLayouts) {
    // The default layout puts all on one line. The largest 64-bit value must come out digit for
    // digit, which a detour through double would spoil. 41.006 with two decimals rounds to 41.01,
    // and infinity, for which JSON has no number, becomes null.
    JsonWriter line;
    line.Object()
        .Text("file", "a")
        .Unsigned("bytes", 18446744073709551615ull)
        .Signed("module", -1)
        .Fixed("psnr", 41.006, 2)
        .Fixed("mean", HUGE_VAL, 2)
        .Null("first")
        .Bool("same", false)
        .Numbers("list", {1, 2})
        .Numbers("none", {})
        .Object("empty")
        .End()
        .End();
    EXPECT_EQ(line.text(),
              "{\"file\":\"a\",\"bytes\":18446744073709551615,\"module\":-1,\"psnr\":41.01,"
              "\"mean\":null,\"first\":null,\"same\":false,\"list\":[1,2],\"none\":[],"
              "\"empty\":{}}");

    // An End() closes the innermost open object or array, so the calls below must nest like the
    // braces in the expected text. Indentation is two spaces a level, a list from Numbers() stays
    // on its line, and an array without items closes as [].
    JsonWriter document(JsonWriter::Layout::kIndented);
    document.Object()
        .Object("Info")
        .Text("Version", "1.0")
        .End()
        .Array("Scenes")
        .Object()
        .Numbers("MaxScl", {1, 2, 3})
        .Unsigned("Id", 0)
        .End()
        .Object()
        .Unsigned("Id", 1)
        .End()
        .End()
        .Array("None")
        .End()
        .End();
    EXPECT_EQ(document.text(),
              "{\n"
              "  \"Info\": {\n"
              "    \"Version\": \"1.0\"\n"
              "  },\n"
              "  \"Scenes\": [\n"
              "    {\n"
              "      \"MaxScl\": [1, 2, 3],\n"
              "      \"Id\": 0\n"
              "    },\n"
              "    {\n"
              "      \"Id\": 1\n"
              "    }\n"
              "  ],\n"
              "  \"None\": []\n"
              "}");
}

// What the JSON writer writes, the reader reads back; text that is not
// JSON is refused at its byte, however deep or strange.
TEST(JsonValueTest, ReadsWhatIsWrittenAndRefusesTheRest) {
    Tools::JsonValue value;
    ASSERT_TRUE(
        Tools::ParseJson(
            " {\"a\": [1, -2.5e3, true, null], \"b\": \"q\\\"\\u00e9\\ud83d\\ude00\"} ", value)
            .ok());
    ASSERT_EQ(value.kind, Tools::JsonValue::kObject);
    const Tools::JsonValue* a = value.Find("a");
    ASSERT_NE(a, nullptr);
    // Fatal, because the lines below index into the items.
    ASSERT_EQ(a->items.size(), 4u);
    EXPECT_EQ(a->items[1].number, -2500);
    // A number keeps its spelling beside its value, so "-2.5e3" can still be told from -2500.
    EXPECT_EQ(a->items[1].text, "-2.5e3");
    EXPECT_TRUE(a->items[2].boolean);
    EXPECT_EQ(value.Find("b")->text, "q\"\xc3\xa9\xf0\x9f\x98\x80");
    // A missing member is a null pointer and not an error, so a caller has to test the result
    // before using it.
    EXPECT_EQ(value.Find("c"), nullptr);
    // Positions count from zero: in "[1,]" the closing bracket is byte 3. In "01" the 0 is a whole
    // value already, so the 1 after it is what gets refused. A hundred open brackets stop at byte
    // 65, before the text ends, which shows a limit on nesting and not just a missing close.
    struct Case {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "at byte 0: the text ends where a value belongs"},
        {"[1,]", "at byte 3: no value here"},
        {"{\"a\" 1}", "at byte 5: an object member without ':'"},
        {"01", "at byte 1: text after the JSON value"},
        {"\"a\nb\"", "at byte 2: a control character inside a string"},
        {"\"\\ud800\"", "a lone surrogate"},
        {"[1.]", "no digits after its point"},
        {std::string(100, '['), "at byte 65: nested too deep"},
        {"\"open", "a string that is not closed"},
    };
    for (const Case& c : cases) {
        const Status status = Tools::ParseJson(c.text, value);
        EXPECT_FALSE(status.ok()) << c.text;
        EXPECT_NE(status.message().find(c.says), std::string::npos)
            << c.text << ": " << status.message();
    }
}

TEST(NumbersTest, TheWholeTextInRangeOrBadUsage) {
    // The range is 0 to 100. 101 is one past it, while 18446744073709551616 is 2^64, which would
    // wrap to 0 and pass as in range if overflow went unnoticed. Signs, spaces, hex and exponents
    // are refused even where the number they mean would fit.
    struct Case {
        const char* text;
        bool ok;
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
    for (const Case& c : unsignedCases) {
        // No row expects 77, so a parser that wrote to its output before failing would be caught.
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
    // The range is -10 to 10, so -11 is just outside. "-0" is a number and gives 0, but a lone "-"
    // has no digits.
    struct SignedCase {
        const char* text;
        bool ok;
        int64_t value;
    } signedCases[] = {
        {"-5", true, -5},  {"5", true, 5},    {"--5", false, 0}, {"-", false, 0},
        {" -5", false, 0}, {"-11", false, 0}, {"-0", true, 0},
    };
    for (const SignedCase& c : signedCases) {
        int64_t value = 0;
        EXPECT_EQ(ParseSigned("--channel", c.text, -10, 10, value).ok(), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // Unlike the whole numbers above, reals may have an exponent. "inf", "nan", "0x1p3" and " 1"
    // are all forms that strtod takes, so they need refusing on their own; 1e999 overflows a
    // double, and 1001 is past the upper bound.
    struct RealCase {
        const char* text;
        bool ok;
    } realCases[] = {
        {"0.5", true}, {"25", true},    {"1e2", true},   {" 1", false},
        {"1 ", false}, {"inf", false},  {"nan", false},  {"0x1p3", false},
        {"", false},   {"1001", false}, {"-0.1", false}, {"1e999", false},
    };
    for (const RealCase& c : realCases) {
        double value = 0;
        EXPECT_EQ(ParseReal("--fps", c.text, 0, 1000, value).ok(), c.ok) << c.text;
    }
}

// The default "0" shows in the help but is not filled in by the parser: Value(kFrame) is empty
// when the option was not given.
constexpr OptionSpec kFrame = Valued("--frame", "N", "the frame to take", "0");
constexpr OptionSpec kOutput =
    Valued("--output", "OUT", "the PNG to write; - for standard output").WithShortName("-o");
// The bar separates the choices and belongs to none of them, so "bt601|bt709" given as a value is
// refused.
constexpr OptionSpec kMatrix = Choice("--matrix", "M", "bt601|bt709", "the YUV matrix", "bt601");
constexpr OptionSpec kJson = Flag("--json", "JSON lines");

// The table the parser, the help and the man page tests all read. It takes exactly one operand:
// with none the message is "no FILE given", built from the operand's name, and a second one is an
// unexpected argument.
const CommandSpec kSpec = {
    "png",
    "png FILE [OPTIONS]",
    "one frame as a PNG",
    "One frame of FILE as an RGB PNG.",
    {kFrame, kOutput, kMatrix, kJson},
    1,
    1,
    "FILE",
    nullptr,
    nullptr,
};

TEST(CommandLineTest, OptionsInEitherFormOperandsAndTheEndOfOptions) {
    // When an option is repeated the last value wins. "--output=x=y.png" splits at its first
    // equals sign, so the value may hold others. An option that needs a value takes the next word
    // whatever it looks like, hence "--json" as the frame. "-" and "-1" count as operands, and
    // after "--" so does "--frame".
    struct Case {
        std::vector<std::string> args;
        std::string frame;   // --frame's value, "" when not given
        std::string output;  // --output's value
        bool json;
        std::string operand;
    } cases[] = {
        {{"f.yuv", "--frame", "3"}, "3", "", false, "f.yuv"},
        {{"--frame=3", "f.yuv"}, "3", "", false, "f.yuv"},
        {{"f.yuv", "--frame=3", "--frame=4"}, "4", "", false, "f.yuv"},
        {{"f.yuv", "-o", "-"}, "", "-", false, "f.yuv"},
        {{"f.yuv", "--output=x=y.png"}, "", "x=y.png", false, "f.yuv"},
        {{"--json", "--", "--frame"}, "", "", true, "--frame"},
        {{"-", "--json"}, "", "", true, "-"},
        {{"-1", "--frame=-2"}, "-2", "", false, "-1"},
        {{"--frame", "--json", "f.yuv"}, "--json", "", false, "f.yuv"},
    };
    for (const Case& c : cases) {
        Arguments parsed;
        // Starts as true, so the check below proves that parsing clears it.
        bool help = true;
        Status status = ParseArguments(kSpec, c.args, parsed, help);
        ASSERT_TRUE(status.ok()) << c.args[0] << ": " << status.message();
        EXPECT_FALSE(help);
        EXPECT_EQ(parsed.Value(kFrame), c.frame);
        EXPECT_EQ(parsed.Value(kOutput), c.output);
        EXPECT_EQ(parsed.Has(kJson), c.json);
        // Fatal, since the next line reads the first operand.
        ASSERT_EQ(parsed.operands().size(), 1u);
        EXPECT_EQ(parsed.operands()[0], c.operand);
    }
}

TEST(CommandLineTest, BadUsageSaysWhatIsWrong) {
    // An unknown option is named without its "=1" part. The last row carries an escape character,
    // which has to reach the message as the visible text \x1b, or printing the message would clear
    // the user's screen.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no FILE given"},
        {{"a", "b"}, "unexpected argument 'b'"},
        {{"a", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"a", "--frobnicate=1"}, "unknown option '--frobnicate'"},
        {{"a", "-x"}, "unknown option '-x'"},
        {{"a", "--frame"}, "--frame needs a value"},
        {{"a", "--json=yes"}, "--json takes no value"},
        {{"a", "--matrix", "srgb"}, "bad value for --matrix: 'srgb' (bt601 or bt709)"},
        {{"a", "--matrix=bt601|bt709"}, "bad value for --matrix: 'bt601|bt709' (bt601 or bt709)"},
        {{"a", "--bad\x1b[2J"}, "unknown option '--bad\\x1b[2J'"},
    };
    for (const Case& c : cases) {
        Arguments parsed;
        bool help = false;
        Status status = ParseArguments(kSpec, c.args, parsed, help);
        EXPECT_TRUE(status.IsUsage()) << c.message;
        EXPECT_EQ(status.ExitCode(), 2);
        EXPECT_EQ(status.message(), c.message);
    }
    Arguments parsed;
    bool help = false;
    // Parsing succeeds although " 3" is no number: the parser checks choices, but a number is
    // checked when the command reads it with its range. A command therefore has to look at the
    // status of Unsigned() as well.
    ASSERT_TRUE(ParseArguments(kSpec, {"a", "--frame", " 3"}, parsed, help).ok());
    uint64_t frame = 0;
    EXPECT_EQ(parsed.Unsigned(kFrame, 0, 10, frame).message(),
              "bad value for --frame: ' 3' (a number from 0 to 10)");
}

// A run function that reads an option its table does not declare (a row
// left out, a constant of another command, a flag read for a value) is the
// tool's fault: it ends at once, naming the option, instead of reading as
// "not given".
TEST(CommandLineDeathTest, ReadingAnOptionTheTableDoesNotDeclareEndsTheProgram) {
    Arguments parsed;
    bool help = false;
    ASSERT_TRUE(ParseArguments(kSpec, {"a", "--json"}, parsed, help).ok());
    const OptionSpec notInTable = Valued("--fps", "R", "frames per second");
    // Same name as a row of the table but of another kind, so matching on the name alone would not
    // notice the misuse.
    const OptionSpec flagAsValue = Valued("--json", "X", "JSON as a value");
    struct Case {
        const char* what;
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {"Has", [&] { (void)parsed.Has(notInTable); },
         "png reads option --fps, which its table does not declare"},
        {"Value", [&] { (void)parsed.Value(notInTable, "30"); }, "reads option --fps"},
        {"Real",
         [&] {
             double v = 0;
             (void)parsed.Real(notInTable, 0, 1, v);
         },
         "reads option --fps"},
        {"a flag as a value", [&] { (void)parsed.Value(flagAsValue); },
         "png reads option --json, which its table declares otherwise"},
        {"unparsed", [] { (void)Arguments().Has(kJson); }, "reads option --json"},
    };
    for (const Case& c : cases) {
        // EXPECT_DEATH runs the read in a child process, so the loop goes on to the next row after
        // the program has ended there.
        EXPECT_DEATH(c.read(), c.message) << c.what;
    }
}

// The man page and the completion words come from the tables: each option
// with its value and choices, the page's own sections, and roff's special
// characters escaped so that an option copied from the page works.
TEST(ToolPageTest, PageAndCompletionWordsFromTheTables) {
    // The run function is null: making the page and the words reads the tables and does not run a
    // command.
    const Command commands[] = {{kSpec, nullptr}};
    const ToolPage page = {"looks at pictures",
                           true,
                           {{"KALVOR_DUMP_DIR", "the dump directory"}},
                           {{"~/dump/", "where dumps go"}},
                           {{"kalvor-dump png f.yuv", "writes a PNG"}},
                           {"kalvor-param(1)"}};
    const ToolSpec tool = {"kalvor-dump", "Looks at pictures.", commands, 1, nullptr, &page};
    const std::string roff = ManPage(tool, "9.9");
    // The parts are searched for one by one, so text between them may change freely. The title
    // shows the tool's name in capitals, and "kalvor-param(1)" is split into a bold name and its
    // section.
    for (const char* part :
         {".TH KALVOR-DUMP 1 \"\" \"libkalvordfx 9.9\"", "kalvor\\-dump \\- looks at pictures\n",
          ".SS \"kalvor\\-dump png\"", "\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIOUT\\fR",
          "the YUV matrix (bt601 or bt709) (default: bt601)",
          ".SH ENVIRONMENT\n.TP\n.B KALVOR_DUMP_DIR", ".SH FILES\n.TP\n.I ~/dump/",
          ".SH EXIT STATUS", ".SH EXAMPLES", "kalvor\\-dump png f.yuv",
          ".SH SEE ALSO\n.BR kalvor\\-param (1)\n"}) {
        EXPECT_NE(roff.find(part), std::string::npos) << part << "\n" << roff;
    }
    // Compared whole, so the order of the lines counts too. The choices are parted by spaces here
    // instead of bars, and the row for -h,--help is added by the generator, since kSpec does not
    // declare it.
    EXPECT_EQ(CompletionWords(tool),
              "commands png\n"
              "top --help --version\n"
              "operand png dump\n"
              "option png --frame text\n"
              "option png -o,--output file\n"
              "option png --matrix choice bt601 bt709\n"
              "option png --json flag\n"
              "option png -h,--help flag\n");
}

TEST(CommandLineTest, ARowChangedForOneCommandKeepsItsOtherFields) {
    // The With... calls return changed copies and can be chained. The constexpr here makes the
    // compiler prove that they work in constant expressions, as the option tables need.
    constexpr OptionSpec page = kOutput.WithHelp("the page").WithDefault("report.html");
    EXPECT_STREQ(page.name, "--output");
    EXPECT_STREQ(page.shortName, "-o");
    EXPECT_STREQ(page.valueName, "OUT");
    EXPECT_STREQ(page.help, "the page");
    EXPECT_STREQ(page.defaultValue, "report.html");
    EXPECT_EQ(page.choices, nullptr);
    // The row that was copied from keeps its own help and its missing default.
    EXPECT_STREQ(kOutput.help, "the PNG to write; - for standard output");
    EXPECT_EQ(kOutput.defaultValue, nullptr);
    EXPECT_STREQ(kMatrix.choices, "bt601|bt709");
    EXPECT_EQ(kJson.valueName, nullptr);
}

TEST(CommandLineTest, HelpComesFromTheTable) {
    // The first list lacks the operand and the third has an unknown option as well; both would be
    // bad usage without the request for help.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"a", "-h"}, {"--frobnicate", "--help"}}) {
        Arguments parsed;
        bool help = false;
        // --help wins over what is wrong beside it: the user asks how.
        EXPECT_TRUE(ParseArguments(kSpec, args, parsed, help).ok());
        EXPECT_TRUE(help) << args[0];
    }
    Arguments parsed;
    bool help = false;
    ASSERT_TRUE(ParseArguments(kSpec, {"--", "--help"}, parsed, help).ok());
    EXPECT_FALSE(help) << "after --, --help is a file name";
    const std::string text = CommandHelp("kalvor-dump", kSpec);
    // The help text joins fields of a row: the short and long names, the name of the value, the
    // choices with "or" between them, and the default in brackets where there is one.
    for (const char* part :
         {"usage: kalvor-dump png FILE [OPTIONS]\n", "One frame of FILE as an RGB PNG.",
          "--frame N", "the frame to take (default: 0)", "-o, --output OUT",
          "the YUV matrix (bt601 or bt709) (default: bt601)", "-h, --help",
          "Exit status: 0 success, 1 failure, 2 bad usage."}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    EXPECT_FALSE(std::string(ProjectVersion()).empty());
}

TEST(Picture420Test, SizesOfOddAndLargestPictures) {
    // Chroma sides are halved and rounded up, so that an odd last column or row still has its
    // colour: 5x3 gives 3x2, 6 samples a plane, and 7x1 gives 4x1.
    struct Case {
        uint32_t width;
        uint32_t height;
        uint64_t lumaSamples;
        uint64_t chromaSamples;  // of one plane
    } cases[] = {
        {1, 1, 1, 1}, {5, 3, 15, 6},
        {7, 1, 7, 4}, {65535, 1, 65535, 32768},
        {2, 2, 4, 1}, {1920, 1080, 2073600, 518400},
    };
    for (const Case& c : cases) {
        for (Layout layout : {Layout::kNv12, Layout::kI420, Layout::kP010}) {
            Picture420 picture;
            ASSERT_TRUE(Picture420::Make(c.width, c.height, layout, picture).ok());
            // P010 takes two bytes a sample, the other layouts one. A 5x3 frame has 15 + 2 * 6 =
            // 27 samples, which makes 27 bytes or, in P010, 54.
            const uint64_t sample = layout == Layout::kP010 ? 2 : 1;
            EXPECT_EQ(picture.lumaBytes(), c.lumaSamples * sample) << c.width << "x" << c.height;
            EXPECT_EQ(picture.chromaSamples(), c.chromaSamples) << c.width << "x" << c.height;
            EXPECT_EQ(picture.frameBytes(), (c.lumaSamples + 2 * c.chromaSamples) * sample)
                << c.width << "x" << c.height << " " << LayoutName(layout);
        }
    }
    Picture420 largest;
    // 65536x65536 has 2^32 luma and 2 * 2^30 chroma samples, at two bytes each. A 32-bit size_t
    // cannot count that, so Make must refuse it there instead of letting the size wrap.
    const bool wide = sizeof(void*) >= 8;
    EXPECT_EQ(Picture420::Make(65536, 65536, Layout::kP010, largest).ok(), wide)
        << "12 GiB a frame: only where the address space holds it";
    // A zero on either side, one past the limit, and the largest 32-bit value; the message repeats
    // the numbers as they were given.
    for (auto size : {std::make_pair(0u, 5u), std::make_pair(5u, 0u), std::make_pair(65537u, 1u),
                      std::make_pair(1u, 4294967295u)}) {
        Picture420 picture;
        Status status = Picture420::Make(size.first, size.second, Layout::kNv12, picture);
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message(), std::to_string(size.first) + "x" + std::to_string(size.second) +
                                        ": no picture size (each side is 1 to 65536)");
    }
}

TEST(Picture420Test, ParseSizeIsStrict) {
    // 4294967301 is 2^32 + 5 and would pass as 5 if it were cut to 32 bits. In "5x0" the width
    // alone is good, yet both outputs stay at 0: nothing is stored unless the whole text is valid.
    struct Case {
        const char* text;
        bool ok;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        {"5x3", true, 5, 3},           {"65536x1", true, 65536, 1}, {"0x3", false, 0, 0},
        {"5x0", false, 0, 0},          {"65537x1", false, 0, 0},    {" 5x3", false, 0, 0},
        {"5x3 ", false, 0, 0},         {"5X3", false, 0, 0},        {"5x", false, 0, 0},
        {"x3", false, 0, 0},           {"5x3x2", false, 0, 0},      {"+5x3", false, 0, 0},
        {"4294967301x1", false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t width = 0;
        uint32_t height = 0;
        Status status = ParseSize("--size", c.text, width, height);
        EXPECT_EQ(status.ok(), c.ok) << c.text;
        EXPECT_EQ(width, c.width) << c.text;
        EXPECT_EQ(height, c.height) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(status.IsUsage());
            EXPECT_EQ(status.message(), "bad value for --size: '" + std::string(c.text) +
                                            "' (WxH, each side 1 to 65536)");
        }
    }
}

// zlib's CRC-32 values, whichever library computes them: the standard check
// value, nothing, and 200,000 bytes whole or continued in pieces of any
// length (the values worked out apart, with zlib).
TEST(PlaneCrcTest, ZlibsValuesWholeOrInPieces) {
    const std::string check = "123456789";
    EXPECT_EQ(PlaneCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
              0xcbf43926u);
    // No bytes give 0, which is also the value a continued CRC starts from below.
    EXPECT_EQ(PlaneCrc32(nullptr, 0), 0u);
    std::vector<uint8_t> bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The top byte of a wrapping 32-bit product: a varied pattern that is the same on all
        // machines, as the fixed value below requires.
        bytes[i] = static_cast<uint8_t>((static_cast<uint32_t>(i) * 2654435761u) >> 24);
    }
    constexpr uint32_t kWhole = 0x3877fa76;
    EXPECT_EQ(PlaneCrc32(bytes.data(), bytes.size()), kWhole);
    // The lengths leave different tails: 7 ends with a piece of 3 bytes, 4096 and 65536 with one
    // of 3392, and 199999 with a single byte. Taking the smaller of the two lengths keeps that
    // last piece inside the buffer.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{65536}, size_t{199999}}) {
        uint32_t crc = 0;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            crc = PlaneCrc32Continue(crc, bytes.data() + at, std::min(piece, bytes.size() - at));
        }
        EXPECT_EQ(crc, kWhole) << "pieces of " << piece;
    }
}

TEST(DirectoryScanTest, RegularFilesWithWhatTheirNamesSay) {
    const std::string dir = Vendor::Kalvor::Testing::FreshScratchPath("directory-scan-");
    // This directory, the FIFO and the link below bear names like those of dumps, so it must be
    // the type of the file and not its name that keeps them out.
    std::filesystem::create_directories(dir + "/mntn_usr_001_img_[4x2]_0001_X.yuv");  // a directory
    Vendor::Kalvor::Testing::WriteFile(dir + "/notes.txt", "abc");
    // 12 bytes are one 4x2 frame of 8-bit samples: 8 of luma and 2 * 2 of chroma.
    Vendor::Kalvor::Testing::WriteFile(dir + "/mntn_usr_002_img_[4x2]_0001_DECODER_OUTPUT.yuv",
                                       std::string(12, 'y'));
    ASSERT_EQ(mkfifo((dir + "/video_decode_image.crc").c_str(), 0600), 0);
    std::filesystem::create_symlink("notes.txt", dir + "/video_roi_data.txt");
    std::vector<ScannedFile> files;
    std::vector<Vendor::Kalvor::Tools::ScannedLink> links;
    ASSERT_TRUE(ScanDirectory(dir, files, &links).ok());
    // Fatal, as the entries are indexed below. They are expected in the order of their names,
    // although notes.txt was written first.
    ASSERT_EQ(files.size(), 2u) << "no directory, no FIFO, no link";
    EXPECT_EQ(files[0].name, "mntn_usr_002_img_[4x2]_0001_DECODER_OUTPUT.yuv");
    EXPECT_TRUE(files[0].isDump);
    EXPECT_EQ(files[0].dump.kind, DumpKind::kImage);
    EXPECT_EQ(files[0].bytes, 12u);
    // A lower bound in nanoseconds since 1970, large enough that a time given in seconds or
    // milliseconds would fall short of it.
    EXPECT_GT(files[0].modifiedNs, int64_t{1000000000} * 1600000000);
    EXPECT_EQ(files[1].name, "notes.txt");
    EXPECT_FALSE(files[1].isDump);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].name, "video_roi_data.txt");
    EXPECT_EQ(links[0].target, "notes.txt") << "shown for what it is, not read through";

    // The links argument may be left out. A directory that cannot be read is a failure with exit
    // status 1, not bad usage, which is 2.
    Status missing = ScanDirectory(dir + "/missing", files);
    EXPECT_EQ(missing.ExitCode(), 1);
    EXPECT_EQ(missing.message(), dir + "/missing: No such file or directory");
    std::filesystem::remove_all(dir);
}

// NAL units after a start code: `header` bytes, then filler.
std::string Nal(std::initializer_list<uint8_t> header, bool longStartCode = false) {
    // The lengths are given because the start codes begin with NUL bytes, at which a plain literal
    // would end.
    std::string nal = longStartCode ? std::string("\0\0\0\1", 4) : std::string("\0\0\1", 3);
    for (uint8_t byte : header) {
        nal += static_cast<char>(byte);
    }
    // The filler has no zero byte, so it cannot form a start code by accident.
    return nal + "\x11\x22\x33";
}

TEST(AnnexBTest, CodecAndAccessUnitsFromNalUnitHeaders) {
    // H.264: SPS 0x67, PPS 0x68, IDR 0x65, non-IDR 0x41/0x01, SEI 0x06, AUD
    // 0x09; a slice with first_mb_in_slice 0 has the top bit of its next byte set.
    const std::string h264Sps = Nal({0x67, 0x42, 0x00}, true) + Nal({0x68, 0xce, 0x38});
    // H.265: VPS 0x40 0x01, SPS 0x42 0x01, PPS 0x44 0x01, IDR_W_RADL 0x26 0x01,
    // TRAIL_R 0x02 0x01; first_slice_segment_in_pic_flag is the top bit after.
    const std::string h265Sets =
        Nal({0x40, 0x01, 0x0c}, true) + Nal({0x42, 0x01, 0x01}) + Nal({0x44, 0x01, 0xc1});
    // A picture is counted at its first slice, known by the top bit of the byte after the header.
    // In the row with three slices, 0x88 has it set while 0x40 and 0x20 do not; then 0x9a has it
    // and 0x50 does not, which makes two. For H.265 the header is two bytes long, so the third one
    // counts: 0xaf and 0xd0 begin pictures, 0x4f and 0x30 continue them.
    struct Case {
        const char* what;
        std::string stream;
        StreamCodec codec;
        uint64_t accessUnits;
    } cases[] = {
        {"H.264: IDR and two P pictures",
         h264Sps + Nal({0x65, 0x88}) + Nal({0x41, 0x9a}) + Nal({0x41, 0x9b}, true),
         StreamCodec::kH264, 3},
        {"H.264: three slices a picture",
         h264Sps + Nal({0x65, 0x88}) + Nal({0x65, 0x40}) + Nal({0x65, 0x20}) + Nal({0x09, 0xf0}) +
             Nal({0x06, 0x05}) + Nal({0x01, 0x9a}) + Nal({0x01, 0x50}),
         StreamCodec::kH264, 2},
        {"H.264: the last header cut by the end", h264Sps + std::string("\0\0\1\x41\x9a", 5),
         StreamCodec::kH264, 1},
        {"H.265: IDR and two trailing pictures",
         h265Sets + Nal({0x26, 0x01, 0xaf}) + Nal({0x02, 0x01, 0xd0}) + Nal({0x02, 0x01, 0xd1}),
         StreamCodec::kH265, 3},
        {"H.265: two slice segments a picture, prefix SEI",
         h265Sets + Nal({0x4e, 0x01, 0x05}) + Nal({0x26, 0x01, 0xaf}) + Nal({0x26, 0x01, 0x4f}) +
             Nal({0x02, 0x01, 0xd0}) + Nal({0x02, 0x01, 0x30}),
         StreamCodec::kH265, 2},
        {"H.265: a temporal sub-layer picture",
         h265Sets + Nal({0x26, 0x01, 0xaf}) + Nal({0x00, 0x02, 0xd0}), StreamCodec::kH265, 2},
        {"no parameter set: the codec does not show", Nal({0x65, 0x88}) + Nal({0x41, 0x9a}),
         StreamCodec::kUnknown, 0},
        {"both codecs' parameter sets", h264Sps + h265Sets, StreamCodec::kUnknown, 0},
        {"no start code", std::string("packets of text\n"), StreamCodec::kUnknown, 0},
        {"nothing", std::string(), StreamCodec::kUnknown, 0},
    };
    for (const Case& c : cases) {
        // The first length feeds the stream whole, the plus one keeping it above zero for the
        // empty stream. Pieces of one and two bytes cut through start codes and headers, so the
        // scanner has to carry its state from one Feed to the next.
        for (size_t piece : {c.stream.size() + 1, size_t{1}, size_t{2}}) {
            AnnexBScanner scanner;
            for (size_t at = 0; at < c.stream.size(); at += piece) {
                const size_t n = std::min(piece, c.stream.size() - at);
                scanner.Feed(reinterpret_cast<const uint8_t*>(c.stream.data()) + at, n);
            }
            // Comes after the last Feed and before Summary, as it tells the scanner that no more
            // bytes follow; one row ends right after a slice's header.
            scanner.Finish();
            const StreamSummary summary = scanner.Summary();
            EXPECT_EQ(summary.codec, c.codec) << c.what << ", in pieces of " << piece;
            EXPECT_EQ(summary.accessUnits, c.accessUnits) << c.what << ", in pieces of " << piece;
        }
    }
    EXPECT_STREQ(CodecName(StreamCodec::kH264), "H.264");
    EXPECT_STREQ(CodecName(StreamCodec::kH265), "H.265");
    // An unknown codec has no name but a null pointer, so a caller must check before printing it.
    EXPECT_EQ(CodecName(StreamCodec::kUnknown), nullptr);
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
