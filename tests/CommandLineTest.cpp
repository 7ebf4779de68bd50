// The command-line layer: options in either form, operands, bad usage, help
// from the table, and an option read that the table does not declare.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ExampleCommand.h"
#include "cli/CommandLine.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// Runs argument lists through ParseArguments against the example table kSpec and checks each
// outcome: a filled Arguments, a usage Status with its exact text, or the help flag raised.
// Parsing and typed reading are separate steps, so a number's form and range are judged only when
// Unsigned asks for it. Later tests cover reads the table does not allow, which end the process, a
// table row copied with some fields changed, and the help text built from the same table.
TEST(CommandLineTest, OptionsInEitherFormOperandsAndTheEndOfOptions) {
    // The text after the first '=' is the value, so "--output=x=y.png" gives "x=y.png", and a
    // repeated option keeps its last value. An option that needs a value takes the next argument
    // whatever it looks like: "--frame", "--json" sets frame to "--json" and leaves json false.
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
        // Starts true so that the check below proves a successful parse clears it.
        bool help = true;
        Status status = ParseArguments(kSpec, c.args, parsed, help);
        ASSERT_TRUE(status.ok()) << c.args[0] << ": " << status.message();
        EXPECT_FALSE(help);
        EXPECT_EQ(parsed.Value(kFrame), c.frame);
        EXPECT_EQ(parsed.Value(kOutput), c.output);
        EXPECT_EQ(parsed.Has(kJson), c.json);
        // Stops the test here on a wrong count, since the next line indexes the first operand.
        ASSERT_EQ(parsed.operands().size(), 1u);
        EXPECT_EQ(parsed.operands()[0], c.operand);
    }
}

TEST(CommandLineTest, BadUsageSaysWhatIsWrong) {
    // Messages are compared whole. The list "bt601|bt709" is itself refused as a value, so a
    // choice must match one entry and not just occur in the list. The escape byte in the last row
    // comes back as the four visible characters \x1b, which keeps a terminal from acting on it.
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
        // Labelled by message because the first case has no args[0] to print.
        EXPECT_TRUE(status.IsUsage()) << c.message;
        EXPECT_EQ(status.ExitCode(), 2);
        EXPECT_EQ(status.message(), c.message);
    }
    Arguments parsed;
    bool help = false;
    // The leading space gets through the parse; Unsigned then refuses it and puts its own limits,
    // 0 and 10, in the message.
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
    // Shares its name with the declared flag but takes a value, so finding the name alone is not
    // enough for a read to pass.
    const OptionSpec flagAsValue = Valued("--json", "X", "JSON as a value");
    struct Case {
        const char* what;
        // Held as a function so that the read happens inside EXPECT_DEATH, in a child process, and
        // the loop can go on to the next case.
        std::function<void()> read;
        // A regular expression looked for in the child's error output; part of the message is
        // enough.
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
        EXPECT_DEATH(c.read(), c.message) << c.what;
    }
}

TEST(CommandLineTest, ARowChangedForOneCommandKeepsItsOtherFields) {
    // Being constexpr, this needs both With calls to work at compile time. They return changed
    // copies: the checks on kOutput below show its own help and null default untouched.
    constexpr OptionSpec page = kOutput.WithHelp("the page").WithDefault("report.html");
    EXPECT_STREQ(page.name, "--output");
    EXPECT_STREQ(page.shortName, "-o");
    EXPECT_STREQ(page.valueName, "OUT");
    EXPECT_STREQ(page.help, "the page");
    EXPECT_STREQ(page.defaultValue, "report.html");
    EXPECT_EQ(page.kind, ValueKind::kFile);
    EXPECT_EQ(page.choices, nullptr);
    EXPECT_STREQ(kOutput.help, "the PNG to write; - for standard output");
    EXPECT_EQ(kOutput.defaultValue, nullptr);
    EXPECT_STREQ(kMatrix.choices, "bt601|bt709");
    EXPECT_EQ(kJson.valueName, nullptr);
}

TEST(CommandLineTest, HelpComesFromTheTable) {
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
    // The same word raises help in the loop above; only the "--" before it makes it an operand.
    EXPECT_FALSE(help) << "after --, --help is a file name";
    // The matrix line joins three fields of one row: help, choices with '|' written as " or ", and
    // default.
    const std::string text = CommandHelp("kalvor-dump", kSpec);
    for (const char* part :
         {"usage: kalvor-dump png FILE [OPTIONS]\n", "One frame of FILE as an RGB PNG.",
          "--frame N", "the frame to take (default: 0)", "-o, --output OUT",
          "the YUV matrix (bt601 or bt709) (default: bt601)", "-h, --help",
          "Exit status: 0 success, 1 failure, 2 bad usage."}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    EXPECT_FALSE(std::string(ProjectVersion()).empty());
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
