// A 5x7 pixel font for the few words a generated picture carries (the
// captions and legend of compare --diff), drawn without any font library:
// digits, capital and small letters (dump names are lower case, and a
// caption must show the name as it is) and the punctuation of file names
// and numbers.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_PIXEL_FONT_H
#define KALVOR_TOOLS_DUMP_PICTURES_PIXEL_FONT_H

#include <cstdint>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

constexpr uint32_t kGlyphWidth = 5;
constexpr uint32_t kGlyphHeight = 7;
constexpr uint32_t kGlyphAdvance = 6;  // a column between characters

// Draws `text` into the RGB picture `rgb` of `width` x `height` with its
// top-left corner at (x, y), each font pixel `scale` pixels square, in
// `colour`; what falls outside the picture, or past `maxWidth` pixels of
// text, is left out (a cut text ends in "..").
void DrawText(std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
              uint32_t scale, const std::string& text, const uint8_t colour[3], uint32_t maxWidth);

// The pixels `text` takes across at `scale`.
uint32_t TextWidth(const std::string& text, uint32_t scale);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_PIXEL_FONT_H
