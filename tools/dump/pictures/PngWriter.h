// One picture as an 8-bit RGB PNG, through libpng.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_PNG_WRITER_H
#define KALVOR_TOOLS_DUMP_PICTURES_PNG_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Writes `rgb` (width x height triplets, row by row) to `out`, which
// messages call `name`; the caller closes `out`.
Tools::Status WritePng(FILE* out, const std::string& name, uint32_t width, uint32_t height,
                       const std::vector<uint8_t>& rgb);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_PNG_WRITER_H
