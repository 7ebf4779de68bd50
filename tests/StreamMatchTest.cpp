// The input dump's access units set against the clip's: each kind of fault
// at its place, in a table of streams made of numbered units.
#include "dump/triage/StreamMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::AccessUnit;

// Unit n of a stream: its content is its number; 1000 and above are
// altered copies. Offsets count 100 bytes a unit.
std::vector<AccessUnit> Units(const std::vector<uint32_t>& contents) {
    std::vector<AccessUnit> units;
    for (uint32_t content : contents) {
        AccessUnit unit;
        unit.crc = content;
        unit.bytes = 100;
        unit.offset = units.size() * 100;
        unit.types = {content == 0 ? uint8_t{5} : uint8_t{1}};
        units.push_back(unit);
    }
    return units;
}

TEST(StreamMatchTest, EachFaultAtItsPlace) {
    const std::vector<uint32_t> clip = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        std::vector<uint32_t> dump;
        uint64_t start;
        uint64_t matched;
        // The faults, "kind:dump unit:clip unit:count", space-separated.
        std::string faults;
    };
    const Case cases[] = {
        {"identical", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 10, ""},
        {"armed mid-stream", {4, 5, 6, 7}, 4, 4, ""},
        {"cut short", {0, 1, 2}, 0, 3, ""},
        {"one missing", {0, 1, 2, 4, 5}, 0, 5, "missing:3:3:1"},
        {"three missing", {0, 1, 5, 6}, 0, 4, "missing:2:2:3"},
        {"repeated", {0, 1, 2, 2, 3}, 0, 4, "repeated:3:2:1"},
        {"altered", {0, 1, 1002, 3, 4}, 0, 4, "altered:2:2:1"},
        {"altered first", {1000, 1, 2}, 0, 2, "altered:0:0:1"},
        {"two faults", {2, 3, 3, 5, 1006, 7}, 2, 4, "repeated:2:3:1 missing:3:4:1 altered:4:6:1"},
        {"past the clip's end", {8, 9, 1010}, 8, 2, "not in the clip:2:10:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamMatch match = MatchUnits(Units(c.dump), Units(clip));
        ASSERT_TRUE(match.placed);
        EXPECT_EQ(match.start, c.start);
        EXPECT_EQ(match.matched, c.matched);
        std::string faults;
        for (const UnitFault& fault : match.faults) {
            faults += (faults.empty() ? "" : " ") + std::string(UnitFaultName(fault.kind)) + ":" +
                      std::to_string(fault.dumpUnit) + ":" + std::to_string(fault.sourceUnit) +
                      ":" + std::to_string(fault.count);
            EXPECT_EQ(fault.offset, fault.dumpUnit * 100) << "the dump's byte offset";
        }
        EXPECT_EQ(faults, c.faults);
        EXPECT_EQ(match.faultCount, match.faults.size());
    }
    // A dump of another clip is placed nowhere.
    EXPECT_FALSE(MatchUnits(Units({2000, 2001}), Units(clip)).placed);
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
