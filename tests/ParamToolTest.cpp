// kalvor-param as a user runs it: exit statuses, output and messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ParamStore.h"
#include "ProcessSupport.h"
#include "StoreBackup.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// The store of the session is root_/param, which the tool makes.
class ParamToolTest : public ToolTest {
protected:
    ParamToolTest() : ToolTest("tool-", false) {}
    void SetUp() override {
        ToolTest::SetUp();
        dir_ = root_ + "/param";
    }

    CommandResult Run(const std::string& args) { return ParamTool(args); }
    // Standard output only; standard error goes to the file `err`.
    CommandResult RunKeepingErrors(const std::string& args, const std::string& err) {
        return RunCommand("{ " + Env() + KALVOR_PARAM_TOOL + " " + args + " 2>'" + err + "'; }");
    }
    // The same under a file-size limit of `bytes`, SIGXFSZ at its default action.
    CommandResult RunLimited(const std::string& args, rlim_t bytes) {
        return RunWithFileSizeLimit(Env() + "exec " + KALVOR_PARAM_TOOL + " " + args, bytes);
    }
    void Set(const std::string& name, const std::string& value) {
        Vendor::Kalvor::Host::Status status = Vendor::Kalvor::Host::SetParameter(dir_, name, value);
        ASSERT_EQ(status, Vendor::Kalvor::Host::StoreStatus::kOk) << status.message();
    }
    // The value, byte for byte, or "<unset>".
    std::string Get(const std::string& name) {
        Vendor::Kalvor::Host::StoreReader reader;
        if (reader.Open(Store()) != Vendor::Kalvor::Host::StoreStatus::kOk) {
            return "<no store>";
        }
        char value[Vendor::Kalvor::Host::kMaxParameterValueLength];
        size_t length = 0;
        return reader.Read(name.data(), name.size(), value, &length) ? std::string(value, length)
                                                                     : "<unset>";
    }
    std::string Store() const { return Vendor::Kalvor::Host::StorePath(dir_); }
    // What the directory holds besides the store and its lock file.
    std::vector<std::string> Strays() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            if (name != "parameters.store" && name != "parameters.lock") {
                names.push_back(name);
            }
        }
        return names;
    }
    std::string dir_;
};

TEST_F(ParamToolTest, CommandsAndTheirResults) {
    struct Case {
        std::string args;
        int status;
        std::string output;  // expected whole output
    } cases[] = {
        {"get vendor.video.mntn", 1, "kalvor-param: vendor.video.mntn: not set\n"},
        {"get", 0, ""},
        {"set vendor.video.mntn setsave,0,1,30,1", 0, "vendor.video.mntn = setsave,0,1,30,1\n"},
        {"get vendor.video.mntn", 0, "setsave,0,1,30,1\n"},
        {"set debug.level ''", 0, "debug.level = \n"},
        {"get debug.level", 0, "\n"},
        {"ls vendor.", 0, "vendor.video.mntn = setsave,0,1,30,1\n"},
        {"ls", 0, "vendor.video.mntn = setsave,0,1,30,1\ndebug.level = \n"},
        {"get", 0, "vendor.video.mntn = setsave,0,1,30,1\ndebug.level = \n"},
        {"wait vendor.video.mntn", 0, "vendor.video.mntn = setsave,0,1,30,1\n"},
        {"wait vendor.video.mntn setsave,0,1,30,1 5", 0, "vendor.video.mntn = setsave,0,1,30,1\n"},
        {"wait vendor.video.mntn off 0.2", 1,
         "kalvor-param: timed out after 0.2 s waiting for vendor.video.mntn\n"},
        // "--" ends the options; what follows is a value even if it looks like one.
        {"set debug.level -- --help", 0, "debug.level = --help\n"},
        {"get -- debug.level", 0, "--help\n"},
        // Control bytes in values are shown escaped, never sent to the terminal.
        {"set debug.level \"$(printf 'a\\nb\\033[2Jc\\t')\"", 0,
         "debug.level = a\\nb\\x1b[2Jc\\t\n"},
        {"get debug.level", 0, "a\\nb\\x1b[2Jc\\t\n"},
        {"ls debug", 0, "debug.level = a\\nb\\x1b[2Jc\\t\n"},
    };
    for (const Case& c : cases) {
        CommandResult result = Run(c.args);
        EXPECT_EQ(result.status, c.status) << c.args;
        EXPECT_EQ(result.output, c.output) << c.args;
    }
}

