#include "sim/PatternChannel.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "hdr/Hdr10PlusEncode.h"
#include "sim/DumpPoints.h"
#include "sim/FaultInjection.h"
#include "sim/Pacing.h"
#include "sim/PatternHdr10Plus.h"
#include "sim/RunStop.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

// A small deterministic generator: the same run gives the same bytes.
uint32_t NextRandom(uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
}

// The encoder's ROI setting a codec would send with frame `index`.
std::string RoiLine(uint64_t index, uint32_t width, uint32_t height) {
    return "frame " + std::to_string(index) + " roi " + std::to_string(width / 4) + "," +
           std::to_string(height / 4) + "," + std::to_string(width / 2) + "," +
           std::to_string(height / 2) + " qp -3\n";
}

// A compressed-looking packet for frame `index`, shaped as an H.264 access
// unit so that the dump reads as one: a key frame every 30 frames, larger,
// after a sequence and a picture parameter set; a slice whose header starts
// a picture (first_mb_in_slice 0); payload bytes that are never zero, so
// that no start code appears inside. Sizes vary.
void MakePacket(uint64_t index, size_t pictureBytes, std::vector<uint8_t>& packet) {
    uint64_t state = index * 2654435761ULL + 1;
    const bool key = index % 30 == 0;
    const size_t mean = key ? pictureBytes / 12 : pictureBytes / 60;
    const size_t size = 16 + mean / 2 + NextRandom(state) % (mean + 1);
    static const uint8_t kParameterSets[] = {0, 0, 0,    1,    0x67, 0x42, 0xc0, 0x1e, 0xda, 0,
                                             0, 1, 0x68, 0xce, 0x38, 0x80, 0,    0,    1,    0x65};
    static const uint8_t kSlice[] = {0, 0, 0, 1, 0x41};
    const uint8_t* header = key ? kParameterSets : kSlice;
    const size_t headerBytes = key ? sizeof(kParameterSets) : sizeof(kSlice);
    packet.resize(headerBytes + size);
    std::memcpy(packet.data(), header, headerBytes);
    packet[headerBytes] = static_cast<uint8_t>(0x80 | NextRandom(state));
    for (size_t i = headerBytes + 1; i < packet.size(); ++i) {
        packet[i] = static_cast<uint8_t>(1 + NextRandom(state) % 255);
    }
}

}  // namespace

Tools::Status PlayPictures(const SimOptions& options, const Tools::Picture420& geometry,
                           PictureSource& source, uint64_t frames, RunProgress& progress) {
    DumpPoints dumps(options.modules, options.channel, options.calls, options.padding);
    FaultInjector faults(options.faults.get(), options.channel, false);
    const StreamShape shape{geometry.width(), geometry.height(), geometry.bitDepth()};
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> packet;
    std::vector<uint8_t> hdr;
    const double start = Now();
    // A run asked to stop ends at the next picture.
    for (uint64_t n = 0; n < frames && !StopRequested(); ++n) {
        if (Tools::Status status = source.Next(buffer); !status.ok()) {
            return status;
        }
        MakePacket(n, buffer.size(), packet);
        // The pattern has no decoder: a fault before it changes only what
        // its input dump holds.
        const FaultInjector::Unit unit = faults.Packet(n, packet.data(), packet.size());
        for (int copy = 0; copy < unit.copies; ++copy) {
            dumps.DecoderInput(unit.data, unit.size, shape);
        }
        // The pattern's own records, or those given for its pictures (a
        // picture the JSON gives none gets none).
        if (options.hdrRecords == nullptr) {
            hdr = Tools::EncodeHdr10Plus(PatternHdr10Plus(n));
            dumps.HdrMetadata(hdr.data(), hdr.size());
        } else if (auto given = options.hdrRecords->find(n); given != options.hdrRecords->end()) {
            hdr = Tools::EncodeHdr10Plus(given->second);
            dumps.HdrMetadata(hdr.data(), hdr.size());
        }
        const PictureView picture{buffer.data(), geometry};
        PictureView dumped;
        PictureView crcOf;
        faults.Picture(n, picture, dumped, crcOf);
        dumps.DecoderOutput(dumped, crcOf);
        dumps.EncoderInput(dumped, RoiLine(n, geometry.width(), geometry.height()));

        progress.Picture();
        if (options.fps > 0) {
            SleepUntil(start + static_cast<double>(n + 1) / options.fps);
        }
    }
    return Tools::Status::Ok();
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
