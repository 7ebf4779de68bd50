// One HDR10+ dynamic-metadata record (SMPTE ST 2094-40, application 4, as
// carried in an ITU-T T.35 payload from the country code on) read into
// every field it holds. Pure: bytes in, a record or the fault and the byte
// it lies at out, so that a command line, a report page and a test read
// records alike.
//
// Values stay the codes the bitstream holds (maxscl in 1/100000, knee
// points in 1/4095, ...): the JSON that encoders read takes the codes, and
// a table shows what the stream says, not a rounding of it.
#ifndef KALVOR_TOOLS_HDR_HDR10_PLUS_RECORD_H
#define KALVOR_TOOLS_HDR_HDR10_PLUS_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// The T.35 identifiers of HDR10+.
constexpr uint8_t kHdr10PlusCountryCode = 0xB5;
constexpr uint16_t kHdr10PlusProviderCode = 0x003C;
constexpr uint16_t kHdr10PlusProviderOrientedCode = 0x0001;
constexpr uint8_t kHdr10PlusApplicationIdentifier = 4;
constexpr uint32_t kHdr10PlusMaxLuminance = 10000;  // cd/m2, the targeted display's limit

// The processing window of windows 1 and 2 (window 0 is the whole picture).
struct Hdr10PlusWindowGeometry {
    uint16_t upperLeftCornerX = 0;
    uint16_t upperLeftCornerY = 0;
    uint16_t lowerRightCornerX = 0;
    uint16_t lowerRightCornerY = 0;
    uint16_t centerOfEllipseX = 0;
    uint16_t centerOfEllipseY = 0;
    uint8_t rotationAngle = 0;
    uint16_t semimajorAxisInternalEllipse = 0;
    uint16_t semimajorAxisExternalEllipse = 0;
    uint16_t semiminorAxisExternalEllipse = 0;
    uint8_t overlapProcessOption = 0;
    bool operator==(const Hdr10PlusWindowGeometry& other) const;
};

// An actual-peak-luminance table (of the targeted or the mastering display):
// rows x cols values of 4 bits, row after row; absent when its flag is clear.
struct Hdr10PlusPeakTable {
    bool present = false;
    uint8_t rows = 0;
    uint8_t cols = 0;
    std::vector<uint8_t> values;  // rows * cols
    bool operator==(const Hdr10PlusPeakTable& other) const;
};

struct Hdr10PlusPercentile {
    uint8_t percentage = 0;   // distribution_maxrgb_percentages, in percent
    uint32_t percentile = 0;  // distribution_maxrgb_percentiles, in 1/100000
    bool operator==(const Hdr10PlusPercentile& other) const;
};

// What each window carries.
struct Hdr10PlusWindow {
    uint32_t maxscl[3] = {0, 0, 0};  // 1/100000
    uint32_t averageMaxrgb = 0;      // 1/100000
    std::vector<Hdr10PlusPercentile> distribution;
    uint16_t fractionBrightPixels = 0;         // 1/1000
    bool toneMapping = false;                  // tone_mapping_flag: the knee point and curve follow
    uint16_t kneePointX = 0;                   // 1/4095
    uint16_t kneePointY = 0;                   // 1/4095
    std::vector<uint16_t> bezierCurveAnchors;  // 1/1023 each, 0 to 15 of them
    bool colorSaturationMapping = false;
    uint8_t colorSaturationWeight = 0;  // 1/8
    bool operator==(const Hdr10PlusWindow& other) const;
};

struct Hdr10PlusRecord {
    uint8_t countryCode = kHdr10PlusCountryCode;
    uint16_t providerCode = kHdr10PlusProviderCode;
    uint16_t providerOrientedCode = kHdr10PlusProviderOrientedCode;
    uint8_t applicationIdentifier = kHdr10PlusApplicationIdentifier;
    uint8_t applicationVersion = 0;
    // windows.size() is num_windows (1 to 3); geometry has one entry fewer,
    // geometry[w - 1] for window w.
    std::vector<Hdr10PlusWindowGeometry> geometry;
    uint32_t targetedSystemDisplayMaximumLuminance = 0;  // cd/m2
    Hdr10PlusPeakTable targetedSystemDisplayActualPeakLuminance;
    std::vector<Hdr10PlusWindow> windows;
    Hdr10PlusPeakTable masteringDisplayActualPeakLuminance;
    bool operator==(const Hdr10PlusRecord& other) const;
    bool operator!=(const Hdr10PlusRecord& other) const { return !(*this == other); }
};

// Why a record was not read, and where: the byte of the record (counted
// from the country code, 0 first) at which the field that failed begins.
enum class Hdr10PlusFaultKind {
    kNone,
    kNotHdr10Plus,  // another country, provider, oriented code or application
    kCut,           // the bytes end inside a field
    kMalformed,     // a value the syntax does not allow, or bytes after the record
};

struct Hdr10PlusFault {
    Hdr10PlusFaultKind kind = Hdr10PlusFaultKind::kNone;
    size_t byteOffset = 0;
};

// Reads `size` bytes at `data` into `record`. On a fault, the status is a
// failure whose message names the field and the byte ("cut short at byte
// 12: maxscl[0][1] needs 17 bits, 3 are left"), `fault` says which kind and
// where, and `record` holds what was read before it. Bytes after the
// record's last field, beyond the zero bits that pad its last byte, are a
// fault: the record's length then is not the one its writer meant.
Status DecodeHdr10Plus(const uint8_t* data, size_t size, Hdr10PlusRecord& record,
                       Hdr10PlusFault& fault);

// The profile as HDR10+ tools name it: "B" (a Bezier curve) when
// tone_mapping_flag is set, the targeted luminance is above 0 and the curve
// has at least one anchor; "A" when tone_mapping_flag is clear and the
// targeted luminance is 0; "N/A" otherwise. With several windows every
// window must say so.
const char* Hdr10PlusProfile(const Hdr10PlusRecord& record);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_HDR_HDR10_PLUS_RECORD_H
