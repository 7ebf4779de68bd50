// The man page and the completion words, made from the command tables.
#include <gtest/gtest.h>

#include <string>

#include "ExampleCommand.h"
#include "cli/ToolPage.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// The man page and the completion words come from the tables: each option
// with its value and choices, the page's own sections, and roff's special
// characters escaped so that an option copied from the page works.
TEST(ToolPageTest, PageAndCompletionWordsFromTheTables) {
    const Command commands[] = {{kSpec, nullptr}};
    const ToolPage page = {"looks at pictures",
                           true,
                           {{"KALVOR_DUMP_DIR", "the dump directory"}},
                           {{"~/dump/", "where dumps go"}},
                           {{"kalvor-dump png f.yuv", "writes a PNG"}},
                           {"kalvor-param(1)"}};
    const ToolSpec tool = {"kalvor-dump", "Looks at pictures.", commands, 1, nullptr, &page};
    const std::string roff = ManPage(tool, "9.9");
    for (const char* part :
         {".TH KALVOR-DUMP 1 \"\" \"libkalvordfx 9.9\"", "kalvor\\-dump \\- looks at pictures\n",
          ".SS \"kalvor\\-dump png\"", "\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIOUT\\fR",
          "the YUV matrix (bt601 or bt709) (default: bt601)",
          ".SH ENVIRONMENT\n.TP\n.B KALVOR_DUMP_DIR", ".SH FILES\n.TP\n.I ~/dump/",
          ".SH EXIT STATUS", ".SH EXAMPLES", "kalvor\\-dump png f.yuv",
          ".SH SEE ALSO\n.BR kalvor\\-param (1)\n"}) {
        EXPECT_NE(roff.find(part), std::string::npos) << part << "\n" << roff;
    }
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

// Completion offers what the row says the option takes, whatever the help
// calls the value: an "OUT" of text stays text, a file named "N" completes
// as a path.
TEST(ToolPageTest, CompletionTakesTheKindOfValueFromTheRow) {
    const CommandSpec syntax = {
        "x",
        "x [OPTIONS]",
        "x",
        "X.",
        {Valued("--outline", "OUT", "text named like a file"),
         PathValued("--input", "N", "a file named like a number"),
         DirectoryValued("--into", "WHERE", "a directory"), Valued("--log-level", "LOG", "text"),
         Choice("--file", "FILE", "a|b", "choices named like a file"),
         Flag("--dir", "a flag named like a directory")},
        0,
        0,
        nullptr,
        nullptr,
        nullptr,
    };
    const Command commands[] = {{syntax, nullptr}};
    const ToolSpec tool = {"t", "T.", commands, 1, nullptr, nullptr};
    EXPECT_EQ(CompletionWords(tool),
              "commands x\n"
              "top --help --version\n"
              "operand x none\n"
              "option x --outline text\n"
              "option x --input file\n"
              "option x --into dir\n"
              "option x --log-level text\n"
              "option x --file choice a b\n"
              "option x --dir flag\n"
              "option x -h,--help flag\n");
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
