// The dump points of one codec channel: where a decoder and the encoder
// behind it hand their buffers to libkalvordfx. The only unit of the
// simulator that calls the library, so that the pattern channel and the clip
// channel dump alike and a picture's CRCs are taken in one place.
#ifndef KALVOR_TOOLS_SIM_DUMP_POINTS_H
#define KALVOR_TOOLS_SIM_DUMP_POINTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DataDump.h"
#include "sim/PictureView.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

// The module numbers of the three frame dump points.
struct DumpModules {
    int32_t decoderInput = 0;
    int32_t decoderOutput = 1;
    int32_t encoderInput = 2;
};

// The geometry a compressed packet is recorded with: its stream's.
struct StreamShape {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitDepth = 8;
};

// The buffers a hardware decoder hands over: rows (the stride, in bytes)
// and planes (the plane height, in rows) each rounded up to a multiple of
// their alignment. 1 and 1: packed.
struct BufferPadding {
    uint32_t strideAlign = 1;
    uint32_t planeHeightAlign = 1;
    bool Packed() const { return strideAlign == 1 && planeHeightAlign == 1; }
};

// The buffer `picture` is dumped in under `padding`.
Tools::Picture420 PaddedBuffer(const Tools::Picture420& picture, const BufferPadding& padding);

// Whether the dump points call the library. Left out, the channel does the
// same work all the same (the CRCs are computed too), so the library's own
// cost can be told apart.
enum class LibraryCalls { kMade, kLeftOut };

class DumpPoints {
public:
    DumpPoints(const DumpModules& modules, int32_t channel,
               LibraryCalls calls = LibraryCalls::kMade, const BufferPadding& padding = {})
        : service_(calls == LibraryCalls::kMade ? &DataDump::GetInstance() : nullptr),
          modules_(modules),
          channel_(channel),
          padding_(padding) {}

    // A compressed packet, exactly as it goes into the decoder.
    void DecoderInput(const uint8_t* packet, size_t size, const StreamShape& shape);
    // HDR dynamic metadata carried by a packet.
    void HdrMetadata(const uint8_t* block, size_t size);
    // A picture as it comes out of the decoder, in a padded buffer when the
    // channel plays a hardware decoder, then its CRC-32 values over the
    // visible picture (luma plane, interleaved chroma) for the CRC log.
    // `crcOf` is the picture whose CRCs are logged, where a fault after the
    // decoder changed the dumped one after its CRC was taken.
    void DecoderOutput(const PictureView& picture) { DecoderOutput(picture, picture); }
    void DecoderOutput(const PictureView& picture, const PictureView& crcOf);
    // A picture right before it goes into the encoder, after the encoder's
    // ROI setting (`roi` empty: none), padded as the decoder's.
    void EncoderInput(const PictureView& picture, const std::string& roi);

private:
    void Frame(const void* buffer, uint64_t size, const char* port, int32_t module, uint32_t width,
               uint32_t height, uint32_t bitDepth);

    // The picture in the padded buffer, padding filled with a constant that
    // shows as stripes in a picture read with the wrong stride.
    const uint8_t* Padded(const PictureView& picture, uint64_t& size);

    DataDump* service_;  // null: calls left out
    DumpModules modules_;
    int32_t channel_;
    BufferPadding padding_;
    std::vector<uint8_t> buffer_;
    Tools::Picture420 bufferFor_;  // the picture `buffer_`'s padding was filled for
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_DUMP_POINTS_H