// What save writes and restore reads back: every value byte for byte,
// whatever it holds, and what get prints reads back exactly too (a
// backslash is doubled, so "\\n" is never taken for a newline).
TEST_F(ParamToolTest, SaveAndRestoreKeepEveryByteOfEveryValue) {
    struct Case {
        std::string name;
        std::string value;
        std::string printed;     // in the backup file, and by get unless `shown` says
        std::string shown = "";  // by get, where the terminal needs escapes the file does not
    } cases[] = {
        {"plain", "setsave,0,1,30,1", "setsave,0,1,30,1"},
        {"empty", "", ""},
        {"newline", "a\nb", "a\\nb"},
        {"backslash", "back\\slash", "back\\\\slash"},
        {"backslash.n", "\\n", "\\\\n"},
        {"trailing.backslash", "end\\", "end\\\\"},
        {"escape.like", "\\x41\\t", "\\\\x41\\\\t"},
        {"controls", "\r\t\x1b[2J\x7f\x01", "\\r\\t\\x1b[2J\\x7f\\x01"},
        {"nul", std::string("a\0b", 3), "a\\x00b"},
        {"high.bytes", "caf\xc3\xa9 \xff\x80", "caf\xc3\xa9 \xff\x80", "caf\xc3\xa9 \\xff\\x80"},
        {"c1.control",
         "a\xc2\x9b"
         "2Jb",
         "a\xc2\x9b"
         "2Jb",
         "a\\xc2\\x9b2Jb"},
        {"spaces", "  both ends  ", "  both ends  "},
        {"separator", "a = b = c", "a = b = c"},
        {"comment.like", "# not a comment", "# not a comment"},
        {"longest", std::string(95, '\\'), std::string(190, '\\')},
    };
    for (const Case& c : cases) {
        Set(c.name, c.value);
        CommandResult get = Run("get " + c.name);
        EXPECT_EQ(get.status, 0) << c.name;
        EXPECT_EQ(get.output, (c.shown.empty() ? c.printed : c.shown) + "\n") << c.name;
    }
    const std::string backup = dir_ + "-backup";
    CommandResult save = Run("save '" + backup + "'");
    ASSERT_EQ(save.status, 0) << save.output;
    const std::string text = ReadFile(backup);
    for (const Case& c : cases) {
        EXPECT_NE(text.find("\n" + c.name + " = " + c.printed + "\n"), std::string::npos)
            << c.name << " in\n"
            << text;
    }

    // Changed, unset and added after the backup: restore puts back exactly
    // what was saved.
    ASSERT_EQ(Run("unset newline").status, 0);
    ASSERT_EQ(Run("unset nul").status, 0);
    Set("plain", "changed");
    Set("added.later", "x");
    CommandResult restore = Run("restore '" + backup + "'");
    ASSERT_EQ(restore.status, 0) << restore.output;
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.name), c.value) << c.name;
    }
    EXPECT_EQ(Get("added.later"), "<unset>");
    CommandResult again = Run("save '" + backup + "-again'");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(ReadFile(backup + "-again"), text) << "saved again, the same bytes";
    struct stat st;
    ASSERT_EQ(stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "values may be private";
    EXPECT_EQ(Strays(), std::vector<std::string>{});
    std::filesystem::remove(backup);
    std::filesystem::remove(backup + "-again");
}

