// kalvor-dump hdr: HDR logs of records written by the tests' bit writer,
// as a table and as the HDR10+ metadata JSON; lines that are no record
// named by line and byte while the others still print.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Hdr10PlusWriter.h"
#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Bytes = std::vector<uint8_t>;
using Testing::CommandResult;
using Testing::EveryField;
using Testing::ProfileA;
using Testing::ProfileB;
using Testing::RunCommand;
using Testing::WriteFile;
using Testing::WriteHdr10Plus;

// A line of the HDR log as the library writes it.
std::string Line(const Bytes& bytes) {
    // to_string takes the byte as an integer, so 181 becomes the digits 181 and not a character. A
    // space follows the last number too: the bytes 181, 0 give "181 0 " and the newline, and no
    // bytes at all give a bare newline.
    std::string text;
    for (uint8_t byte : bytes) {
        text += std::to_string(byte) + " ";
    }
    return text + "\n";
}

// Encodes the record first, so records and hand-made bytes share one text form.
std::string Line(const Tools::Hdr10PlusRecord& record) {
    return Line(WriteHdr10Plus(record));
}

// The record's encoding stopped after `length` bytes. The length has to be below the encoded size,
// since resize would pad a longer one with zeros rather than cut it.
Bytes Cut(const Tools::Hdr10PlusRecord& record, size_t length) {
    Bytes bytes = WriteHdr10Plus(record);
    bytes.resize(length);
    return bytes;
}

// Runs the tool on a log that each test writes for itself; SetUp only settles the path.
class DumpHdrTest : public Testing::ToolTest {
protected:
    DumpHdrTest() : ToolTest("dump-hdr-", false) {}
    void SetUp() override {
        ToolTest::SetUp();
        log_ = root_ + "/video_hdr_dyn_data.txt";
    }
    // Standard output alone; standard error in `errors`.
    CommandResult Hdr(const std::string& args, std::string* errors = nullptr) {
        // The braces keep standard error apart from the 2>&1 that follows.
        CommandResult result = RunCommand("{ " + std::string(KALVOR_DUMP_TOOL) + " hdr " + args +
                                          " 2>'" + root_ + "/stderr'; }");
        // The shell truncates the stderr file at each run, so `errors` holds what this run said
        // and nothing from an earlier call in the same test.
        if (errors != nullptr) {
            *errors = Testing::ReadFile(root_ + "/stderr");
        }
        return result;
    }
    // The file name is the one the tool looks for in a dump directory, which lets
    // DefaultLogIsTheDumpDirectorys reach the same file through KALVOR_DUMP_DIR.
    std::string log_;
};

TEST_F(DumpHdrTest, TableShowsEveryFieldOfEveryWindow) {
    WriteFile(log_, Line(ProfileB()) + Line(EveryField()) + Line(ProfileA()));
    std::string errors;
    CommandResult result = Hdr("'" + log_ + "'", &errors);
    EXPECT_EQ(result.status, 0) << errors;
    EXPECT_EQ(errors, "");
    // The whole text is compared, so padding and column widths count as much as the values.
    EXPECT_EQ(
        result.output,
        "LINE   W PROFILE VER TARGET_CD/M2 MAXSCL_LINEAR           MAXSCL_CD/M2            "
        "AVGRGB_LINEAR AVGRGB_CD/M2 BRIGHT_% KNEE_X,Y_%    SAT_WEIGHT  ANCHORS_%  "
        "DISTRIBUTION_%:LINEAR  TARGET_PEAK  MASTERING_PEAK  WINDOW\n"
        "1      0 B         1          400 0.17830,0.16895,0.14252 1783.0,1689.5,1425.2          "
        "0.01037        103.7      0.1 0.24,0.49              -  "
        "10.0,20.0,30.0,40.1,50.0,60.0,70.1,80.1,90.1  "
        "1:0.00000,5:0.00000,10:0.00003,25:0.00003,50:0.00004,75:0.00004,90:0.00005,95:0.00007,99:"
        "0.00010  -  -  -\n"
        "2      0 N/A       0        10000 0.17830,0.16895,0.14252 1783.0,1689.5,1425.2          "
        "0.01037        103.7      0.1 0.24,0.49          7.875  "
        "10.0,20.0,30.0,40.1,50.0,60.0,70.1,80.1,90.1  "
        "1:0.00000,5:0.00000,10:0.00003,25:0.00003,50:0.00004,75:0.00004,90:0.00005,95:0.00007,99:"
        "0.00010  2x3:0,1,7,8,14,15  3x2:15,9,3,0,4,12  -\n"
        "2      1 N/A       0        10000 1.31071,0.00001,0.99999 13107.1,0.1,9999.9            "
        "1.31071      13107.1    102.3 100.00,100.00          -  "
        "100.0,94.1,88.3,82.4,76.5,70.7,64.8,58.9,53.1,47.2,41.3,35.5,29.6,23.8,17.9  "
        "0:1.31071,9:1.31070,18:1.31069,27:1.31068,36:1.31067,45:1.31066,54:1.31065,63:1.31064,72:"
        "1.31063,81:1.31062,90:1.31061,99:1.31060,108:1.31059,117:1.31058,126:1.31057  "
        "2x3:0,1,7,8,14,15  3x2:15,9,3,0,4,12  10,20-65535,1078 ellipse=961,540 rot=180 "
        "axes=101,400,299 overlap=0\n"
        "2      2 N/A       0        10000 0.00000,0.00005,0.00000 0.0,0.5,0.0                   "
        "0.00000          0.0      0.0 -                  1.000  -  none  2x3:0,1,7,8,14,15  "
        "3x2:15,9,3,0,4,12  20,40-65535,1077 ellipse=962,540 rot=255 axes=102,400,298 overlap=1\n"
        "3      0 A         1            0 0.03000,0.00000,0.00000 300.0,0.0,0.0                 "
        "0.00000          0.0      0.0 -                      -  -  "
        "1:0.00010,50:0.00200,99:0.02900  -  -  -\n");
}

