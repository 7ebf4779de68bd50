#include "Hdr10PlusWriter.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {

using Tools::Hdr10PlusPeakTable;
using Tools::Hdr10PlusRecord;

void BitWriter::Put(uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
        if (used_ == 8) {
            bytes_.push_back(0);
            used_ = 0;
        }
        bytes_.back() = static_cast<uint8_t>(bytes_.back() | (((value >> i) & 1u) << (7 - used_)));
        ++used_;
    }
}

namespace {

void PutPeakTable(BitWriter& out, const Hdr10PlusPeakTable& table) {
    out.Put(table.present ? 1 : 0, 1);
    if (table.present) {
        out.Put(table.rows, 5);
        out.Put(table.cols, 5);
        for (uint8_t value : table.values) {
            out.Put(value, 4);
        }
    }
}

}  // namespace

std::vector<uint8_t> WriteHdr10Plus(const Hdr10PlusRecord& record) {
    BitWriter out;
    out.Put(record.countryCode, 8);
    out.Put(record.providerCode, 16);
    out.Put(record.providerOrientedCode, 16);
    out.Put(record.applicationIdentifier, 8);
    out.Put(record.applicationVersion, 8);
    out.Put(static_cast<uint32_t>(record.windows.size()), 2);
    for (const auto& g : record.geometry) {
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
    for (const auto& w : record.windows) {
        for (uint32_t maxscl : w.maxscl) {
            out.Put(maxscl, 17);
        }
        out.Put(w.averageMaxrgb, 17);
        out.Put(static_cast<uint32_t>(w.distribution.size()), 4);
        for (const auto& p : w.distribution) {
            out.Put(p.percentage, 7);
            out.Put(p.percentile, 17);
        }
        out.Put(w.fractionBrightPixels, 10);
    }
    PutPeakTable(out, record.masteringDisplayActualPeakLuminance);
    for (const auto& w : record.windows) {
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
    return out.Bytes();
}

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
