/*
 * Decodes an HDR10+ T.35 payload bit by bit into a record, compares records and names a record's
 * profile. DecodeHdr10Plus checks the identifiers, then calls the Read functions in bitstream
 * order on one FieldReader, which holds the bit position and the first failure. After a failure
 * the later reads yield 0 and the loops stop, so the decoder runs on to its end and returns the
 * kept status and fault there. The order of the reads is the format itself: moving one shifts the
 * fields after it.
 */
#include "hdr/Hdr10PlusRecord.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// A field's name and its window and index, made into text only for a
// message: reading a record builds no string.
struct Field {
    // Keeps the pointer without copying the text; the names passed here are string literals.
    Field(const char* n) : name(n) {}  // implicit: a plain name is a field
    Field(const char* n, size_t w) : name(n), window(static_cast<long>(w)) {}
    Field(const char* n, size_t w, size_t i)
        : name(n), window(static_cast<long>(w)), index(static_cast<long>(i)) {}
    // Field("maxscl", 1, 2) gives "maxscl[1][2]". A part that was not given is -1 and adds
    // nothing. For the peak tables the two parts are the row and the column.
    std::string Text() const {
        std::string text = name;
        for (long part : {window, index}) {
            text += part < 0 ? "" : "[" + std::to_string(part) + "]";
        }
        return text;
    }
    const char* name;
    long window = -1;
    long index = -1;
};

// Reads fields most significant bit first. The first failure is kept and
// every later read then yields 0, so that the syntax below reads as the
// table it follows, without a check after each field.
class FieldReader {
public:
    FieldReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Returns the next `bits` bits as a number; `bits` may be at most 32, the width of the result,
    // and the widest field here has 27.
    uint32_t Read(unsigned bits, const Field& field) {
        if (!status_.ok()) {
            return 0;
        }
        // Cannot wrap below zero: position_ moves forward only after this check has found enough
        // bits.
        const uint64_t left = uint64_t{size_} * 8 - position_;
        if (bits > left) {
            // The position stays at the start of the field, so the fault's byteOffset points there
            // and not at the end of the data.
            Fail(Hdr10PlusFaultKind::kCut,
                 "cut short at byte " + std::to_string(position_ / 8) + ": " + field.Text() +
                     " needs " + std::to_string(bits) + (bits == 1 ? " bit, " : " bits, ") +
                     std::to_string(left) + (left == 1 ? " is" : " are") + " left");
            return 0;
        }
        uint32_t value = 0;
        for (unsigned i = 0; i < bits; ++i, ++position_) {
            // Bit 0 of the stream is the top bit of byte 0. At position 12 a 4-bit read takes byte
            // 1 with shifts 3 to 0, its low nibble.
            const uint8_t byte = data_[position_ / 8];
            value = (value << 1) | ((byte >> (7 - position_ % 8)) & 1u);
        }
        return value;
    }
    bool Flag(const Field& field) { return Read(1, field) != 0; }

    // A value the syntax does not allow, in the field that ends here.
    void Refuse(unsigned bits, const std::string& what) {
        if (status_.ok()) {
            // Goes back to the field's start for the report, so `bits` must be the width of the
            // field just read. For num_windows the position is 58 after the read and 56 after this
            // step, which is byte 7.
            position_ -= bits;
            Fail(Hdr10PlusFaultKind::kMalformed,
                 "malformed at byte " + std::to_string(position_ / 8) + ": " + what);
        }
    }

    // After the last field: zero bits to the byte's end, then nothing.
    void End() {
        if (!status_.ok()) {
            return;
        }
        // Bytes touched so far, rounded up: position 58 gives 8.
        const size_t used = static_cast<size_t>((position_ + 7) / 8);
        // At position 58 the mask is 0xFF >> 2 = 0x3F, the six unread bits of byte 7. The test of
        // position_ % 8 comes first, so data_[used - 1] is not looked at when the last field ended
        // on a byte boundary.
        if (position_ % 8 != 0 && (data_[used - 1] & (0xFFu >> (position_ % 8))) != 0) {
            position_ -= position_ % 8;
            Fail(Hdr10PlusFaultKind::kMalformed,
                 "malformed at byte " + std::to_string(used - 1) +
                     ": the bits after the last field are not zero padding");
        } else if (used < size_) {
            // Moved past the padding so that Fail reports the first extra byte.
            position_ = uint64_t{used} * 8;
            const size_t extra = size_ - used;
            Fail(Hdr10PlusFaultKind::kMalformed,
                 "malformed at byte " + std::to_string(used) + ": " + std::to_string(extra) +
                     (extra == 1 ? " byte" : " bytes") + " after the record's end");
        }
    }

