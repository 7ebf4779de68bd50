// A frame as a codec's buffer holds it, stride and plane height padding
// included, read back as the visible picture: the readers hand on packed
// pictures only, so every command after them sees the same picture whether
// the capture was packed or padded.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_PADDED_FRAME_H
#define KALVOR_TOOLS_DUMP_PICTURES_PADDED_FRAME_H

#include <cstdint>
#include <vector>

#include "cli/Status.h"
#include "dump/pictures/FrameReader.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// What the readers hand on for a buffer of `stored`: the packed picture, NV21
// turned into NV12 (the one interleaved 8-bit order the converters read).
Tools::Picture420 VisiblePicture(const Tools::Picture420& stored);

// True when a frame of `stored` is already its visible picture.
inline bool ReadAsIs(const Tools::Picture420& stored) {
    return stored.packed() && stored.layout() != Tools::Layout::kNv21;
}

// The visible picture of `buffer` (a frame of `stored`, bufferBytes() long)
// into `packed` (VisiblePicture(stored).frameBytes() long).
void UnpadFrame(const uint8_t* buffer, const Tools::Picture420& stored, uint8_t* packed);

// Which bytes of a frame the CRC pair covers: the visible rows of each
// plane (what the CRC log holds), or the whole allocated planes, padding
// included (for codecs whose CRCs cover them).
enum class CrcArea { kVisible, kBuffer };

// CRC-32 of frame `index` of `reader` (its picture a buffer of `stored`):
// of the luma plane, and of the chroma plane as stored (interleaved, or
// I420's U plane then V plane), row by row over `area`; in pieces (the
// reader's View) that stay in the cache between the read and the CRC.
Tools::Status BufferCrc(FrameReader& reader, const Tools::Picture420& stored, uint64_t index,
                        CrcArea area, uint32_t& luma, uint32_t& chroma);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_PADDED_FRAME_H
