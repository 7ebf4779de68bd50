// The access units of an Annex B stream, each as a small record: where it
// begins, its NAL unit types and a CRC of its content, so that two streams
// (a decoder-input dump and the clip it came from) are matched unit by unit
// without holding either in memory.
#ifndef KALVOR_TOOLS_FORMATS_ACCESS_UNITS_H
#define KALVOR_TOOLS_FORMATS_ACCESS_UNITS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/AnnexB.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

struct AccessUnit {
    uint64_t offset = 0;  // of its first start code in the stream
    uint64_t bytes = 0;   // of its NAL units, start codes left out
    uint32_t crc = 0;     // CRC-32 of its NAL units, start codes left out
    bool keyFrame = false;
    std::vector<uint8_t> types;  // its NAL unit types in order (the first 16)
    // The same content, whatever start codes (three bytes or four) came
    // between its NAL units.
    bool SameAs(const AccessUnit& other) const { return crc == other.crc && bytes == other.bytes; }
};

// "7,8,5" of `unit`'s NAL unit types.
std::string TypesText(const AccessUnit& unit);

// Groups NAL units into access units as a decoder does: a unit begins at an
// access unit delimiter, a parameter set or a prefix SEI after a picture's
// slices, or at the first slice of a picture after another picture's.
class AccessUnitIndexer {
public:
    explicit AccessUnitIndexer(StreamCodec codec) : codec_(codec) {}
    void Unit(const uint8_t* nal, size_t length, uint64_t offset);
    const std::vector<AccessUnit>& Units() const { return units_; }

private:
    StreamCodec codec_;
    std::vector<AccessUnit> units_;
    bool hasPicture_ = false;  // the last access unit holds a slice
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_ACCESS_UNITS_H