    const Status& status() const { return status_; }
    const Hdr10PlusFault& fault() const { return fault_; }

private:
    // Takes the byte offset from position_, so callers have to move the position before calling.
    // They also check that status_ is still ok, which is what keeps the first failure.
    void Fail(Hdr10PlusFaultKind kind, std::string message) {
        fault_.kind = kind;
        fault_.byteOffset = static_cast<size_t>(position_ / 8);
        status_ = Status::Failure(std::move(message));
    }

    const uint8_t* data_;
    size_t size_;
    uint64_t position_ = 0;  // in bits
    Status status_;
    Hdr10PlusFault fault_;
};

// "0x3C" and "0x003C": as many digits as the field has nibbles.
std::string Hex(uint32_t value, unsigned bits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    // Takes nibbles from the top: 0x3C with 8 bits gives "3" at shift 4 and "C" at shift 0. `bits`
    // has to be a multiple of 4, as the widths in kIdentifiers are, or the lowest bits would be
    // dropped.
    for (unsigned shift = bits; shift >= 4;) {
        shift -= 4;
        text += kDigits[(value >> shift) & 0xF];
    }
    return text;
}

// One fixed field at the start of the payload; `byte` is its offset there, used in the message and
// the fault.
struct Identifier {
    const char* name;
    unsigned bits;
    uint32_t expected;
    size_t byte;
};
// In stream order. The offsets are running sums of the widths, 0, 1, 3 and 5, and ReadIdentifiers
// and DecodeHdr10Plus tie each index to a record member, so a change of order here needs the same
// change there.
const Identifier kIdentifiers[] = {
    {"itu_t_t35_country_code", 8, kHdr10PlusCountryCode, 0},
    {"itu_t_t35_terminal_provider_code", 16, kHdr10PlusProviderCode, 1},
    {"itu_t_t35_terminal_provider_oriented_code", 16, kHdr10PlusProviderOrientedCode, 3},
    {"application_identifier", 8, kHdr10PlusApplicationIdentifier, 5},
};
constexpr int kNoneDiffers = -1;

// The identifiers, read as far as the bytes go; the first that is not
// HDR10+'s, or kNoneDiffers.
int ReadIdentifiers(FieldReader& in, Hdr10PlusRecord& record) {
    // Preset to the expected values, so identifiers after the first that differs show as HDR10+'s
    // own in the record although they were not read.
    uint32_t values[4] = {kHdr10PlusCountryCode, kHdr10PlusProviderCode,
                          kHdr10PlusProviderOrientedCode, kHdr10PlusApplicationIdentifier};
    int differs = kNoneDiffers;
    for (int i = 0; i < 4 && in.status().ok() && differs == kNoneDiffers; ++i) {
        values[i] = in.Read(kIdentifiers[i].bits, kIdentifiers[i].name);
        // The status check keeps the 0 of a cut read from counting as a different identifier: a
        // payload that ends inside one is reported as cut short, not as another provider's.
        if (in.status().ok() && values[i] != kIdentifiers[i].expected) {
            differs = i;
        }
    }
    record.countryCode = static_cast<uint8_t>(values[0]);
    record.providerCode = static_cast<uint16_t>(values[1]);
    record.providerOrientedCode = static_cast<uint16_t>(values[2]);
    record.applicationIdentifier = static_cast<uint8_t>(values[3]);
    return differs;
}