TEST_F(ParamToolTest, UnsetRemovesTheNameAndFreesItsSlot) {
    EXPECT_EQ(Run("unset vendor.video.mntn").output, "kalvor-param: vendor.video.mntn: not set\n");
    EXPECT_FALSE(std::filesystem::exists(dir_)) << "nothing to unset creates nothing";
    ASSERT_EQ(Run("set vendor.video.mntn setsave,0,1,30,1").status, 0);
    ASSERT_EQ(Run("set debug.level 3").status, 0);
    CommandResult unset = Run("unset vendor.video.mntn");
    EXPECT_EQ(unset.status, 0);
    EXPECT_EQ(unset.output, "vendor.video.mntn unset\n");
    CommandResult get = Run("get vendor.video.mntn");
    EXPECT_EQ(get.status, 1);
    EXPECT_EQ(get.output, "kalvor-param: vendor.video.mntn: not set\n");
    EXPECT_EQ(Run("ls").output, "debug.level = 3\n");
    CommandResult twice = Run("unset vendor.video.mntn");
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.output, "kalvor-param: vendor.video.mntn: not set\n");
    EXPECT_EQ(Run("unset bad/name").status, 2);
    EXPECT_EQ(Run("unset").status, 2);
    // The freed slot takes the next new name: the file stays the same size.
    ASSERT_EQ(Run("set other.name x").status, 0);
    EXPECT_EQ(Run("ls").output, "other.name = x\ndebug.level = 3\n");
}

// The store holds 256 names and keeps the last free slot for the dump
// switch: a full store says how to free a slot, and the switch can still be
// set.
TEST_F(ParamToolTest, FullStoreSaysWhichCommandFreesASlot) {
    using Vendor::Kalvor::Host::kStoreSlotCount;
    for (uint32_t i = 0; i + 1 < kStoreSlotCount; ++i) {
        Set("p" + std::to_string(i), "v");
    }
    const std::string full =
        "parameter store full (256 names, one kept for vendor.video.mntn): "
        "'kalvor-param unset NAME' frees a slot\n";
    CommandResult more = Run("set one.more v");
    EXPECT_EQ(more.status, 1);
    EXPECT_EQ(more.output, "kalvor-param: one.more: " + full);
    CommandResult dumpSwitch = Run("set vendor.video.mntn setsave,0,1,30,1");
    EXPECT_EQ(dumpSwitch.status, 0) << dumpSwitch.output;
    EXPECT_EQ(Run("set one.more v").output, "kalvor-param: one.more: " + full);
    EXPECT_EQ(Run("unset vendor.video.mntn").status, 0);
    EXPECT_EQ(Run("set vendor.video.mntn off").status, 0) << "the switch has its slot again";
    ASSERT_EQ(Run("unset p7").status, 0);
    CommandResult freed = Run("set one.more v");
    EXPECT_EQ(freed.status, 0) << freed.output;
    EXPECT_EQ(Get("one.more"), "v");
    EXPECT_EQ(Get("p7"), "<unset>");
    EXPECT_EQ(Get("p8"), "v");
}

// Under a file-size limit a new store cannot be written: the tool says why
// (the write's own error, not one left over from an earlier call), is not
// killed by SIGXFSZ, and leaves what was there as it was.
TEST_F(ParamToolTest, WriteFailuresReportTheirOwnError) {
    const rlim_t limit = 64 * 512;  // ulimit -f 64, below a store's size
    const std::string tooLarge = std::strerror(EFBIG);
    CommandResult set = RunLimited("set vendor.video.mntn x", limit);
    EXPECT_EQ(set.signal, 0) << "killed by signal " << set.signal;
    EXPECT_EQ(set.status, 1) << set.output;
    EXPECT_NE(set.output.find(tooLarge), std::string::npos) << set.output;
    EXPECT_FALSE(std::filesystem::exists(Store()));
    EXPECT_EQ(Strays(), std::vector<std::string>{}) << "no temporary store left";

    Set("vendor.video.mntn", "new");
    CommandResult inPlace = RunLimited("set vendor.video.mntn old", limit);
    EXPECT_EQ(inPlace.status, 0) << "a set in place does not grow the file: " << inPlace.output;
    const std::string before = ReadFile(Store());
    const std::string backup = dir_ + "-backup";
    WriteFile(backup, "vendor.video.mntn = restored\n");
    CommandResult restore = RunLimited("restore '" + backup + "'", limit);
    EXPECT_EQ(restore.signal, 0) << "killed by signal " << restore.signal;
    EXPECT_EQ(restore.status, 1) << restore.output;
    EXPECT_NE(restore.output.find(tooLarge), std::string::npos) << restore.output;
    EXPECT_TRUE(ReadFile(Store()) == before) << "the old store is left whole";
    EXPECT_EQ(Get("vendor.video.mntn"), "old");
    EXPECT_EQ(Strays(), std::vector<std::string>{});

    for (int i = 0; i < 20; ++i) {
        Set("long" + std::to_string(i), std::string(90, 'v'));
    }
    CommandResult save = RunLimited("save '" + backup + "-new'", 512);
    EXPECT_EQ(save.signal, 0) << "killed by signal " << save.signal;
    EXPECT_EQ(save.status, 1) << save.output;
    EXPECT_NE(save.output.find(tooLarge), std::string::npos) << save.output;
    EXPECT_FALSE(std::filesystem::exists(backup + "-new")) << "no half-written backup";
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(dir_).parent_path())) {
        EXPECT_EQ(entry.path().string().find(backup + "-new"), std::string::npos) << entry.path();
    }
    std::filesystem::remove(backup);
}