// A cut record is reported at the byte where the unfinished field begins. Cut to 20 bytes,
// ProfileB has 160 bits; with 2 left the reader stands at bit 158, which is in byte 19. Cut to 3
// bytes, none are left and the position is byte 3, just past the end.
TEST_F(DumpHdrTest, LinesThatAreNoRecordAreNamedAndTheOthersPrint) {
    // ProfileB encodes to 64 bytes, numbered 0 to 63, so the two zeros added here are reported
    // from byte 64.
    Bytes trailing = WriteHdr10Plus(ProfileB());
    trailing.insert(trailing.end(), {0, 0});
    // Starts as a valid record and is refused for its length alone.
    Bytes longRecord = WriteHdr10Plus(ProfileB());
    longRecord.resize(5000, 0);
    // As long as longRecord but with a wrong first byte: the expected message names the country
    // code, so what the line is gets decided before its length is judged.
    Bytes longForeign(5000, 7);
    // A case's position is its line in the log: case i is line i + 1. Adding or moving one shifts
    // the line numbers and the count expected after the loop. The unterminated line has to stay
    // last, or the next case would run on from it.
    const struct {
        std::string line;
        const char* problem;  // nullptr: a record
    } cases[] = {
        {Line(ProfileB()), nullptr},
        {Line({0xB5, 0x00, 0x31, 0x47, 0x41, 0x39, 0x34, 0x03}),
         "not HDR10+ at byte 1: itu_t_t35_terminal_provider_code is 0x0031"},
        {Line(Cut(ProfileB(), 3)),
         "cut short at byte 3: itu_t_t35_terminal_provider_oriented_code needs 16 bits, 0 are "
         "left"},
        {Line(Cut(ProfileB(), 20)),
         "cut short at byte 19: distribution_maxrgb_percentages[0][0] needs 7 bits, 2 are left"},
        {Line(Cut(EveryField(), 40)),
         "cut short at byte 39: semimajor_axis_internal_ellipse[2] needs 16 bits, 5 are left"},
        {Line(trailing), "malformed at byte 64: 2 bytes after the record's end"},
        {"\n", "an empty line, no record"},
        {"181 0 600 0\n", "byte 2 is '600', not a number from 0 to 255"},
        {Line(longRecord), "malformed: 5000 bytes, more than an HDR10+ record holds"},
        {Line(longForeign), "not HDR10+ at byte 0: itu_t_t35_country_code is 0x07"},
        {Line(ProfileA()), nullptr},
        {"181 0 60 0 1 4 1 6", "the log ends inside this line (8 bytes): a write cut off"},
    };
    std::string log;
    for (const auto& c : cases) {
        // No separator is added, as each case brings its own newline or deliberately has none.
        log += c.line;
    }
    WriteFile(log_, log);
    std::string errors;
    CommandResult result = Hdr("'" + log_ + "'", &errors);
    // One unreadable line is enough for status 1, even though the good records are printed.
    EXPECT_EQ(result.status, 1);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const std::string line = std::to_string(i + 1);
        const bool row = result.output.find("\n" + line + " ") != std::string::npos;
        // Checked both ways: a record must have its row, and a line with a problem must have none.
        EXPECT_EQ(row, cases[i].problem == nullptr) << line << "\n" << result.output;
        if (cases[i].problem != nullptr) {
            EXPECT_NE(
                errors.find("kalvor-dump: " + log_ + ": line " + line + ": " + cases[i].problem),
                std::string::npos)
                << line << "\n"
                << errors;
        }
    }
    EXPECT_NE(result.output.find("\n1      0 B "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\n11     0 A "), std::string::npos) << result.output;
    // The empty line and the cut-off one count as records here: 12 cases less the two good ones.
    EXPECT_NE(errors.find("kalvor-dump: " + log_ + ": 10 of 12 records not read\n"),
              std::string::npos)
        << errors;
}

// Unlike the table, the JSON carries the codes unscaled: AverageRGB is 1037 where the table prints
// 0.01037, and KneePointX is 10 where it prints 0.24.
TEST_F(DumpHdrTest, JsonOfOneRecordInTheMetadataLayout) {
    WriteFile(log_, Line(ProfileB()));
    CommandResult result = Hdr("--json '" + log_ + "'");
    EXPECT_EQ(result.status, 0);
    // KALVOR_VERSION is joined to its neighbours as a string literal, so the expected text follows
    // the build's version.
    EXPECT_EQ(result.output,
              "{\n"
              "  \"JSONInfo\": {\n"
              "    \"HDR10plusProfile\": \"B\",\n"
              "    \"Version\": \"1.0\"\n"
              "  },\n"
              "  \"SceneInfo\": [\n"
              "    {\n"
              "      \"BezierCurveData\": {\n"
              "        \"Anchors\": [102, 205, 307, 410, 512, 614, 717, 819, 922],\n"
              "        \"KneePointX\": 10,\n"
              "        \"KneePointY\": 20\n"
              "      },\n"
              "      \"LuminanceParameters\": {\n"
              "        \"AverageRGB\": 1037,\n"
              "        \"LuminanceDistributions\": {\n"
              "          \"DistributionIndex\": [1, 5, 10, 25, 50, 75, 90, 95, 99],\n"
              "          \"DistributionValues\": [0, 0, 3, 3, 4, 4, 5, 7, 10]\n"
              "        },\n"
              "        \"MaxScl\": [17830, 16895, 14252]\n"
              "      },\n"
              "      \"NumberOfWindows\": 1,\n"
              "      \"TargetedSystemDisplayMaximumLuminance\": 400,\n"
              "      \"SceneFrameIndex\": 0,\n"
              "      \"SceneId\": 0,\n"
              "      \"SequenceFrameIndex\": 0\n"
              "    }\n"
              "  ],\n"
              "  \"SceneInfoSummary\": {\n"
              "    \"SceneFirstFrameIndex\": [0],\n"
              "    \"SceneFrameNumbers\": [1]\n"
              "  },\n"
              "  \"ToolInfo\": {\n"
              "    \"Tool\": \"kalvor-dump\",\n"
              "    \"Version\": \"" KALVOR_VERSION
              "\",\n"
              "    \"Order\": \"call order\"\n"
              "  }\n"
              "}\n");
}

// A scene ends where a record differs from the one before, and at a line
// that is no record; the JSON stays whole when one is left out.
TEST_F(DumpHdrTest, JsonScenesAndTheLogsProfile) {
    // One changed component, 17830 to 20000, is all that sets this record apart, and it is enough
    // to start a new scene.
    Tools::Hdr10PlusRecord brighter = ProfileB();
    brighter.windows[0].maxscl[0] = 20000;
    // Counted from 0, the bad line is frame 3. It splits the equal records at 2 and 4 into
    // separate scenes, giving scenes that start at 0, 2 and 4 with 2, 1 and 2 frames.
    WriteFile(log_, Line(ProfileB()) + Line(ProfileB()) + Line(brighter) + "1 2 3\n" +
                        Line(brighter) + Line(brighter));
    std::string errors;
    CommandResult result = Hdr("--json '" + log_ + "'", &errors);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(errors,
              "kalvor-dump: " + log_ +
                  ": line 4: not HDR10+ at byte 0: itu_t_t35_country_code is " +
                  "0x01 (HDR10+: country 0xB5, provider 0x003C, oriented code 0x0001, application "
                  "4)\nkalvor-dump: " +
                  log_ + ": 1 of 6 records not read\n");
    EXPECT_NE(result.output.find("\"HDR10plusProfile\": \"B\""), std::string::npos);
    EXPECT_NE(result.output.find("    \"SceneFirstFrameIndex\": [0, 2, 4],\n"
                                 "    \"SceneFrameNumbers\": [2, 1, 2]\n"),
              std::string::npos)
        << result.output;
    // The sequence index counts log lines, so it jumps from 2 to 4 over the bad line, while the
    // scene number and the index within the scene go on without a gap.
    const struct {
        int sequence;
        int scene;
        int inScene;
    } entries[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {4, 2, 0}, {5, 2, 1}};
    // Each search starts where the last entry was found, so the entries must also come in this
    // order. After a miss the position is npos and the later searches fail too.
    size_t at = 0;
    for (const auto& e : entries) {
        const std::string entry = "\"SceneFrameIndex\": " + std::to_string(e.inScene) +
                                  ",\n      \"SceneId\": " + std::to_string(e.scene) +
                                  ",\n      \"SequenceFrameIndex\": " + std::to_string(e.sequence);
        at = result.output.find(entry, at);
        EXPECT_NE(at, std::string::npos) << entry;
    }

    // Two readable records of different profiles are no error, but the log as a whole then has no
    // single profile to name.
    WriteFile(log_, Line(ProfileB()) + Line(ProfileA()));
    result = Hdr("--json '" + log_ + "'");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("\"HDR10plusProfile\": \"N/A\""), std::string::npos);
    EXPECT_EQ(result.output.find("BezierCurveData"), result.output.rfind("BezierCurveData"))
        << "profile A has no curve";

    // A log of no bytes has no lines and succeeds with an empty list, whereas a lone newline is a
    // line that is no record.
    WriteFile(log_, "");
    result = Hdr("--json '" + log_ + "'");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("\"SceneInfo\": [],\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\"HDR10plusProfile\": \"N/A\""), std::string::npos);
}