// Reads the 153 bits that place one extra window: nine 16-bit values, the 8-bit angle and one flag
// bit. The window number serves the messages alone.
void ReadGeometry(FieldReader& in, size_t w, Hdr10PlusWindowGeometry& g) {
    auto u16 = [&](const char* name) { return static_cast<uint16_t>(in.Read(16, Field(name, w))); };
    g.upperLeftCornerX = u16("window_upper_left_corner_x");
    g.upperLeftCornerY = u16("window_upper_left_corner_y");
    g.lowerRightCornerX = u16("window_lower_right_corner_x");
    g.lowerRightCornerY = u16("window_lower_right_corner_y");
    g.centerOfEllipseX = u16("center_of_ellipse_x");
    g.centerOfEllipseY = u16("center_of_ellipse_y");
    g.rotationAngle = static_cast<uint8_t>(in.Read(8, Field("rotation_angle", w)));
    g.semimajorAxisInternalEllipse = u16("semimajor_axis_internal_ellipse");
    g.semimajorAxisExternalEllipse = u16("semimajor_axis_external_ellipse");
    g.semiminorAxisExternalEllipse = u16("semiminor_axis_external_ellipse");
    g.overlapProcessOption = static_cast<uint8_t>(in.Read(1, Field("overlap_process_option", w)));
}

void ReadPeakTable(FieldReader& in, const char* flag, const char* rows, const char* cols,
                   const char* value, Hdr10PlusPeakTable& table) {
    table.present = in.Flag(flag);
    // Without the flag the stream has no row or column count, and the table keeps its defaults.
    if (!table.present) {
        return;
    }
    table.rows = static_cast<uint8_t>(in.Read(5, rows));
    table.cols = static_cast<uint8_t>(in.Read(5, cols));
    // Values are stored row by row, so row i, column j is values[i * cols + j]. Both counts have 5
    // bits, which bounds a table at 31 x 31 = 961 values. The status checks stop the loops at a
    // cut instead of filling the rest with zeros.
    for (size_t i = 0; i < table.rows && in.status().ok(); ++i) {
        for (size_t j = 0; j < table.cols && in.status().ok(); ++j) {
            table.values.push_back(static_cast<uint8_t>(in.Read(4, Field(value, i, j))));
        }
    }
}

void ReadLuminance(FieldReader& in, size_t w, Hdr10PlusWindow& window) {
    for (size_t i = 0; i < 3; ++i) {
        window.maxscl[i] = in.Read(17, Field("maxscl", w, i));
    }
    window.averageMaxrgb = in.Read(17, Field("average_maxrgb", w));
    // A 4-bit count, so at most 15 pairs follow, each 7 + 17 = 24 bits.
    const uint32_t count = in.Read(4, Field("num_distribution_maxrgb_percentiles", w));
    for (size_t i = 0; i < count && in.status().ok(); ++i) {
        Hdr10PlusPercentile p;
        p.percentage =
            static_cast<uint8_t>(in.Read(7, Field("distribution_maxrgb_percentages", w, i)));
        p.percentile = in.Read(17, Field("distribution_maxrgb_percentiles", w, i));
        window.distribution.push_back(p);
    }
    window.fractionBrightPixels =
        static_cast<uint16_t>(in.Read(10, Field("fraction_bright_pixels", w)));
}

// Two optional parts, each behind its own flag. A clear flag takes one bit and leaves that part's
// members at their defaults.
void ReadToneMapping(FieldReader& in, size_t w, Hdr10PlusWindow& window) {
    window.toneMapping = in.Flag(Field("tone_mapping_flag", w));
    if (window.toneMapping) {
        window.kneePointX = static_cast<uint16_t>(in.Read(12, Field("knee_point_x", w)));
        window.kneePointY = static_cast<uint16_t>(in.Read(12, Field("knee_point_y", w)));
        const uint32_t anchors = in.Read(4, Field("num_bezier_curve_anchors", w));
        for (size_t i = 0; i < anchors && in.status().ok(); ++i) {
            window.bezierCurveAnchors.push_back(
                static_cast<uint16_t>(in.Read(10, Field("bezier_curve_anchors", w, i))));
        }
    }
    window.colorSaturationMapping = in.Flag(Field("color_saturation_mapping_flag", w));
    if (window.colorSaturationMapping) {
        window.colorSaturationWeight =
            static_cast<uint8_t>(in.Read(6, Field("color_saturation_weight", w)));
    }
}

}  // namespace

