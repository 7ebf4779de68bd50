// Conversions of dumped pictures for viewers: planar YUV for YUV4MPEG2, and
// RGB for a PNG.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_PICTURE_CONVERT_H
#define KALVOR_TOOLS_DUMP_PICTURES_PICTURE_CONVERT_H

#include <cstdint>
#include <vector>

#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Y, then U, then V planes: 8-bit samples for NV12 and I420, 16-bit
// little-endian samples holding the 10-bit values for P010. Given as up to
// two pieces to write one after the other: what the frame already holds in
// that order is not copied (NV12's luma, all of I420), the rest is
// converted into `scratch`. Returns the number of pieces.
struct Piece {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};
int ToPlanar(const uint8_t* frame, const Tools::Picture420& picture, std::vector<uint8_t>& scratch,
             Piece (&pieces)[2]);

enum class Matrix { kBt601, kBt709 };

// 8-bit RGB triplets, limited-range YUV converted with `matrix`; chroma is
// taken from the nearest sample.
void ToRgb(const uint8_t* frame, const Tools::Picture420& picture, Matrix matrix,
           std::vector<uint8_t>& rgb);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_PICTURE_CONVERT_H
