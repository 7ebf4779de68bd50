/*
 * Checks how the text of the dump switch turns into a table of module numbers, frame counts and
 * save types, and what is logged on the way. Tests set the text with SetSwitch, then call
 * GetDumpParameter directly through Read or let SaveFrameData pick the text up through Frame;
 * DataDumpTestPeer exposes the resulting table and the last text seen. A change of text is what
 * triggers a new parse, so a test that expects a message has to change the text first, and one
 * that counts messages clears the log after its setup. The last two tests cover the integer
 * conversion by itself.
 */
#include <climits>
#include <cstring>

#include "DecimalField.h"
#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// The formats are compared as written, placeholders included; the values are checked apart from
// them, as strings in the order of the placeholders.
constexpr const char* kModuleFormat =
    "dump module[%{public}d], dumpFrameCount[%{public}d], saveType[%{public}d]";
constexpr const char* kInOutFormat =
    "dump in and out data, dumpFrameCount[%{public}d], saveType[%{public}d]";
constexpr const char* kInvalidFormat = "invalid dump param: %{public}s";

// key -> {dumpFrameCount, saveType}
using Table = std::map<int32_t, std::pair<int32_t, int32_t>>;

// Copies the entries into plain pairs in an ordered map, so one EXPECT_EQ against a literal checks
// keys, counts and save types together.
Table TableOf(const Vendor::Kalvor::DataDump& dump) {
    Table table;
    for (const auto& entry : DataDumpTestPeer::Table(dump)) {
        table[entry.first] = {entry.second.dumpFrameCount, entry.second.saveType};
    }
    return table;
}

class DumpSwitchTest : public DumpTest {
protected:
    void Read() { DataDumpTestPeer::GetDumpParameter(*dump_); }
    // A frame of module `module` at a port that dumps into one appended file.
    void Frame(int module) {
        // One byte a frame, so the length of the appended file is the number of frames saved.
        static const char kByte = 'f';
        Vendor::Kalvor::SaveFrameDataParameter parameter;
        parameter.moduleId = static_cast<MntnDataModuleIdType>(module);
        parameter.size = 1;
        dump_->SaveFrameData(&kByte, "DECODER_INPUT", parameter);
    }
};

struct Expected {
    int level;  // 0: no message
    const char* function;
    const char* format;
    std::vector<std::string> args;
};

// The integers and the table are kept apart because a value can parse well and still arm nothing:
// setsave,1,2 yields {1, 2} and an empty table.
struct SwitchCase {
    std::string value;
    std::vector<int32_t> integers;  // as parsed, before any action on them
    Table table;
    Expected message;
};

const Expected kNone{0, "", "", {}};

Expected Module(std::vector<std::string> args) {
    return {LOG_INFO, "GetDumpParameter", kModuleFormat, std::move(args)};
}
// The four-integer message carries the count and the save type; the two module numbers are not in
// it.
Expected InOut(std::vector<std::string> args) {
    return {LOG_INFO, "GetDumpParameter", kInOutFormat, std::move(args)};
}
Expected Invalid(const std::string& value) {
    return {LOG_ERROR, "ParseDumpParameter", kInvalidFormat, {value}};
}