// The comparisons below cover the members one by one, and Hdr10PlusJsonWriter uses the result to
// find scene changes. A field added to a record has to be added here too, or a change in it alone
// would not start a new scene.
bool Hdr10PlusWindowGeometry::operator==(const Hdr10PlusWindowGeometry& o) const {
    return upperLeftCornerX == o.upperLeftCornerX && upperLeftCornerY == o.upperLeftCornerY &&
           lowerRightCornerX == o.lowerRightCornerX && lowerRightCornerY == o.lowerRightCornerY &&
           centerOfEllipseX == o.centerOfEllipseX && centerOfEllipseY == o.centerOfEllipseY &&
           rotationAngle == o.rotationAngle &&
           semimajorAxisInternalEllipse == o.semimajorAxisInternalEllipse &&
           semimajorAxisExternalEllipse == o.semimajorAxisExternalEllipse &&
           semiminorAxisExternalEllipse == o.semiminorAxisExternalEllipse &&
           overlapProcessOption == o.overlapProcessOption;
}

bool Hdr10PlusPeakTable::operator==(const Hdr10PlusPeakTable& o) const {
    return present == o.present && rows == o.rows && cols == o.cols && values == o.values;
}

bool Hdr10PlusPercentile::operator==(const Hdr10PlusPercentile& o) const {
    return percentage == o.percentage && percentile == o.percentile;
}

// Comparing the vectors compares their lengths too, so the counts need no test of their own.
// Members behind a clear flag are compared as well; decoded records hold defaults there.
bool Hdr10PlusWindow::operator==(const Hdr10PlusWindow& o) const {
    return maxscl[0] == o.maxscl[0] && maxscl[1] == o.maxscl[1] && maxscl[2] == o.maxscl[2] &&
           averageMaxrgb == o.averageMaxrgb && distribution == o.distribution &&
           fractionBrightPixels == o.fractionBrightPixels && toneMapping == o.toneMapping &&
           kneePointX == o.kneePointX && kneePointY == o.kneePointY &&
           bezierCurveAnchors == o.bezierCurveAnchors &&
           colorSaturationMapping == o.colorSaturationMapping &&
           colorSaturationWeight == o.colorSaturationWeight;
}

bool Hdr10PlusRecord::operator==(const Hdr10PlusRecord& o) const {
    return countryCode == o.countryCode && providerCode == o.providerCode &&
           providerOrientedCode == o.providerOrientedCode &&
           applicationIdentifier == o.applicationIdentifier &&
           applicationVersion == o.applicationVersion && geometry == o.geometry &&
           targetedSystemDisplayMaximumLuminance == o.targetedSystemDisplayMaximumLuminance &&
           targetedSystemDisplayActualPeakLuminance == o.targetedSystemDisplayActualPeakLuminance &&
           windows == o.windows &&
           masteringDisplayActualPeakLuminance == o.masteringDisplayActualPeakLuminance;
}