// save writes a new regular file renamed into place: a FIFO, a device or a
// link at the name would be replaced by it (or, for a link, its target
// left to whoever planted it), so each is refused and left as it was.
TEST_F(ParamToolTest, SaveRefusesATargetThatIsNoRegularFile) {
    Set("vendor.video.mntn", "setsave,0,1,1");
    const std::string target = dir_ + "-target";
    const std::string victim = dir_ + "-victim";
    WriteFile(victim, "secret\n");
    struct Case {
        const char* what;
        std::string make;  // shell text that puts it at `target`
        std::string message;
    } cases[] = {
        {"a FIFO", "mkfifo '" + target + "'", "-target: not a regular file (a FIFO)"},
        {"a link to a file", "ln -s '" + victim + "' '" + target + "'",
         "-target: not a regular file (a symbolic link)"},
        {"a link to nothing", "ln -s '" + dir_ + "-nothing' '" + target + "'",
         "-target: not a regular file (a symbolic link)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(target);
        ASSERT_EQ(RunCommand(c.make).status, 0);
        const auto before = std::filesystem::symlink_status(target).type();
        CommandResult save = RunCommand("timeout 10 env KALVOR_PARAM_DIR='" + dir_ + "' " +
                                        KALVOR_PARAM_TOOL + " save '" + target + "'");
        EXPECT_EQ(save.status, 1) << save.output;
        EXPECT_NE(save.output.find(c.message), std::string::npos) << save.output;
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), before) << "left as it was";
        EXPECT_EQ(ReadFile(victim), "secret\n");
    }
    std::filesystem::remove(target);
    std::filesystem::remove(victim);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "-nothing"));
}

// A backup that cannot be read whole is refused, naming the line and what is
// wrong with it, and the store stays as it was.
TEST_F(ParamToolTest, RestoreRefusesAMalformedBackupNamingTheLine) {
    std::string tooMany;
    for (int i = 0; i < 256; ++i) {
        tooMany += "p" + std::to_string(i) + " = v\n";
    }
    struct Case {
        std::string content;
        std::string message;  // after "FILE:"
    } cases[] = {
        {"a = 1\nnot a line\n", "2: expected NAME = VALUE"},
        {"# comment\n\nbad/name = x\n",
         "3: invalid name 'bad/name': 1 to 96 characters of A-Z a-z 0-9 . _ -"},
        {"a = \\q\n", "1: unknown escape \\q"},
        {"a = end\\\n", "1: escape cut short at the end of the value"},
        {"a = \\x4\n", "1: \\x takes two hex digits"},
        {"a = \\x4g\n", "1: \\x takes two hex digits"},
        {"a = raw\ttab\n", "1: control byte \\t not escaped"},
        {"a = 1\r\n", "1: control byte \\r not escaped"},
        {"a = 1\nb = 2\na = 3\n", "3: a given twice (first on line 1)"},
        {"a = " + std::string(96, 'v') + "\n", "1: value longer than 95 bytes"},
        {tooMany, "256: more parameters than the store holds (255 besides vendor.video.mntn)"},
    };
    Set("a", "live");
    const std::string before = ReadFile(Store());
    const std::string backup = dir_ + "-backup";
    for (const Case& c : cases) {
        WriteFile(backup, c.content);
        CommandResult result = Run("restore '" + backup + "'");
        EXPECT_EQ(result.status, 1) << c.content;
        EXPECT_EQ(result.output, "kalvor-param: " + backup + ":" + c.message + "\n") << c.content;
        EXPECT_TRUE(ReadFile(Store()) == before) << c.content;
    }
    std::filesystem::remove(backup);
    CommandResult missing = Run("restore '" + backup + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "kalvor-param: " + backup + ": " + std::strerror(ENOENT) + "\n");
    // The switch may be given with the 255 others; a last line without its
    // newline counts; an empty backup empties the store.
    WriteFile(backup, tooMany.substr(0, tooMany.rfind("p255")) + "vendor.video.mntn = off");
    CommandResult full = Run("restore '" + backup + "'");
    EXPECT_EQ(full.status, 0) << full.output;
    EXPECT_EQ(Get("vendor.video.mntn"), "off");
    EXPECT_EQ(Get("p254"), "v");
    EXPECT_EQ(Get("a"), "<unset>");
    WriteFile(backup, "");
    EXPECT_EQ(Run("restore '" + backup + "'").status, 0);
    EXPECT_EQ(Run("ls").output, "");
    std::filesystem::remove(backup);
}

