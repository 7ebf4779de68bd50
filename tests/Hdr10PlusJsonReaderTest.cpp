// The HDR10+ JSON read back into records: what hdr --json writes reads back
// to the records it came from, whatever the order of the document's parts;
// what is not that layout is refused with a message of bounded length.
#include "hdr/Hdr10PlusJsonReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Hdr10PlusWriter.h"
#include "cli/JsonValue.h"
#include "hdr/Hdr10PlusJson.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// The document hdr --json writes for `records`, one a line of the log.
std::string Written(const std::vector<Hdr10PlusRecord>& records) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    DumpTool::Hdr10PlusJsonWriter json;
    json.Begin(out, "B", 1);
    for (size_t i = 0; i < records.size(); ++i) {
        json.Add(i, records[i], false);
    }
    json.End("call order");
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// An entry of the layout, with `extra` members before its end.
std::string Entry(uint64_t index, const std::string& extra = "") {
    return "{\"SequenceFrameIndex\": " + std::to_string(index) +
           ", \"NumberOfWindows\": 1, \"TargetedSystemDisplayMaximumLuminance\": 400, "
           "\"LuminanceParameters\": {\"MaxScl\": [1, 2, 3], \"AverageRGB\": 4, "
           "\"LuminanceDistributions\": {\"DistributionIndex\": [50], \"DistributionValues\": "
           "[5]}}" +
           extra + "}";
}

TEST(Hdr10PlusJsonReaderTest, ReadsBackWhatHdrJsonWrites) {
    const Hdr10PlusRecord b = Testing::ProfileB();
    std::map<uint64_t, Hdr10PlusRecord> records;
    ASSERT_TRUE(ParseHdr10PlusJson(Written({b, b}), "grade.json", records).ok());
    ASSERT_EQ(records.size(), 2u);
    const Hdr10PlusWindow& window = records[1].windows.at(0);
    EXPECT_EQ(records[1].applicationVersion, 1);
    EXPECT_EQ(records[1].targetedSystemDisplayMaximumLuminance, 400u);
    EXPECT_EQ(window.maxscl[0], b.windows[0].maxscl[0]);
    EXPECT_EQ(window.bezierCurveAnchors, b.windows[0].bezierCurveAnchors);
    EXPECT_EQ(window.distribution.size(), b.windows[0].distribution.size());

    // JSONInfo after the entries still gives them its version; a byte
    // order mark before the document is skipped.
    const std::string late =
        "\xef\xbb\xbf{\"SceneInfo\": [" + Entry(7) + "], \"JSONInfo\": {\"Version\": \"0.0\"}}";
    ASSERT_TRUE(ParseHdr10PlusJson(late, "late.json", records).ok());
    ASSERT_EQ(records.count(7), 1u);
    EXPECT_EQ(records[7].applicationVersion, 0);
}

// A long grade whose every record differs: each is a scene of its own, so
// SceneInfoSummary's two lists hold a value a record each, more than the
// reader holds at once; they are read and let go as the entries are.
TEST(Hdr10PlusJsonReaderTest, AGradeOfMoreScenesThanTheReaderHoldsValues) {
    std::vector<Hdr10PlusRecord> grade;
    const size_t count = kJsonMaxValues / 2 + 1000;
    for (size_t i = 0; i < count; ++i) {
        Hdr10PlusRecord record = Testing::ProfileA();
        record.windows[0].averageMaxrgb = static_cast<uint32_t>(i % 100000);
        grade.push_back(record);
    }
    const std::string text = Written(grade);
    ASSERT_NE(text.find("\"SceneFirstFrameIndex\""), std::string::npos);
    std::map<uint64_t, Hdr10PlusRecord> records;
    const Status read = ParseHdr10PlusJson(text, "grade.json", records);
    ASSERT_TRUE(read.ok()) << read.message();
    ASSERT_EQ(records.size(), count);
    EXPECT_EQ(records[count - 1].windows.at(0).averageMaxrgb, (count - 1) % 100000);
}

TEST(Hdr10PlusJsonReaderTest, RefusesWhatIsNotTheLayoutInFewWords) {
    const std::string huge(50 * 1000 * 1000, '9');
    const struct {
        const char* what;
        std::string text;
        std::string says;
    } cases[] = {
        {"a number of 50 MB",
         "{\"SceneInfo\": [" + Entry(0) + ", " + Entry(1).replace(22, 1, huge) + "]}",
         "g.json: SceneInfo[1]: SequenceFrameIndex is 9999999999999999999999999999999999999999..., "
         "above"},
        {"two entries of one picture", "{\"SceneInfo\": [" + Entry(3) + ", " + Entry(3) + "]}",
         "g.json: SceneInfo[1]: SequenceFrameIndex 3 is given to an earlier entry too"},
        {"SceneInfo twice", "{\"SceneInfo\": [], \"SceneInfo\": [" + Entry(0) + "]}",
         "g.json: not JSON at byte 0: a name given twice in one object: 'SceneInfo'"},
        {"a member twice in an entry",
         "{\"SceneInfo\": [" + Entry(0, ", \"NumberOfWindows\": 3") + "]}",
         "a name given twice in one object: 'NumberOfWindows'"},
        {"a Latin-1 string", "{\"JSONInfo\": {\"Version\": \"1.0\xe9\"}, \"SceneInfo\": []}",
         "g.json: not JSON at byte 29: a byte of no UTF-8 character inside a string"},
        {"a version of 1 MB",
         "{\"JSONInfo\": {\"Version\": \"" + std::string(1 << 20, 'v') + "\"}, \"SceneInfo\": []}",
         "JSONInfo.Version is " + std::string(40, 'v') + "..., not 1.0 or 0.0"},
        {"no SceneInfo", "{\"sceneinfo\": []}", "g.json: no SceneInfo array"},
    };
    for (const auto& c : cases) {
        std::map<uint64_t, Hdr10PlusRecord> records;
        const Status status = ParseHdr10PlusJson(c.text, "g.json", records);
        EXPECT_FALSE(status.ok()) << c.what;
        EXPECT_NE(status.message().find(c.says), std::string::npos)
            << c.what << ": " << status.message().substr(0, 300);
        EXPECT_LT(status.message().size(), 300u) << c.what;
        EXPECT_TRUE(records.empty()) << c.what << ": nothing half read";
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
