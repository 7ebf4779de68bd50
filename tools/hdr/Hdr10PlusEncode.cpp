/*
 * Packs an HDR10+ metadata record into a bit-exact payload and wraps such a payload as a whole SEI
 * NAL unit for H.264 or H.265. EncodeHdr10Plus feeds the fields to one BitWriter in a fixed order;
 * nothing is range-checked, so a value too wide for its field loses its high bits. Hdr10PlusSeiNal
 * then works on whole bytes, adding message framing, start code, unit header and emulation
 * prevention.
 */
#include "hdr/Hdr10PlusEncode.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

class BitWriter {
public:
    // Writes the low `bits` bits of `value`, highest first, so Put(5, 3) on an empty writer leaves
    // 0xA0. Bits not yet used in the last byte stay zero, which pads the payload to a whole byte.
    void Put(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (used_ == 8) {
                bytes_.push_back(0);
                used_ = 0;
            }
            bytes_.back() =
                static_cast<uint8_t>(bytes_.back() | (((value >> i) & 1u) << (7 - used_)));
            ++used_;
        }
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    // Starting at 8, as if a byte were full, makes the first Put append one before it touches
    // back().
    unsigned used_ = 8;
};

void PutPeakTable(BitWriter& out, const Hdr10PlusPeakTable& table) {
    out.Put(table.present ? 1 : 0, 1);
    if (table.present) {
        out.Put(table.rows, 5);
        out.Put(table.cols, 5);
        // No count is written, so `values` must hold exactly rows times cols entries: 2 by 3 needs
        // six.
        for (uint8_t value : table.values) {
            out.Put(value, 4);
        }
    }
}

}  // namespace

std::vector<uint8_t> EncodeHdr10Plus(const Hdr10PlusRecord& record) {
    BitWriter out;
    out.Put(record.countryCode, 8);
    out.Put(record.providerCode, 16);
    out.Put(record.providerOrientedCode, 16);
    out.Put(record.applicationIdentifier, 8);
    out.Put(record.applicationVersion, 8);
    out.Put(static_cast<uint32_t>(record.windows.size()), 2);
    for (const Hdr10PlusWindowGeometry& g : record.geometry) {
        out.Put(g.upperLeftCornerX, 16);
        out.Put(g.upperLeftCornerY, 16);
        out.Put(g.lowerRightCornerX, 16);
        out.Put(g.lowerRightCornerY, 16);
        out.Put(g.centerOfEllipseX, 16);
        out.Put(g.centerOfEllipseY, 16);
        out.Put(g.rotationAngle, 8);
        out.Put(g.semimajorAxisInternalEllipse, 16);
        out.Put(g.semimajorAxisExternalEllipse, 16);
        out.Put(g.semiminorAxisExternalEllipse, 16);
        out.Put(g.overlapProcessOption, 1);
    }
    out.Put(record.targetedSystemDisplayMaximumLuminance, 27);
    PutPeakTable(out, record.targetedSystemDisplayActualPeakLuminance);
    for (const Hdr10PlusWindow& w : record.windows) {
        for (uint32_t maxscl : w.maxscl) {
            out.Put(maxscl, 17);
        }
        out.Put(w.averageMaxrgb, 17);
        // Four bits hold at most 15: with 16 entries the count would read 0 while all 16 still
        // follow.
        out.Put(static_cast<uint32_t>(w.distribution.size()), 4);
        for (const Hdr10PlusPercentile& p : w.distribution) {
            out.Put(p.percentage, 7);
            out.Put(p.percentile, 17);
        }
        out.Put(w.fractionBrightPixels, 10);
    }
    PutPeakTable(out, record.masteringDisplayActualPeakLuminance);
    // A second pass, because the mastering display's table sits between the windows' statistics
    // and their tone mapping.
    for (const Hdr10PlusWindow& w : record.windows) {
        out.Put(w.toneMapping ? 1 : 0, 1);
        if (w.toneMapping) {
            out.Put(w.kneePointX, 12);
            out.Put(w.kneePointY, 12);
            out.Put(static_cast<uint32_t>(w.bezierCurveAnchors.size()), 4);
            for (uint16_t anchor : w.bezierCurveAnchors) {
                out.Put(anchor, 10);
            }
        }
        out.Put(w.colorSaturationMapping ? 1 : 0, 1);
        if (w.colorSaturationMapping) {
            out.Put(w.colorSaturationWeight, 6);
        }
    }
    return std::move(out.Bytes());
}

std::vector<uint8_t> Hdr10PlusSeiNal(const std::vector<uint8_t>& payload, bool h265) {
    // The SEI message's RBSP: payloadType 4, its size in 255-steps, the
    // payload, then the RBSP's stop bit.
    std::vector<uint8_t> rbsp = {4};
    size_t size = payload.size();
    // A size of 300 gives 255, 45; exactly 255 gives 255, 0, as the closing byte is written even
    // when zero.
    while (size >= 255) {
        rbsp.push_back(255);
        size -= 255;
    }
    rbsp.push_back(static_cast<uint8_t>(size));
    rbsp.insert(rbsp.end(), payload.begin(), payload.end());
    rbsp.push_back(0x80);
    std::vector<uint8_t> nal = {0, 0, 0, 1};
    if (h265) {
        nal.push_back(39 << 1);  // PREFIX_SEI_NUT, layer 0
        nal.push_back(1);        // temporal id 0, plus one
    } else {
        nal.push_back(6);  // SEI, nal_ref_idc 0
    }
    // Emulation prevention: no 00 00 followed by 00 to 03 inside the unit.
    int zeros = 0;
    // Starts after the start code, which must stay unescaped. The header's last byte is nonzero,
    // so no run of zeros carries over from it. 00 00 01 becomes 00 00 03 01.
    for (uint8_t byte : rbsp) {
        if (zeros >= 2 && byte <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        nal.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