// restore reads no more than a backup can hold: a full store of the
// longest names and values, every byte escaped, reads back; a longer file
// (3 GiB, sparse: reading it whole took seconds and twice its size in
// memory), a longer standard input and a FIFO are refused at once, and the
// store stays as it was.
TEST_F(ParamToolTest, RestoreReadsNoMoreThanABackupHolds) {
    for (int i = 0; i < 255; ++i) {
        const std::string number = std::to_string(i);
        Set(std::string(96 - number.size(), 'n') + number, std::string(95, '\x01'));
    }
    Set("vendor.video.mntn", std::string(95, '\x7f'));
    const std::string backup = dir_ + "-backup";
    ASSERT_EQ(Run("save '" + backup + "'").status, 0);
    EXPECT_EQ(Run("restore '" + backup + "'").status, 0);
    const std::string before = ReadFile(Store());
    const std::string tooLong = ": longer than a backup of a full store (" +
                                std::to_string(Vendor::Kalvor::Host::kMaxBackupBytes) +
                                " bytes): not a backup\n";
    std::filesystem::resize_file(backup, uint64_t{3} << 30);
    CommandResult big = RunCommand("ulimit -t 5 && KALVOR_PARAM_DIR='" + dir_ + "' " +
                                   KALVOR_PARAM_TOOL + " restore '" + backup + "'");
    EXPECT_EQ(big.status, 1) << big.output << " (signal " << big.signal << ")";
    EXPECT_EQ(big.output, "kalvor-param: " + backup + tooLong);
    CommandResult piped =
        RunCommand("head -c " + std::to_string(Vendor::Kalvor::Host::kMaxBackupBytes + 1) +
                   " /dev/zero | tr '\\0' '#' | KALVOR_PARAM_DIR='" + dir_ + "' " +
                   KALVOR_PARAM_TOOL + " restore -");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.output, "kalvor-param: standard input" + tooLong);
    std::filesystem::remove(backup);
    ASSERT_EQ(mkfifo(backup.c_str(), 0600), 0);
    CommandResult fifo = RunCommand("timeout 20 env KALVOR_PARAM_DIR='" + dir_ + "' " +
                                    KALVOR_PARAM_TOOL + " restore '" + backup + "'");
    EXPECT_EQ(fifo.status, 1) << "refused, not waited on";
    EXPECT_EQ(fifo.output, "kalvor-param: " + backup + ": not a regular file (a FIFO)\n");
    std::filesystem::remove(backup);
    EXPECT_TRUE(ReadFile(Store()) == before);
}

