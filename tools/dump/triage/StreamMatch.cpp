/*
 * Walks the dump and the clip side by side, one access unit at a time, and names each place where
 * they part. An index of the clip by content finds where the dump starts and, after a gap, where
 * it goes on. The walk ends with the dump, so clip units after its last one are not faults.
 */
#include "dump/triage/StreamMatch.h"

#include <algorithm>
#include <unordered_map>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::AccessUnit;

// CRC in the high half, length in the low: crc 1 and 32 bytes give 0x100000020. Different units
// may share a key, so Next confirms a hit with SameAs.
uint64_t KeyOf(const AccessUnit& unit) {
    return uint64_t{unit.crc} << 32 ^ unit.bytes;
}

// Keeps a reference to the clip's units, which must outlive it and stay unchanged. Positions are
// added in rising order, which the binary search in Next relies on.
class SourceIndex {
public:
    explicit SourceIndex(const std::vector<AccessUnit>& source) : source_(source) {
        for (uint64_t j = 0; j < source.size(); ++j) {
            at_[KeyOf(source[j])].push_back(j);
        }
    }
    // The first access unit of the clip from `from` on with `unit`'s content.
    bool Next(const AccessUnit& unit, uint64_t from, uint64_t& found) const {
        auto it = at_.find(KeyOf(unit));
        if (it == at_.end()) {
            return false;
        }
        auto next = std::lower_bound(it->second.begin(), it->second.end(), from);
        while (next != it->second.end() && !source_[*next].SameAs(unit)) {
            ++next;
        }
        if (next == it->second.end()) {
            return false;
        }
        found = *next;
        return true;
    }

private:
    const std::vector<AccessUnit>& source_;
    std::unordered_map<uint64_t, std::vector<uint64_t>> at_;
};

// Counts every fault but stores the first kMaxFaults, so faultCount can exceed faults.size().
void Add(StreamMatch& match, UnitFault fault) {
    ++match.faultCount;
    if (match.faults.size() < StreamMatch::kMaxFaults) {
        match.faults.push_back(std::move(fault));
    }
}

}  // namespace

const char* UnitFaultName(UnitFault::Kind kind) {
    switch (kind) {
        case UnitFault::kMissing:
            return "missing";
        case UnitFault::kRepeated:
            return "repeated";
        case UnitFault::kAltered:
            return "altered";
        case UnitFault::kExtra:
            return "not in the clip";
    }
    return "?";
}

StreamMatch MatchUnits(const std::vector<AccessUnit>& dump, const std::vector<AccessUnit>& source) {
    StreamMatch match;
    match.dumpUnits = dump.size();
    match.sourceUnits = source.size();
    const SourceIndex index(source);
    // The start: the first of the dump's units found in the clip, counted
    // back to the dump's first (units before it altered).
    uint64_t first = 0;
    uint64_t at = 0;
    while (first < dump.size() && !index.Next(dump[first], 0, at)) {
        ++first;
    }
    // No unit was found: `placed` stays false and no faults are listed, so zero faults alone does
    // not mean agreement.
    if (first == dump.size()) {
        return match;
    }
    match.placed = true;
    // If dump units 0 and 1 are altered and unit 2 is clip unit 52, the dump starts at clip unit
    // 50. Where the count back would pass the clip's beginning, it starts at 0.
    match.start = at >= first ? at - first : 0;
    uint64_t j = match.start;
    for (uint64_t i = 0; i < dump.size();) {
        const AccessUnit& unit = dump[i];
        UnitFault fault;
        fault.dumpUnit = i;
        fault.offset = unit.offset;
        fault.types = TypesText(unit);
        if (j < source.size() && unit.SameAs(source[j])) {
            ++match.matched;
            ++i;
            ++j;
            continue;
        }
        uint64_t next = 0;
        // Reached when the unit is not the clip's next one, so content the clip itself repeats
        // counts as matched. `j` stays, since the clip's next unit is still awaited.
        if (i > 0 && j > 0 && unit.SameAs(dump[i - 1]) && unit.SameAs(source[j - 1])) {
            fault.kind = UnitFault::kRepeated;
            fault.sourceUnit = j - 1;
            Add(match, fault);
            ++i;
            continue;
        }
        // `next` is beyond `j`, as unit `j` was just ruled out. With j 10 and next 13, clip units
        // 10 to 12 are missing; `i` stays, so the next pass matches this dump unit to clip unit
        // 13.
        if (index.Next(unit, j, next) && next - j <= kMissingWindow) {
            fault.kind = UnitFault::kMissing;
            fault.sourceUnit = j;
            fault.count = next - j;
            fault.types = TypesText(source[j]);
            Add(match, fault);
            j = next;
            continue;
        }
        // One unit stands in for another, so both sides advance and the walk stays in step. Past
        // the clip's end `j` goes on counting, so an extra unit's sourceUnit is no valid index
        // into the clip.
        fault.kind = j < source.size() ? UnitFault::kAltered : UnitFault::kExtra;
        fault.sourceUnit = j;
        Add(match, fault);
        ++i;
        ++j;
    }
    return match;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
