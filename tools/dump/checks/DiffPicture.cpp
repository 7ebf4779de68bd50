/*
 * Builds one RGB image from two planar frames: the first frame, the second and a heat map of their
 * differences side by side, with captions above and a legend below. MakeDiffPicture first gathers
 * the differences of the weighed planes at luma resolution and finds the largest, because the heat
 * colours are scaled to that value. It then converts both frames to RGB, lays out the panels and
 * draws the text. The totals it leaves in DiffPicture are what DiffCountText later puts into
 * words, so that call comes second and with the same plane.
 */
#include "dump/checks/DiffPicture.h"

#include <algorithm>
#include <cstdlib>

#include "cli/Numbers.h"
#include "dump/checks/CompareSource.h"
#include "dump/checks/PixelFont.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Picture420;

// The frame's RGB picture, made as png makes a dump's.
void ToRgbOfPlanar(const PlanarFrame& frame, Matrix matrix, std::vector<uint8_t>& dumped,
                   std::vector<uint8_t>& rgb) {
    Picture420 picture;
    ToDumpLayout(frame, dumped, picture);
    ToRgb(dumped.data(), picture, matrix, rgb);
}

// Black for no difference; above it dark red, red, yellow, white.
void Heat(uint32_t difference, uint32_t largest, uint8_t* rgb) {
    // Returning here also keeps two equal frames, whose largest difference is 0, from reaching the
    // division below.
    if (difference == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const double t = static_cast<double>(difference) / largest;  // (0, 1]
    auto ramp = [](double x) {
        return static_cast<uint8_t>(255 * std::min(1.0, std::max(0.0, x)));
    };
    // Red starts at 64, so even a tiny difference stands out from black. The three channels fill
    // in turn: at a third of the largest the colour is full red (255, 0, 0), at two thirds yellow
    // (255, 255, 0), at the largest white.
    rgb[0] = static_cast<uint8_t>(64 + (255 - 64) * std::min(1.0, 3 * t));
    rgb[1] = ramp(3 * t - 1);
    rgb[2] = ramp(3 * t - 2);
}

}  // namespace