// Setting a parameter prints the advice of SwitchAdvice (tabled in its own
// test) on standard error, after the line it is about, and sets the value
// all the same with exit status 0.
TEST_F(ParamToolTest, AdviceGoesToStandardErrorAndTheValueIsSetAllTheSame) {
    struct Case {
        const char* name;
        const char* text;
        const char* advice;  // the whole of standard error
    } cases[] = {
        {"vendor.video.mntn", "setsave,0,1,30,1", ""},
        {"vendor.video.mntn", "setsave,1,3O,1",
         "kalvor-param: warning: vendor.video.mntn: the frame count \"3O\" is read as 3: codecs "
         "ignore \"O\" after the digits\n"},
        {"vendor.video.mntn", "setsave,2,5,0",
         "kalvor-param: warning: vendor.video.mntn: the switch already holds this text: codecs "
         "do not re-arm for it; give a different text (any difference counts, such as text "
         "before setsave)\n"},
        {"vendor.video.mntn", "setsave,off",
         "kalvor-param: vendor.video.mntn: switches dumping off\n"},
        {"vendor.video.mtnn", "setsave,0,1,30,1",
         "kalvor-param: warning: vendor.video.mtnn: codecs read the dump switch from "
         "vendor.video.mntn only, never from this name: did you mean vendor.video.mntn?\n"},
        {"some.name", "off", ""},
    };
    const std::string err = dir_ + "-stderr";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Set("vendor.video.mntn", "setsave,2,5,0");
        CommandResult run =
            RunKeepingErrors(std::string("set ") + c.name + " -- '" + c.text + "'", err);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, std::string(c.name) + " = " + c.text + "\n");
        EXPECT_EQ(Get(c.name), c.text);
        EXPECT_EQ(ReadFile(err), c.advice);
    }
    std::remove(err.c_str());
}

// explain prints what SwitchAdvice explains, and exits 1 when nothing dumps.
TEST_F(ParamToolTest, ExplainExitsWithOneWhenTheTextArmsNothing) {
    struct Case {
        const char* text;
        int status;
        const char* expected;
    } cases[] = {
        {"setsave,0,1,30,1", 0,
         "setsave,0,1,30,1\n"
         "  module 0: its next 30 frames, one growing file per stream (save type 1)\n"
         "  module 1: its next 30 frames, one growing file per stream (save type 1)\n"},
        {"setsave,20,-1,1", 1,
         "setsave,20,-1,1\n  module 20: outside 0..11, nothing dumps\n"
         "kalvor-param: the text arms nothing\n"},
        {"setsave,off", 1,
         "setsave,off\n  switches dumping off\nkalvor-param: the text arms nothing\n"},
    };
    for (const Case& c : cases) {
        CommandResult run = Run(std::string("explain -- '") + c.text + "'");
        EXPECT_EQ(run.status, c.status) << c.text;
        EXPECT_EQ(run.output, c.expected);
    }
    EXPECT_EQ(Get("vendor.video.mntn"), "<no store>") << "explain sets nothing";
}

TEST_F(ParamToolTest, BadUsageExitsWithTwoAndSaysWhatWasWrong) {
    struct Case {
        std::string args;
        std::string message;  // expected first line
    } cases[] = {
        {"", "usage: kalvor-param COMMAND [ARGS]"},
        {"frob", "kalvor-param: unknown command 'frob'"},
        {"set onlyname", "kalvor-param: usage: kalvor-param set NAME VALUE"},
        {"get a b", "kalvor-param: usage: kalvor-param get [NAME]"},
        {"set bad/name x",
         "kalvor-param: 'bad/name': invalid name: 1 to 96 characters of A-Z a-z 0-9 . _ -"},
        {"set name " + std::string(96, 'v'),
         "kalvor-param: name: value longer than 95 bytes (96 bytes)"},
        {"set " + std::string(97, 'n') + " v", "kalvor-param: '" + std::string(97, 'n') +
                                                   "': invalid name: 1 to 96 characters of A-Z "
                                                   "a-z 0-9 . _ -"},
        {"wait name value soon",
         "kalvor-param: 'soon': the timeout is a number of seconds above 0"},
        {"wait name value 0", "kalvor-param: '0': the timeout is a number of seconds above 0"},
        // Numbers are read strictly.
        {"wait name value ' 5'", "kalvor-param: ' 5': the timeout is a number of seconds above 0"},
        {"wait name value 5x", "kalvor-param: '5x': the timeout is a number of seconds above 0"},
        {"wait name value 0x10",
         "kalvor-param: '0x10': the timeout is a number of seconds above 0"},
        {"unset", "kalvor-param: usage: kalvor-param unset NAME"},
        {"save", "kalvor-param: usage: kalvor-param save FILE"},
        {"restore a b", "kalvor-param: usage: kalvor-param restore FILE"},
        {"get --frame=3", "kalvor-param: unknown option '--frame'"},
    };
    for (const Case& c : cases) {
        CommandResult result = Run(c.args);
        EXPECT_EQ(result.status, 2) << c.args;
        EXPECT_EQ(result.output.substr(0, result.output.find('\n')), c.message) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_)) << "refused sets create nothing";
}