// Resets `record` first and fills it as the reading goes, so after a failure it holds what was
// read up to there. `fault` is overwritten on success too, with the reader's untouched value.
Status DecodeHdr10Plus(const uint8_t* data, size_t size, Hdr10PlusRecord& record,
                       Hdr10PlusFault& fault) {
    record = Hdr10PlusRecord();
    FieldReader in(data, size);
    // Another provider's payload is named as such at its first identifier
    // that differs, however short it is.
    const int differs = ReadIdentifiers(in, record);
    // The reader has not failed here, since the bytes were readable, so fault and status are made
    // by hand. Bytes B5 00 3B give differs = 1 and "not HDR10+ at byte 1", with 0x003B as the
    // value.
    if (differs != kNoneDiffers) {
        const Identifier& id = kIdentifiers[differs];
        const uint32_t value = differs == 0   ? record.countryCode
                               : differs == 1 ? record.providerCode
                               : differs == 2 ? record.providerOrientedCode
                                              : record.applicationIdentifier;
        fault = {Hdr10PlusFaultKind::kNotHdr10Plus, id.byte};
        return Status::Failure("not HDR10+ at byte " + std::to_string(id.byte) + ": " + id.name +
                               " is " + Hex(value, id.bits) +
                               " (HDR10+: country 0xB5, provider 0x003C, oriented code 0x0001, "
                               "application 4)");
    }
    record.applicationVersion = static_cast<uint8_t>(in.Read(8, "application_version"));
    const uint32_t windows = in.Read(2, "num_windows");
    // After a failed read `windows` is 0 as well; the status check leaves that to the failure
    // already kept.
    if (in.status().ok() && windows == 0) {
        in.Refuse(2, "num_windows is 0 (1 to 3)");
    }
    // With no windows after a failure, the loops over windows below do nothing.
    record.windows.resize(in.status().ok() ? windows : 0);
    // Window 0 has no geometry in the stream, so the vector is one shorter than windows and window
    // w is found at w - 1. The test for empty keeps size() - 1 from wrapping around.
    record.geometry.resize(record.windows.empty() ? 0 : record.windows.size() - 1);
    for (size_t w = 1; w < record.windows.size(); ++w) {
        ReadGeometry(in, w, record.geometry[w - 1]);
    }
    record.targetedSystemDisplayMaximumLuminance =
        in.Read(27, "targeted_system_display_maximum_luminance");
    // The 27 bits can hold far more than the limit, up to 134217727, so the range needs its own
    // check.
    if (in.status().ok() && record.targetedSystemDisplayMaximumLuminance > kHdr10PlusMaxLuminance) {
        in.Refuse(27, "targeted_system_display_maximum_luminance is " +
                          std::to_string(record.targetedSystemDisplayMaximumLuminance) +
                          " (0 to 10000 cd/m2)");
    }
    ReadPeakTable(in, "targeted_system_display_actual_peak_luminance_flag",
                  "num_rows_targeted_system_display_actual_peak_luminance",
                  "num_cols_targeted_system_display_actual_peak_luminance",
                  "targeted_system_display_actual_peak_luminance",
                  record.targetedSystemDisplayActualPeakLuminance);
    // The stream groups fields by kind, not by window: luminance for all windows, then the
    // mastering table, then tone mapping for all windows. The two loops therefore cannot be
    // merged.
    for (size_t w = 0; w < record.windows.size(); ++w) {
        ReadLuminance(in, w, record.windows[w]);
    }
    ReadPeakTable(in, "mastering_display_actual_peak_luminance_flag",
                  "num_rows_mastering_display_actual_peak_luminance",
                  "num_cols_mastering_display_actual_peak_luminance",
                  "mastering_display_actual_peak_luminance",
                  record.masteringDisplayActualPeakLuminance);
    for (size_t w = 0; w < record.windows.size(); ++w) {
        ReadToneMapping(in, w, record.windows[w]);
    }
    in.End();
    fault = in.fault();
    return in.status();
}

const char* Hdr10PlusProfile(const Hdr10PlusRecord& record) {
    // Both start false for a record without windows, which then ends as "N/A" instead of passing
    // tests that looked at nothing.
    bool curves = !record.windows.empty();
    bool none = !record.windows.empty();
    for (const Hdr10PlusWindow& window : record.windows) {
        // One window without a curve, or with a curve but no anchors, rules out "B"; one with tone
        // mapping rules out "A".
        curves = curves && window.toneMapping && !window.bezierCurveAnchors.empty();
        none = none && !window.toneMapping;
    }
    // The target luminance has to agree with the windows: curves with 1000 give "B", no tone
    // mapping with 0 gives "A", and no tone mapping with 1000 gives "N/A".
    if (curves && record.targetedSystemDisplayMaximumLuminance > 0) {
        return "B";
    }
    if (none && record.targetedSystemDisplayMaximumLuminance == 0) {
        return "A";
    }
    return "N/A";
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