// Both frames must have the same dimensions: sizes and offsets come from `a` alone and are used to
// index `b` too. `plane` limits which differences are counted and coloured; the two frame panels
// show full colour whatever it is.
void MakeDiffPicture(const PlanarFrame& a, const PlanarFrame& b, Matrix matrix, DiffPlane plane,
                     const DiffCaptions& captions, DiffPicture& out) {
    const Picture420& geometry = a.picture;
    const uint32_t width = geometry.width();
    const uint32_t height = geometry.height();
    const uint64_t luma = geometry.lumaSamples();
    const uint64_t chroma = geometry.chromaSamples();
    const uint32_t chromaWidth = geometry.chromaWidth();
    auto difference = [&](uint64_t index) {
        // Widened to signed 64 bits before subtracting, since an unsigned difference would wrap
        // where `b` has the larger sample.
        const int64_t d = int64_t{PlanarSample(a, index)} - int64_t{PlanarSample(b, index)};
        return static_cast<uint32_t>(std::llabs(d));
    };
    const bool weighY = plane == DiffPlane::kY || plane == DiffPlane::kAll;
    const bool weighU = plane == DiffPlane::kU || plane == DiffPlane::kAll;
    const bool weighV = plane == DiffPlane::kV || plane == DiffPlane::kAll;
    out.largest = 0;
    out.differingLuma = 0;
    out.differingChroma = 0;
    // Each luma position's difference: the weighed planes' largest there.
    std::vector<uint32_t> differences(static_cast<size_t>(luma), 0);
    if (weighY) {
        for (uint64_t i = 0; i < luma; ++i) {
            differences[i] = difference(i);
            out.differingLuma += differences[i] != 0 ? 1 : 0;
        }
    }
    for (int p = 0; p < 2; ++p) {
        if (!(p == 0 ? weighU : weighV)) {
            continue;
        }
        // Sample indexes run through all of Y, then U, then V, so U starts at `luma` and V at
        // `luma + chroma`.
        const uint64_t base = luma + chroma * static_cast<uint64_t>(p);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // One chroma sample covers a 2x2 block of luma positions: luma (5, 3) reads column
                // 2 of chroma row 1.
                const uint64_t at = uint64_t{y / 2} * chromaWidth + x / 2;
                uint32_t& d = differences[size_t{y} * width + x];
                // With all planes weighed, differences of 3 in Y, 7 in U and 5 in V leave 7 here.
                d = std::max(d, difference(base + at));
            }
        }
        // Counted in a pass of its own, because the loop above meets the same chroma sample at up
        // to four luma positions.
        for (uint64_t i = 0; i < chroma; ++i) {
            out.differingChroma += difference(base + i) != 0 ? 1 : 0;
        }
    }
    for (uint32_t d : differences) {
        out.largest = std::max(out.largest, d);
    }
    std::vector<uint8_t> dumped;
    std::vector<uint8_t> rgbA;
    std::vector<uint8_t> rgbB;
    ToRgbOfPlanar(a, matrix, dumped, rgbA);
    ToRgbOfPlanar(b, matrix, dumped, rgbB);
    // The bands' text at a size that reads beside the frames.
    const uint32_t scale = width >= 480 ? 2 : 1;
    const uint32_t captionBand = (kGlyphHeight + 4) * scale;
    const uint32_t barHeight = 6 * scale;
    const uint32_t legendBand = barHeight + (kGlyphHeight + 6) * scale;
    out.width = 3 * width;
    out.panelTop = captionBand;
    out.height = captionBand + height + legendBand;
    out.rgb.assign(size_t{out.width} * out.height * 3, 0x20);  // the bands' dark grey
    const size_t row = size_t{width} * 3;
    const size_t outRow = size_t{out.width} * 3;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* line = out.rgb.data() + (size_t{captionBand} + y) * outRow;
        std::copy_n(rgbA.data() + size_t{y} * row, row, line);
        std::copy_n(rgbB.data() + size_t{y} * row, row, line + row);
        for (uint32_t x = 0; x < width; ++x) {
            Heat(differences[size_t{y} * width + x], out.largest, line + 2 * row + size_t{x} * 3);
        }
    }
    const uint8_t white[3] = {255, 255, 255};
    const uint32_t margin = 2 * scale;
    const std::string* texts[3] = {&captions.a, &captions.b, &captions.difference};
    for (uint32_t panel = 0; panel < 3; ++panel) {
        // The width left for the text becomes 0 in a panel no wider than its margins, where the
        // unsigned subtraction would wrap.
        DrawText(out.rgb, out.width, out.height, panel * width + margin, 2 * scale, scale,
                 *texts[panel], white, width > 2 * margin ? width - 2 * margin : 0);
    }
    // The legend under the heat map: black for equal, then the ramp from 1
    // to the largest difference, each end labelled.
    const uint32_t barTop = captionBand + height + 2 * scale;
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t colour[3];
        const uint32_t swatch = std::max<uint32_t>(1, width / 8);
        if (x < swatch || out.largest == 0) {
            colour[0] = colour[1] = colour[2] = 0;
        } else {
            // The last column lands exactly on the largest difference: at width 640 the swatch is
            // 80 and the span 559, so x = 80 gives 1 and x = 639 gives `largest`. The fallback of
            // 1 avoids dividing by zero in very narrow pictures.
            const uint64_t span = width > swatch + 1 ? width - swatch - 1 : 1;
            const uint32_t value =
                static_cast<uint32_t>(1 + (uint64_t{out.largest} - 1) * (x - swatch) / span);
            Heat(std::min(value, out.largest), out.largest, colour);
        }
        // Stops one `scale` short of the bar's height, leaving a gap above the labels.
        for (uint32_t y = barTop; y < barTop + barHeight - scale; ++y) {
            std::copy_n(colour, 3, &out.rgb[(size_t{y} * out.width + 2 * width + x) * 3]);
        }
    }
    const uint32_t labelTop = barTop + barHeight;
    const std::string highest = std::to_string(out.largest);
    DrawText(out.rgb, out.width, out.height, 2 * width, labelTop, scale,
             out.largest == 0 ? "0: NONE DIFFER" : "0", white, width);
    if (out.largest != 0) {
        const uint32_t highWidth = TextWidth(highest, scale);
        DrawText(out.rgb, out.width, out.height,
                 3 * width > highWidth ? 3 * width - highWidth : 2 * width, labelTop, scale,
                 highest, white, width);
    }
    DrawText(out.rgb, out.width, out.height, margin, labelTop, scale,
             "DIFFERENCE 0 TO " + highest + " (BLACK: EQUAL)", white, 2 * width - margin);
}

// `differingChroma` holds U alone, V alone or both, depending on the plane the picture was made
// with, so `plane` must match it for the wording to be true.
std::string DiffCountText(const DiffPicture& diff, DiffPlane plane) {
    using Tools::Counted;
    const std::string counts =
        plane == DiffPlane::kAll
            ? Counted(diff.differingLuma, "luma sample", "luma samples") + " and " +
                  Counted(diff.differingChroma, "chroma sample", "chroma samples")
        : plane == DiffPlane::kY ? Counted(diff.differingLuma, "luma sample", "luma samples")
        : plane == DiffPlane::kU ? Counted(diff.differingChroma, "U sample", "U samples")
                                 : Counted(diff.differingChroma, "V sample", "V samples");
    const uint64_t differing =
        plane == DiffPlane::kAll
            ? diff.differingLuma + diff.differingChroma
            : (plane == DiffPlane::kY ? diff.differingLuma : diff.differingChroma);
    // The verb is singular just for a single plane with one differing sample; with all planes the
    // two counts joined by "and" take the plural.
    return counts + (differing == 1 && plane != DiffPlane::kAll ? " differs" : " differ") +
           ", by up to " + std::to_string(diff.largest);
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
