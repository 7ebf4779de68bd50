/*
 * Checks the host's log in three layers: the renderer that turns a format and its arguments into a
 * message, the formatter that puts time, ids, level and tag around it, and HiLogPrint, which joins
 * both and writes to a file. The first two are called directly with buffers on the stack. The
 * HiLogPrint tests set environment variables, log, then read the file back and match each line
 * against one pattern. Those variables belong to the whole process, so the fixture resets them
 * before each test.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "LogLine.h"
#include "LogRender.h"
#include "ProcessSupport.h"
#include "hilog/log.h"

namespace {

// Returns the text up to its terminator and drops the render result; RenderInto serves the tests
// that need the length or the truncation flag. The arguments are variadic, so each must have
// exactly the type its conversion reads.
std::string Render(bool reveal, const char* format, ...) {
    char out[Vendor::Kalvor::LogText::kMaxMessageLength + 1];
    va_list args;
    va_start(args, format);
    Vendor::Kalvor::LogText::RenderMessage(out, sizeof(out), format, args, reveal, nullptr);
    va_end(args);
    return out;
}

// A conversion without a marker is treated as private: "%d" with 7 shows as <private> unless
// reveal is set. An unknown marker such as {Public} hides its value too.
TEST(LogRenderTest, PrivacyMarkers) {
    EXPECT_EQ(Render(false, "%{public}s=%{public}d", "path", -5), "path=-5");
    EXPECT_EQ(Render(false, "%{private}s=%d", "secret", 7), "<private>=<private>");
    EXPECT_EQ(Render(true, "%{private}s=%d", "secret", 7), "secret=7");
    EXPECT_EQ(Render(false, "%{Public}s", "x"), "<private>") << "markers are case-sensitive";
}

// The markers must not disturb printf's own rules. A "*" takes an int ahead of the value, so 4 and
// 9 give "   9", and the arguments after it still line up. A null string shows as (null) instead
// of being read.
TEST(LogRenderTest, ConversionsFollowPrintf) {
    EXPECT_EQ(Render(false, "%{public}u %{public}x %{public}05d", UINT_MAX, 0xabcu, 42),
              "4294967295 abc 00042");
    EXPECT_EQ(Render(false, "%{public}lld %{public}zu %{public}c", LLONG_MIN, size_t{7}, 'q'),
              "-9223372036854775808 7 q");
    EXPECT_EQ(Render(false, "%{public}.3s|%{public}*d|%{public}-4s|", "abcdef", 4, 9, "ab"),
              "abc|   9|ab  |");
    EXPECT_EQ(Render(false, "%{public}.2f %{public}s", 1.5, static_cast<const char*>(nullptr)),
              "1.50 (null)");
    EXPECT_EQ(Render(false, "100%% done"), "100% done");
}

// A width of 999999999 would ask for about a gigabyte of padding, so the output has to stop at the
// limit. The padding comes before the digit, which is why the last character kept is a space.
TEST(LogRenderTest, HugeWidthsAndPrecisionsStayWithinTheLine) {
    std::string padded = Render(false, "%{public}999999999d|", 7);
    EXPECT_EQ(padded.size(), Vendor::Kalvor::LogText::kMaxMessageLength);
    EXPECT_EQ(padded.back(), ' ') << "cut inside the padding";
    EXPECT_EQ(Render(false, "%{public}*d|", 2147483647, 7).size(),
              Vendor::Kalvor::LogText::kMaxMessageLength);
    // A negative width taken from "*" means left-justified, so the digit comes first and the
    // padding follows.
    EXPECT_EQ(Render(false, "%{public}-*d|", -2147483647, 7).substr(0, 2), "7 ");
    EXPECT_EQ(Render(false, "%{public}.*s|", -1, "all"), "all|") << "a negative precision is none";
    // This precision does not fit in an int. It has to act as a very large one, leaving the string
    // whole.
    EXPECT_EQ(Render(false, "%{public}.99999999999s|", "abc"), "abc|");
}

TEST(LogRenderTest, ArgumentTypesAreThoseTheRendererReads) {
    using Vendor::Kalvor::LogText::ArgumentType;
    // Nine arguments come from this format: two ints for the stars, then the long double and one
    // for each of the six conversions after "%%". "%%" and the unclosed "%{x" take none, and
    // "%hhd" reads an int because variadic arguments are promoted.
    ArgumentType types[9];
    ASSERT_EQ(Vendor::Kalvor::LogText::FormatArgumentTypes(
                  "%{public}*.*La %% %lld %zu %hhd %s %p %n %{x", types, 9),
              9u);
    const ArgumentType expected[] = {
        ArgumentType::kInt,      ArgumentType::kInt,     ArgumentType::kLongDouble,
        ArgumentType::kLongLong, ArgumentType::kSize,    ArgumentType::kInt,
        ArgumentType::kString,   ArgumentType::kPointer, ArgumentType::kPointer};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(types[i], expected[i]) << i;
    }
    // The result is the number of arguments the format needs, not the number stored, so a caller
    // can tell that its array was too small.
    EXPECT_EQ(Vendor::Kalvor::LogText::FormatArgumentTypes("%d %d %d", types, 1), 3u)
        << "counts past the room";
    EXPECT_EQ(Vendor::Kalvor::LogText::FormatArgumentTypes("%y %", types, 8), 0u);
}

// A malformed conversion takes no argument. In the second case "%{public}y" is copied and the 3 is
// still there for the "%{public}d" that follows.
TEST(LogRenderTest, MalformedConversionsAreCopiedAsText) {
    EXPECT_EQ(Render(false, "%{public"), "%{public");
    EXPECT_EQ(Render(false, "%{public}y then %{public}d", 3), "%{public}y then 3");
    EXPECT_EQ(Render(false, "ends with %"), "ends with %");
    // "%n" uses up its pointer without writing through it. If the pointer were left in place, the
    // next conversion would read it instead of the 1.
    int target = 99;
    EXPECT_EQ(Render(false, "a%nb%{public}d", &target, 1), "ab1") << "%n writes nothing";
    EXPECT_EQ(target, 99);
}

// Taking the array by reference keeps its size, so sizeof(out) is the whole buffer and not that of
// a pointer. It also makes a buffer of any other length fail to compile.
Vendor::Kalvor::LogText::RenderResult RenderInto(
    char (&out)[Vendor::Kalvor::LogText::kMaxMessageLength + 1], const char* format, ...) {
    va_list args;
    va_start(args, format);
    Vendor::Kalvor::LogText::RenderResult result =
        Vendor::Kalvor::LogText::RenderMessage(out, sizeof(out), format, args, false, nullptr);
    va_end(args);
    return result;
}

TEST(LogRenderTest, LongMessagesAreCutAtTheLimit) {
    std::string big(10000, 'm');
    char out[Vendor::Kalvor::LogText::kMaxMessageLength + 1];
    Vendor::Kalvor::LogText::RenderResult result = RenderInto(out, "x%{public}s", big.c_str());
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.length, Vendor::Kalvor::LogText::kMaxMessageLength);
    EXPECT_EQ(std::strlen(out), Vendor::Kalvor::LogText::kMaxMessageLength);
    // The two cases on either side of the limit: a message of exactly that length is whole, and
    // one byte more sets the flag. The temporary strings live until the end of the full
    // expression, so the pointers stay valid during the call.
    result = RenderInto(out, "%{public}s",
                        std::string(Vendor::Kalvor::LogText::kMaxMessageLength, 'a').c_str());
    EXPECT_FALSE(result.truncated) << "exactly the limit fits";
    result = RenderInto(out, "%{public}s",
                        std::string(Vendor::Kalvor::LogText::kMaxMessageLength + 1, 'a').c_str());
    EXPECT_TRUE(result.truncated);
}

// A shown argument is escaped as the tools escape text: C1 controls (which a
// terminal acts on as it does on ESC) and bytes of invalid UTF-8, which a
// terminal that reads 8-bit controls takes as C1, are shown as escapes of
// each byte; valid UTF-8 passes.
TEST(LogRenderTest, C1ControlsAndInvalidUtf8InArgumentsAreEscaped) {
    // Some literals are split after \x9b because a hex escape takes in every hex digit that
    // follows, and the 2 of "2J" is one.
    struct Case {
        const char* what;
        std::string argument;
        std::string shown;
    } cases[] = {
        {"C1 CSI, U+009B",
         "x\xc2\x9b"
         "2Jy",
         "x\\xc2\\x9b2Jy"},
        {"first and last C1", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        {"U+00A0, the first after C1", "\xc2\xa0", "\xc2\xa0"},
        {"two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac"},
        {"a bare C1 byte (not UTF-8)",
         "\x9b"
         "2J",
         "\\x9b2J"},
        {"Latin-1 text", "caf\xe9", "caf\\xe9"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"cut by the end", "ok\xe2\x82", "ok\\xe2\\x82"},
    };
    // Both ways of showing an argument are tried, a public marker and reveal, since each must
    // escape. The closing bracket proves that rendering goes on after the argument, even when it
    // ends in half a character.
    for (const Case& c : cases) {
        EXPECT_EQ(Render(false, "[%{public}s]", c.argument.c_str()), "[" + c.shown + "]") << c.what;
        EXPECT_EQ(Render(true, "[%s]", c.argument.c_str()), "[" + c.shown + "]") << c.what;
    }
    // A single character is escaped like a string, while a hidden value shows only the
    // placeholder.
    EXPECT_EQ(Render(false, "%{public}c", 0x9b), "\\x9b");
    EXPECT_EQ(Render(false, "%{private}s", "\x9b"), "<private>");
}

// A message cut at the limit inside an argument ends before the character or
// the escape that does not fit: neither the bare first bytes of a character
// nor half an escape reach the line.
TEST(LogRenderTest, ACutNeverSplitsACharacterOrAnEscape) {
    // Each C1 byte takes four characters as an escape, so U+009B needs eight. With seven left, the
    // first escape alone would fit, but the character is dropped whole. The bare byte with one
    // place left lacks three.
    constexpr size_t kLimit = Vendor::Kalvor::LogText::kMaxMessageLength;
    struct Case {
        const char* what;
        size_t before;  // bytes of 'a' before the tail
        std::string tail;
        std::string kept;  // what of the tail the message keeps
        bool truncated;
    } cases[] = {
        {"a character that fits", kLimit - 3, "\xe2\x82\xac", "\xe2\x82\xac", false},
        {"a character one byte short", kLimit - 2, "\xe2\x82\xac", "", true},
        {"an escape that fits", kLimit - 8, "\xc2\x9b", "\\xc2\\x9b", false},
        {"the escapes of a C1 one byte short", kLimit - 7, "\xc2\x9b", "", true},
        {"an escape three bytes short", kLimit - 1, "\x9b", "", true},
    };
    char out[kLimit + 1];
    for (const Case& c : cases) {
        const std::string argument = std::string(c.before, 'a') + c.tail;
        Vendor::Kalvor::LogText::RenderResult result =
            RenderInto(out, "%{public}s", argument.c_str());
        EXPECT_EQ(std::string(out, result.length), std::string(c.before, 'a') + c.kept) << c.what;
        EXPECT_EQ(result.truncated, c.truncated) << c.what;
    }
    // Nothing after the cut: the format's text that follows stays out too.
    Vendor::Kalvor::LogText::RenderResult result =
        RenderInto(out, "%{public}s|tail", (std::string(kLimit - 2, 'a') + "\x9b").c_str());
    // The escape needs four places and two are free. The "|" after it would fit, but printing it
    // would hide that something is gone between them.
    EXPECT_EQ(std::string(out, result.length), std::string(kLimit - 2, 'a'));
    EXPECT_TRUE(result.truncated);
}

// The line shows local time, so the zone is fixed first; tzset makes the C library take up the
// changed variable.
TEST(LogLineTest, PlatformLineShape) {
    setenv("TZ", "UTC", 1);
    tzset();
    Vendor::Kalvor::LogText::LineHeader header;
    header.seconds = 1797964928;  // 2026-12-22 18:42:08 UTC
    header.milliseconds = 123;
    header.pid = 4242;
    header.tid = 4243;
    header.type = LOG_CORE;
    header.level = LOG_ERROR;
    // Appears in the line as C02b90: the last five hex digits in lower case, after the letter for
    // the log type.
    header.domain = 0xD002B90;
    header.tag = "KALVOR";
    char line[Vendor::Kalvor::LogText::kMaxLineLength + 1];
    size_t length =
        Vendor::Kalvor::LogText::FormatLine(line, sizeof(line), header, "message", false);
    EXPECT_EQ(std::string(line, length),
              "12-22 18:42:08.123  4242  4243 E C02b90/KALVOR: message\n");
    // Only level and pid change, to show that a pid of one digit is padded to the same five
    // columns. The truncation marker goes before the newline, so a cut message still ends its
    // line.
    header.level = LOG_INFO;
    header.pid = 7;
    length = Vendor::Kalvor::LogText::FormatLine(line, sizeof(line), header, "cut", true);
    EXPECT_EQ(std::string(line, length),
              "12-22 18:42:08.123     7  4243 I C02b90/KALVOR: cut...[truncated]\n");
}

// A level may be given as a letter or a word, in either case. An unset or unknown setting gives
// LOG_INFO, so a typing mistake does not silence the log.
TEST(LogLineTest, MinimumLevelSetting) {
    struct Case {
        const char* setting;
        int level;
    } cases[] = {{nullptr, LOG_INFO},  {"D", LOG_DEBUG}, {"debug", LOG_DEBUG}, {"w", LOG_WARN},
                 {"ERROR", LOG_ERROR}, {"F", LOG_FATAL}, {"loud", LOG_INFO}};
    for (const Case& c : cases) {
        EXPECT_EQ(Vendor::Kalvor::LogText::MinimumLevel(c.setting), c.level)
            << (c.setting ? c.setting : "unset");
    }
}

// HiLogPrint itself, writing to a file named by KALVOR_LOG_FILE.
class HiLogPrintTest : public ::testing::Test {
protected:
    // Clears the level and privacy settings as well, because the caller's environment or an
    // earlier test may have left them set; TearDown unsets only the file name. The file is removed
    // so that each test counts only its own lines.
    void SetUp() override {
        path_ = Vendor::Kalvor::Testing::FreshScratchPath("hilog-") + ".log";
        std::remove(path_.c_str());
        setenv("KALVOR_LOG_FILE", path_.c_str(), 1);
        unsetenv("KALVOR_LOG_LEVEL");
        unsetenv("KALVOR_LOG_PRIVATE");
    }
    void TearDown() override {
        unsetenv("KALVOR_LOG_FILE");
        std::remove(path_.c_str());
    }
    // A file that was never created cannot be opened and gives an empty list, so "nothing was
    // written" needs no separate check.
    std::vector<std::string> Lines() const {
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::string path_;
};

// Group 1 is the message. The process and thread ids are at least five columns wide, padded with
// spaces, and the pattern has to match the whole line, so stray text before the date fails.
const std::regex kLine(
    R"(\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d [ \d]{4}\d [ \d]{4}\d [DIWEF] C02b90/KALVOR: (.*))");

TEST_F(HiLogPrintTest, WritesOneLineInThePlatformShape) {
    int ret = HiLogPrint(LOG_CORE, LOG_ERROR, 0xD002B90, "KALVOR",
                         "VIDEO:[%{public}s]:[%{public}d] fopen file: %{public}s failed",
                         "SaveDataToFile", 88, "/x/y");
    EXPECT_GT(ret, 0);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
    EXPECT_EQ(match[1], "VIDEO:[SaveDataToFile]:[88] fopen file: /x/y failed");
}

// Refused calls return -1 and leave the file empty. That differs from a message below the minimum
// level, which returns 0.
TEST_F(HiLogPrintTest, RefusesBadArguments) {
    EXPECT_EQ(HiLogPrint(LOG_CORE, LOG_INFO, 1, nullptr, "x"), -1);
    EXPECT_EQ(HiLogPrint(LOG_CORE, LOG_INFO, 1, "T", nullptr), -1);
    // Only values inside the enumeration's range are valid C++; 0 to 2 are
    // inside it and name no level.
    for (int level : {0, 1, 2}) {
        EXPECT_EQ(HiLogPrint(LOG_CORE, static_cast<LogLevel>(level), 1, "T", "x"), -1) << level;
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(HiLogPrintTest, LevelAndPrivacySettings) {
    // The settings are changed between calls and must take effect at once, so HiLogPrint cannot
    // keep the values of its first call. With "E", the info message is dropped and two of the
    // three calls leave a line.
    setenv("KALVOR_LOG_LEVEL", "E", 1);
    EXPECT_EQ(HiLogPrint(LOG_CORE, LOG_INFO, 0xD002B90, "KALVOR", "hidden"), 0);
    HiLogPrint(LOG_CORE, LOG_ERROR, 0xD002B90, "KALVOR", "shown %s", "secret");
    setenv("KALVOR_LOG_PRIVATE", "show", 1);
    HiLogPrint(LOG_CORE, LOG_FATAL, 0xD002B90, "KALVOR", "shown %s", "secret");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" E C02b90/KALVOR: shown <private>"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" F C02b90/KALVOR: shown secret"), std::string::npos) << lines[1];
}

// A parameter value is logged whole ("invalid dump param: ..."): one with a
// newline or a terminal escape must show as one line, not forge another.
TEST_F(HiLogPrintTest, ControlBytesInArgumentsCannotStartALine) {
    // The value holds a newline followed by a complete, well-formed log line. Written raw it would
    // give two lines that both match the pattern, so the count of one is the real check.
    HiLogPrint(LOG_CORE, LOG_ERROR, 0xD002B90, "KALVOR",
               "VIDEO:[%{public}s]:[%{public}d] invalid dump param: %{public}s",
               "ParseDumpParameter", 62,
               "x\n12-23 09:00:00.000  1  1 E C02b90/KALVOR: forged\r\t\x1b[2J\x7f"
               "back\\slash");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
    // The newline, return, tab, ESC and DEL become escapes, while the backslash in "back\slash"
    // stays single.
    EXPECT_EQ(match[1],
              "VIDEO:[ParseDumpParameter]:[62] invalid dump param: x\\n12-23 09:00:00.000  1  1 E "
              "C02b90/KALVOR: forged\\r\\t\\x1b[2J\\x7fback\\slash");
    EXPECT_EQ(Render(false, "%{public}c|%{public}s", '\n', "\x01"), "\\n|\\x01");
}

// The host log's line carries a C1 control of a value as its escape, and
// keeps its shape: one line, the message after the tag.
TEST_F(HiLogPrintTest, C1ControlsInArgumentsReachTheLogEscaped) {
    HiLogPrint(LOG_CORE, LOG_ERROR, 0xD002B90, "KALVOR", "invalid dump param: %{public}s",
               "a\xc2\x9b"
               "31mb\x9b"
               "0mc\xc3\xa9");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
    // The C1 control loses both its bytes to escapes and the bare 0x9b its one, while the valid
    // two-byte letter at the end passes unchanged.
    EXPECT_EQ(match[1], "invalid dump param: a\\xc2\\x9b31mb\\x9b0mc\xc3\xa9");
}

TEST_F(HiLogPrintTest, LongMessageIsCutVisibly) {
    std::string big(6000, 'b');
    HiLogPrint(LOG_CORE, LOG_ERROR, 0xD002B90, "KALVOR", "%{public}s", big.c_str());
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string marker = "...[truncated]";
    ASSERT_GT(lines[0].size(), marker.size());
    // The marker ends the line, and no run of b longer than the message limit comes before it. The
    // marker is therefore added on top of the limit and takes no room from the message.
    EXPECT_EQ(lines[0].substr(lines[0].size() - marker.size()), marker);
    EXPECT_EQ(lines[0].find(std::string(Vendor::Kalvor::LogText::kMaxMessageLength + 1, 'b')),
              std::string::npos);
}

TEST_F(HiLogPrintTest, ConcurrentLinesNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. Each thread
        // logs 300 copies of its own letter, a to h.
        threads.emplace_back([t] {
            std::string payload(300, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                HiLogPrint(LOG_CORE, LOG_INFO, 0xD002B90, "KALVOR", "%{public}s", payload.c_str());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto lines = Lines();
    // The count of 1600 catches lines that were lost or joined. The comparison below catches
    // mixing inside a line, as a second letter would differ from the first.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const auto& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, kLine)) << line;
        std::string message = match[1];
        EXPECT_EQ(message, std::string(300, message[0]));
    }
}

// A log file that meets the file-size limit loses the line, and the process
// that logs lives: run in a child with SIGXFSZ at its default action, with
// threads logging at once.
TEST_F(HiLogPrintTest, LogFileAtTheFileSizeLimitDoesNotKillTheProcess) {
    // The four threads offer 40000 bytes of x alone against a limit of 4096, so most writes come
    // after the file is full and several threads can meet the limit together. The limit is set in
    // the child, which leaves this process free to write.
    pid_t child = Vendor::Kalvor::Testing::ForkUnderFileSizeLimit(4096, [] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([] {
                for (int i = 0; i < 100; ++i) {
                    HiLogPrint(LOG_CORE, LOG_ERROR, 0xD002B90, "KALVOR", "%{public}s",
                               std::string(100, 'x').c_str());
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        return 0;
    });
    ASSERT_GE(child, 0);
    int status = Vendor::Kalvor::Testing::WaitForChild(child);
    // This exit code means the limit could not be set up, so the test is skipped: the run says
    // nothing about logging.
    if (WIFEXITED(status) &&
        WEXITSTATUS(status) == Vendor::Kalvor::Testing::kFileSizeLimitUnavailable) {
        GTEST_SKIP() << "RLIMIT_FSIZE cannot be lowered here";
    }
    // Death by SIGXFSZ would show here as a signal instead of an exit, so this is checked before
    // the exit status is read.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto lines = Lines();
    // Lines from before the limit must have been kept. Each carries 100 x, so at most 40 fit, and
    // 41 would show that the limit never applied.
    EXPECT_FALSE(lines.empty());
    EXPECT_LE(lines.size() * 100, 4096u);
}

}  // namespace