TEST_F(DumpSwitchTest, ValuesAndTheirEffect) {
    // Three integers make one entry: module, count, type. Four make two entries sharing count and
    // type: 0,1,100,1 gives keys 0 and 1, both {100, 1}, while in 3,3,50,0 the equal keys fall
    // together into one. Two or five integers parse but leave the table empty, without a message.
    const SwitchCase cases[] = {
        {"setsave,1,2,3", {1, 2, 3}, {{1, {2, 3}}}, Module({"1", "2", "3"})},
        {"setsave,2,30,1", {2, 30, 1}, {{2, {30, 1}}}, Module({"2", "30", "1"})},
        {"setsave,0,1,100,1", {0, 1, 100, 1}, {{0, {100, 1}}, {1, {100, 1}}}, InOut({"100", "1"})},
        {"setsave,3,3,50,0", {3, 3, 50, 0}, {{3, {50, 0}}}, InOut({"50", "0"})},
        {"trace setsave,5,10,0", {5, 10, 0}, {{5, {10, 0}}}, Module({"5", "10", "0"})},
        {"setsave, 2,+30,1x", {2, 30, 1}, {{2, {30, 1}}}, Module({"2", "30", "1"})},
        {"setsave,1,2", {1, 2}, {}, kNone},
        {"setsave,1,2,3,4,5", {1, 2, 3, 4, 5}, {}, kNone},
        {"setsave,5", {}, {}, kNone},
        {"setsave,", {}, {}, kNone},
        {"SETSAVE,1,2,3", {}, {}, Invalid("SETSAVE,1,2,3")},
        // A field that cannot be converted arms nothing and is reported once.
        {"setsave,1,2,3,", {}, {}, Invalid("setsave,1,2,3,")},
        {"setsave,1,,3", {}, {}, Invalid("setsave,1,,3")},
        {"setsave,1, ,3", {}, {}, Invalid("setsave,1, ,3")},
        {"setsave,1,2,x3", {}, {}, Invalid("setsave,1,2,x3")},
        {"setsave,1,2147483648,1", {}, {}, Invalid("setsave,1,2147483648,1")},
        {"setsave,1,99999999999999999999,1", {}, {}, Invalid("setsave,1,99999999999999999999,1")},
        // Stored as given: negative keys, keys beyond the bound, counts of 0.
        {"setsave,-1,5,1", {-1, 5, 1}, {{-1, {5, 1}}}, Module({"-1", "5", "1"})},
        {"setsave,40,0,-7", {40, 0, -7}, {{40, {0, -7}}}, Module({"40", "0", "-7"})},
        {"setsave,1,-2147483648,2147483647",
         {1, INT32_MIN, INT32_MAX},
         {{1, {INT32_MIN, INT32_MAX}}},
         Module({"1", "-2147483648", "2147483647"})},
        {"setsave,0x10,1,1", {0, 1, 1}, {{0, {1, 1}}}, Module({"0", "1", "1"})},
        {"setsave,setsave,7,1,0", {}, {}, Invalid("setsave,setsave,7,1,0")},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<int32_t> integers;
        // The parser gets an object of its own, so the direct parse cannot change the remembered
        // text or the table that the full read is checked on.
        auto parser = DataDumpTestPeer::Create();
        DataDumpTestPeer::ParseDumpParameter(*parser, c.value, integers);
        EXPECT_EQ(integers, c.integers);

        auto dump = DataDumpTestPeer::Create();
        // The direct parse above already logs a refused value; without this the count below would
        // be 2 instead of 1.
        TestPlatform::ClearLogs();
        SetSwitch(c.value);
        DataDumpTestPeer::GetDumpParameter(*dump);
        EXPECT_EQ(TableOf(*dump), c.table);
        // The text is remembered even when it is refused, which is what keeps a bad value from
        // being reported again on the next read.
        EXPECT_EQ(DataDumpTestPeer::LastParameter(*dump), c.value);
        auto logs = TestPlatform::Logs();
        ASSERT_EQ(logs.size(), c.message.level == 0 ? 0u : 1u);
        if (!logs.empty()) {
            ExpectMessage(logs.back(), c.message.level, c.message.function, c.message.format,
                          c.message.args);
        }
    }
}

TEST_F(DumpSwitchTest, UnsetAtStartChangesNothing) {
    for (int i = 0; i < 3; ++i) {
        Read();
    }
    EXPECT_TRUE(TableOf(*dump_).empty());
    EXPECT_TRUE(TestPlatform::Logs().empty());
    // The property is asked for on each read, even while nothing changes; the comparison comes
    // after the query.
    EXPECT_EQ(TestPlatform::GetPropertyCalls(), 3);
    SetSwitch("");
    Read();
    EXPECT_TRUE(TestPlatform::Logs().empty()) << "an empty value equals the initial one";
}

TEST_F(DumpSwitchTest, RefusedValueIsReportedOncePerChange) {
    SetSwitch("dump everything");
    for (int i = 0; i < 5; ++i) {
        Read();
    }
    // The new text begins with the old one, so this also shows that the whole text is compared.
    SetSwitch("dump everything, please");
    Read();
    Read();
    SetSwitch("setsave,1,,2");
    Read();
    Read();
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0].args.back(), "dump everything");
    EXPECT_EQ(logs[1].args.back(), "dump everything, please");
    EXPECT_EQ(logs[2].args.back(), "setsave,1,,2");
    EXPECT_EQ(DataDumpTestPeer::LastParameter(*dump_), "setsave,1,,2");
}

