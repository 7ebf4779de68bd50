/*
 * Folds NAL units, handed over one at a time in stream order, into the last record of a growing
 * list, opening a new record where the next access unit begins.
 */
#include "formats/AccessUnits.h"

#include "formats/NalUnits.h"
#include "formats/PlaneCrc.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

constexpr size_t kTypesKept = 16;

// A NAL unit that, after a picture's slices, begins the next access unit.
bool BeginsUnit(uint8_t type, StreamCodec codec) {
    if (codec == StreamCodec::kH264) {
        return type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
    }
    return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
           (type >= 48 && type <= 55);
}

}  // namespace

std::string TypesText(const AccessUnit& unit) {
    std::string text;
    for (uint8_t type : unit.types) {
        text += (text.empty() ? "" : ",") + std::to_string(type);
    }
    return text;
}

void AccessUnitIndexer::Unit(const uint8_t* nal, size_t length, uint64_t offset) {
    if (length == 0) {
        return;
    }
    const NalInfo info = ReadNalInfo(nal, length, codec_);
    // In H.264, types 7,8,5,5 make one unit if the second 5 is not a first slice; a following 9,
    // or a 1 that is a first slice, opens another.
    const bool begins =
        units_.empty() ||
        (hasPicture_ && ((info.vcl && info.firstSlice) || BeginsUnit(info.type, codec_)));
    if (begins) {
        units_.emplace_back();
        units_.back().offset = offset;
        // Cleared so that the parameter sets opening a unit don't split from each other or from
        // their first slice.
        hasPicture_ = false;
    }
    AccessUnit& unit = units_.back();
    unit.crc = PlaneCrc32Continue(unit.crc, nal, length);
    unit.bytes += length;
    unit.keyFrame = unit.keyFrame || info.keyFrame;
    // Types past the cap are dropped, but their bytes still count in the CRC and size.
    if (unit.types.size() < kTypesKept) {
        unit.types.push_back(info.type);
    }
    hasPicture_ = hasPicture_ || info.vcl;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
