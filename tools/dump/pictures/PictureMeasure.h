// How far a capture read in one buffer is from a picture. A wrong stride
// starts each row where another began, so neighbouring rows no longer agree;
// a wrong plane height puts the chroma where the luma or the padding lies;
// a wrong frame size starts the next frame inside this one, so that
// consecutive frames no longer agree. Read in the buffer they were written
// in, neighbouring rows and frames differ least: the measure is the mean
// step between them, in 8-bit units, for ranking the buffers that explain a
// file's size when no CRC log decides.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_PICTURE_MEASURE_H
#define KALVOR_TOOLS_DUMP_PICTURES_PICTURE_MEASURE_H

#include <cstdint>
#include <vector>

#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// The mean absolute difference between vertically neighbouring samples of
// the luma plane, plus that of the chroma components, of the visible
// `frame` (packed, as UnpadFrame gives it, of `picture`).
double RowSteps(const uint8_t* frame, const Tools::Picture420& picture);

// The mean absolute difference between the luma of two visible frames.
double FrameStep(const uint8_t* a, const uint8_t* b, const Tools::Picture420& picture);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_PICTURE_MEASURE_H