// Without LOG, the dump directory's log, found as ls finds the directory:
// never created.
TEST_F(DumpHdrTest, DefaultLogIsTheDumpDirectorys) {
    WriteFile(log_, Line(ProfileA()));
    // These runs bypass Hdr, so found.output and its like can be searched for errors as well as
    // rows.
    CommandResult found =
        RunCommand("KALVOR_DUMP_DIR='" + root_ + "' " + KALVOR_DUMP_TOOL + " hdr");
    EXPECT_EQ(found.status, 0) << found.output;
    EXPECT_NE(found.output.find("\n1      0 A "), std::string::npos) << found.output;
    const std::string missing = root_ + "/missing";
    CommandResult none =
        RunCommand("KALVOR_DUMP_DIR='" + missing + "' " + KALVOR_DUMP_TOOL + " hdr");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("kalvor-dump: " + missing + ": no such directory"),
              std::string::npos)
        << none.output;
    // Looking for the log must not bring the directory into being.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Now the directory exists without its log, a separate failure that names the file. The
    // removal also frees the name for the symbolic link made below.
    std::filesystem::remove(log_);
    CommandResult noLog =
        RunCommand("KALVOR_DUMP_DIR='" + root_ + "' " + KALVOR_DUMP_TOOL + " hdr");
    EXPECT_EQ(noLog.status, 1);
    EXPECT_NE(noLog.output.find(log_ + ": No such file or directory"), std::string::npos)
        << noLog.output;
    // A link planted at the log's name in the dump directory is named, not
    // read through; the same link named on the command line is read.
    const std::string victim = root_ + "/victim";
    // The target is a valid record, so reading through the link would print a row; that makes the
    // absence of one below meaningful.
    WriteFile(victim, Line(ProfileA()));
    // The relative target resolves against the link's own directory, root_.
    std::filesystem::create_symlink("victim", log_);
    CommandResult planted =
        RunCommand("KALVOR_DUMP_DIR='" + root_ + "' " + KALVOR_DUMP_TOOL + " hdr");
    EXPECT_EQ(planted.status, 1);
    EXPECT_NE(planted.output.find(log_ + ": a symbolic link, not followed"), std::string::npos)
        << planted.output;
    EXPECT_EQ(planted.output.find("\n1      0 A "), std::string::npos) << "read through the link";
    CommandResult named = Hdr("'" + log_ + "'");
    EXPECT_EQ(named.status, 0) << named.output;
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
