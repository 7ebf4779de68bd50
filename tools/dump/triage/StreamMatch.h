// The decoder-input dump's access units set against the clip's: which are
// the clip's own, which are missing, repeated or altered, and at which of
// the clip's access units the dump starts (a dump armed mid-stream starts
// at whatever packet came next).
#ifndef KALVOR_TOOLS_DUMP_TRIAGE_STREAM_MATCH_H
#define KALVOR_TOOLS_DUMP_TRIAGE_STREAM_MATCH_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats/AccessUnits.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct UnitFault {
    enum Kind { kMissing, kRepeated, kAltered, kExtra };
    Kind kind = kAltered;
    uint64_t dumpUnit = 0;    // the dump's access unit where it shows
    uint64_t sourceUnit = 0;  // the clip's access unit it stands for (the first missing one)
    uint64_t count = 1;       // access units missing
    uint64_t offset = 0;      // byte offset in the dump
    std::string types;        // NAL unit types: the dump's, or the missing unit's in the clip
};

// "missing", "repeated", "altered", "not in the clip".
const char* UnitFaultName(UnitFault::Kind kind);

struct StreamMatch {
    bool placed = false;  // some access unit of the dump is the clip's
    uint64_t start = 0;   // the clip's access unit the dump's first one stands for
    uint64_t matched = 0;
    uint64_t dumpUnits = 0;
    uint64_t sourceUnits = 0;
    std::vector<UnitFault> faults;  // in the dump's order, the first kMaxFaults
    uint64_t faultCount = 0;
    static constexpr size_t kMaxFaults = 100;
};

// A missing run longer than this is read as the dump altered there instead:
// a clip of repeated content would otherwise skip far ahead.
constexpr uint64_t kMissingWindow = 1000;

StreamMatch MatchUnits(const std::vector<Tools::AccessUnit>& dump,
                       const std::vector<Tools::AccessUnit>& source);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_TRIAGE_STREAM_MATCH_H
