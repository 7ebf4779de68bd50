/*
 * Builds fixed HDR10+ records for the tests and turns a record or its payload into bytes. A record
 * goes through WriteHdr10Plus to become the T.35 payload, and T35SeiNal wraps such a payload in
 * one SEI unit that a video parser can read. The record builders take no input and return a new
 * value on each call, so a test may change its copy freely.
 */
#include "Hdr10PlusWriter.h"

#include "hdr/Hdr10PlusEncode.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {

using Tools::Hdr10PlusRecord;
using Tools::Hdr10PlusWindow;
using Tools::Hdr10PlusWindowGeometry;

// The tools' encoder: the tests check it against bytes written out by hand
// and against FFmpeg's reading of the same records, so one writer serves.
std::vector<uint8_t> WriteHdr10Plus(const Hdr10PlusRecord& record) {
    return Tools::EncodeHdr10Plus(record);
}

namespace {

// Shared by ProfileB and the first window of EveryField, so a value changed here changes both
// records and the bytes expected of them.
Hdr10PlusWindow ProfileBWindow() {
    Hdr10PlusWindow w;
    w.maxscl[0] = 17830;
    w.maxscl[1] = 16895;
    w.maxscl[2] = 14252;
    w.averageMaxrgb = 1037;
    const uint8_t percentages[] = {1, 5, 10, 25, 50, 75, 90, 95, 99};
    const uint32_t percentiles[] = {0, 0, 3, 3, 4, 4, 5, 7, 10};
    for (int i = 0; i < 9; ++i) {
        w.distribution.push_back({percentages[i], percentiles[i]});
    }
    w.fractionBrightPixels = 1;
    w.toneMapping = true;
    w.kneePointX = 10;
    w.kneePointY = 20;
    w.bezierCurveAnchors = {102, 205, 307, 410, 512, 614, 717, 819, 922};
    return w;
}

}  // namespace

Hdr10PlusRecord ProfileB() {
    Hdr10PlusRecord r;
    r.applicationVersion = 1;
    r.targetedSystemDisplayMaximumLuminance = 400;
    r.windows = {ProfileBWindow()};
    return r;
}

Hdr10PlusRecord EveryField() {
    Hdr10PlusRecord r;
    r.applicationVersion = 0;
    r.targetedSystemDisplayMaximumLuminance = 10000;
    // The two counts multiply to the length of the list, 2 x 3 and 3 x 2 for six values. Unequal
    // counts make a swap of the two visible, and the values reach both 0 and 15.
    r.targetedSystemDisplayActualPeakLuminance = {true, 2, 3, {0, 1, 7, 8, 14, 15}};
    r.masteringDisplayActualPeakLuminance = {true, 3, 2, {15, 9, 3, 0, 4, 12}};
    // Two geometries serve three windows, since the first window carries none. Most values depend
    // on w, so geometries written in the wrong order show: the lower right Y is 1078, then 1077.
    for (uint16_t w = 1; w <= 2; ++w) {
        Hdr10PlusWindowGeometry g;
        g.upperLeftCornerX = static_cast<uint16_t>(10 * w);
        g.upperLeftCornerY = static_cast<uint16_t>(20 * w);
        g.lowerRightCornerX = 65535;
        g.lowerRightCornerY = static_cast<uint16_t>(1079 - w);
        g.centerOfEllipseX = static_cast<uint16_t>(960 + w);
        g.centerOfEllipseY = 540;
        g.rotationAngle = static_cast<uint8_t>(w == 1 ? 180 : 255);
        g.semimajorAxisInternalEllipse = static_cast<uint16_t>(100 + w);
        g.semimajorAxisExternalEllipse = 400;
        g.semiminorAxisExternalEllipse = static_cast<uint16_t>(300 - w);
        g.overlapProcessOption = static_cast<uint8_t>(w - 1);
        r.geometry.push_back(g);
    }
    Hdr10PlusWindow first = ProfileBWindow();
    first.colorSaturationMapping = true;
    first.colorSaturationWeight = 63;
    Hdr10PlusWindow second;
    second.maxscl[0] = 131071;
    second.maxscl[1] = 1;
    second.maxscl[2] = 99999;
    second.averageMaxrgb = 131071;
    // Percentages run 0, 9, ... 126 and percentiles fall from 131071 to 131057, so no two entries
    // are alike.
    for (uint8_t i = 0; i < 15; ++i) {
        second.distribution.push_back({static_cast<uint8_t>(i * 9), 131071u - i});
    }
    second.fractionBrightPixels = 1023;
    second.toneMapping = true;
    second.kneePointX = 4095;
    second.kneePointY = 4095;
    for (uint16_t i = 0; i < 15; ++i) {
        second.bezierCurveAnchors.push_back(static_cast<uint16_t>(1023 - i * 60));
    }
    Hdr10PlusWindow third;  // no percentiles, no curve, a weight alone
    third.maxscl[1] = 5;
    third.colorSaturationMapping = true;
    third.colorSaturationWeight = 8;
    r.windows = {first, second, third};
    return r;
}

Hdr10PlusRecord ProfileA() {
    Hdr10PlusRecord r;
    r.applicationVersion = 1;
    Hdr10PlusWindow w;
    w.maxscl[0] = 3000;
    w.distribution = {{1, 10}, {50, 200}, {99, 2900}};
    r.windows = {w};
    return r;
}

std::string T35SeiNal(const std::string& header, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> rbsp = {4};
    // A size of 300 gives the bytes 255 and 45. A size of exactly 255 gives 255 and 0, because the
    // chain must end in a byte below 255.
    for (size_t size = payload.size();; size -= 255) {
        rbsp.push_back(static_cast<uint8_t>(size >= 255 ? 255 : size));
        if (size < 255) {
            break;
        }
    }
    rbsp.insert(rbsp.end(), payload.begin(), payload.end());
    // This last byte is not zero, so the unit never ends in a zero that would need an escape after
    // it.
    rbsp.push_back(0x80);
    // The explicit length keeps the leading zeros, which would otherwise end the string at once.
    // Start code and header go in before the loop and are not escaped.
    std::string nal = std::string("\0\0\0\1", 4) + header;
    int zeros = 0;
    for (uint8_t byte : rbsp) {
        // Five zero bytes become 00 00 03 00 00 03 00: the count restarts after each inserted
        // byte, and the zero then written counts as the first of a new pair.
        if (zeros == 2 && byte <= 3) {
            nal += '\3';
            zeros = 0;
        }
        nal += static_cast<char>(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
}

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor
