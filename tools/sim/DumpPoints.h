// The dump points of one codec channel: where a decoder and the encoder
// behind it hand their buffers to libkalvordfx. The only room of the
// simulator that calls the library, so that the pattern channel and the clip
// channel dump alike and a picture's CRCs are taken in one place.
#ifndef KALVOR_TOOLS_SIM_DUMP_POINTS_H
#define KALVOR_TOOLS_SIM_DUMP_POINTS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "DataDump.h"
#include "PictureView.h"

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

// Whether the dump points call the library. Left out, the channel does the
// same work all the same (the CRCs are computed too), so the library's own
// cost can be told apart.
enum class LibraryCalls { kMade, kLeftOut };

class DumpPoints {
public:
    DumpPoints(const DumpModules& modules, int32_t channel,
               LibraryCalls calls = LibraryCalls::kMade)
        : service_(calls == LibraryCalls::kMade ? &DataDump::GetInstance() : nullptr),
          modules_(modules),
          channel_(channel) {}

    // A compressed packet, exactly as it goes into the decoder.
    void DecoderInput(const uint8_t* packet, size_t size, const StreamShape& shape);
    // HDR dynamic metadata carried by a packet.
    void HdrMetadata(const uint8_t* block, size_t size);
    // A picture as it comes out of the decoder, then its CRC-32 values (luma
    // plane, interleaved chroma) for the CRC log.
    void DecoderOutput(const PictureView& picture);
    // A picture right before it goes into the encoder, after the encoder's
    // ROI setting (`roi` empty: none).
    void EncoderInput(const PictureView& picture, const std::string& roi);

private:
    void Frame(const void* buffer, uint64_t size, const char* port, int32_t module, uint32_t width,
               uint32_t height, uint32_t bitDepth);

    DataDump* service_;  // null: calls left out
    DumpModules modules_;
    int32_t channel_;
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_DUMP_POINTS_H