TEST_F(DumpSwitchTest, EmptyValueAfterAnArmedOneSwitchesOffWithOneMessage) {
    SetSwitch("setsave,1,2,3");
    Read();
    // Drops the message of the arming read, so that the one counted below comes from the empty
    // value.
    TestPlatform::ClearLogs();
    SetSwitch("");
    Read();
    Read();
    EXPECT_TRUE(TableOf(*dump_).empty());
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    ExpectMessage(logs[0], LOG_ERROR, "ParseDumpParameter", kInvalidFormat, {""});
}

TEST_F(DumpSwitchTest, ChangeWithoutThreeOrFourIntegersEmptiesTheTableSilently) {
    for (const char* value : {"setsave,1,2", "setsave,1,2,3,4,5", "setsave,", "setsave,9"}) {
        // Arms two entries again in each round, so an empty table afterwards is the work of the
        // value under test and not a leftover of the round before.
        SetSwitch("setsave,0,1,100,1");
        Read();
        ASSERT_EQ(TableOf(*dump_).size(), 2u);
        TestPlatform::ClearLogs();
        SetSwitch(value);
        Read();
        EXPECT_TRUE(TableOf(*dump_).empty()) << value;
        EXPECT_TRUE(TestPlatform::Logs().empty()) << value;
    }
}

TEST_F(DumpSwitchTest, NewValueReplacesEveryOldEntry) {
    SetSwitch("setsave,0,1,100,1");
    Read();
    SetSwitch("setsave,4,3,0");
    Read();
    EXPECT_EQ(TableOf(*dump_), (Table{{4, {3, 0}}}));
}

TEST_F(DumpSwitchTest, SameTextDoesNotRestoreTheCountAndAnyDifferenceRearms) {
    // No Read is needed here: the first Frame picks up the switch itself and then uses one of the
    // 10 frames, so four frames leave 6.
    SetSwitch("setsave,5,10,0");
    for (int i = 0; i < 4; ++i) {
        Frame(5);
    }
    EXPECT_EQ(TableOf(*dump_), (Table{{5, {6, 0}}}));
    Read();
    EXPECT_EQ(TableOf(*dump_), (Table{{5, {6, 0}}})) << "the same text restores nothing";

    TestPlatform::ClearLogs();
    SetSwitch("trace setsave,5,10,0");
    // This frame first restores the count to 10 and then uses one, hence 9. The file gains its
    // fifth byte, as arming again does not start it anew.
    Frame(5);
    EXPECT_EQ(TableOf(*dump_), (Table{{5, {9, 0}}})) << "text before the prefix counts as a change";
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 1u);
    ExpectMessage(logs[0], LOG_INFO, "GetDumpParameter", kModuleFormat, {"5", "10", "0"});
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_005_img_DECODER_INPUT.bin")), "fffff");
}

TEST_F(DumpSwitchTest, RefusedTextLeavesDumpingOffUntilTheNextChange) {
    SetSwitch("setsave,5,10,0");
    Frame(5);
    SetSwitch("setsave,5,10,0,");
    Frame(5);
    Frame(5);
    EXPECT_TRUE(TableOf(*dump_).empty());
    // The same text as at the start arms again because the refused text came between. The file
    // holds the first and the last frame; the two in the middle left nothing.
    SetSwitch("setsave,5,10,0");
    Frame(5);
    EXPECT_EQ(ReadFile(DumpFile("mntn_usr_005_img_DECODER_INPUT.bin")), "ff");
}

TEST(DecimalFieldTest, ConvertsLikeTheStandardConversion) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},
        {" \t\n\v\f\r5", true, 5},
        {"+7", true, 7},
        {"-0", true, 0},
        {"2x", true, 2},
        {"1 2", true, 1},
        {"0x10", true, 0},
        {"0000000000000000000012", true, 12},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"x1", false, 0},
        {"+", false, 0},
        {"- 1", false, 0},
        {"+-1", false, 0},
    };
    for (const Case& c : cases) {
        // A value no case expects, so a failed conversion is also shown to leave the output
        // untouched.
        int32_t value = -99;
        bool ok = ParseDecimalField(c.text, std::strlen(c.text), value);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -99) << '"' << c.text << '"';
    }
}

TEST(DecimalFieldTest, StopsAtTheGivenLength) {
    int32_t value = 0;
    EXPECT_TRUE(ParseDecimalField("123456", 3, value));
    EXPECT_EQ(value, 123);
    // The digit lies just past the given length, so the two blanks alone are seen and nothing
    // converts.
    EXPECT_FALSE(ParseDecimalField("  7", 2, value));
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