TEST_F(ParamToolTest, HelpOnEachCommand) {
    struct Case {
        const char* args;
        const char* usage;  // the first line, each command's own synopsis
    } cases[] = {
        {"--help", "usage: kalvor-param COMMAND [ARGS]\n"},
        {"-h", "usage: kalvor-param COMMAND [ARGS]\n"},
        {"get --help", "usage: kalvor-param get [NAME]\n"},
        {"set --help", "usage: kalvor-param set NAME VALUE\n"},
        {"ls -h", "usage: kalvor-param ls [PREFIX]\n"},
        {"wait --help", "usage: kalvor-param wait NAME [VALUE] [TIMEOUT_S]\n"},
        {"unset --help", "usage: kalvor-param unset NAME\n"},
        {"save --help", "usage: kalvor-param save FILE\n"},
        {"restore --help", "usage: kalvor-param restore FILE\n"},
        {"explain --help", "usage: kalvor-param explain VALUE\n"},
    };
    for (const Case& c : cases) {
        CommandResult result = Run(c.args);
        EXPECT_EQ(result.status, 0) << c.args;
        EXPECT_EQ(result.output.rfind(c.usage, 0), 0u) << c.args << ": " << result.output;
    }
}

// --help after a command (anywhere before '--') describes that command;
// --version names the project's version.
TEST_F(ParamToolTest, HelpAfterACommandAndVersion) {
    CommandResult help = Run("set vendor.video.mntn --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: kalvor-param set NAME VALUE\n", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("Exit status:"), std::string::npos) << help.output;
    EXPECT_FALSE(std::filesystem::exists(dir_)) << "help sets nothing";
    CommandResult version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("kalvor-param ", 0), 0u) << version.output;
    EXPECT_NE(version.output.find('.'), std::string::npos) << version.output;
}

TEST_F(ParamToolTest, WaitReturnsWhenAnotherProcessSetsTheValue) {
    std::string later = "(sleep 0.3; KALVOR_PARAM_DIR='" + dir_ + "' " + KALVOR_PARAM_TOOL +
                        " set vendor.video.mntn armed >/dev/null) &";
    ASSERT_EQ(std::system(later.c_str()), 0);
    CommandResult result = Run("wait vendor.video.mntn armed 10");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "vendor.video.mntn = armed\n");
}

TEST_F(ParamToolTest, UnusableStoresAreNamedWithWhatIsWrong) {
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    const std::string store = Vendor::Kalvor::Host::StorePath(dir_);
    std::ofstream(store) << "not a store";
    for (const char* args : {"get", "get vendor.video.mntn", "ls"}) {
        CommandResult result = Run(args);
        EXPECT_EQ(result.status, 1) << args;
        EXPECT_EQ(result.output, "kalvor-param: " + store + ": not a parameter store\n") << args;
    }
    // A store that cannot be used is replaced by the setter.
    CommandResult set = Run("set vendor.video.mntn x");
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(Run("get vendor.video.mntn").output, "x\n");
    std::filesystem::permissions(dir_, std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    CommandResult result = Run("get");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "kalvor-param: " + dir_ + ": directory writable by group or others (chmod 700 it)\n");
}

// A KALVOR_PARAM_DIR of separators only names no directory: every command
// says what the variable holds instead of a message about an empty name.
TEST_F(ParamToolTest, AParameterDirectoryOfSeparatorsOnlyIsNamed) {
    for (const char* args :
         {"set vendor.video.mntn off", "get vendor.video.mntn", "unset x", "save -"}) {
        SCOPED_TRACE(args);
        CommandResult result =
            RunCommand(std::string("KALVOR_PARAM_DIR=//// ") + KALVOR_PARAM_TOOL + " " + args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.output.find("KALVOR_PARAM_DIR=////: no parameter directory (only "
                                     "separators); name one"),
                  std::string::npos)
            << result.output;
    }
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
