#include "PatternChannel.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "DumpPoints.h"
#include "Pacing.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

constexpr double kProgressSeconds = 0.25;

// A small deterministic generator: the same run gives the same bytes.
uint32_t NextRandom(uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
}

std::string HumanBytes(uint64_t bytes) {
    char text[32];
    if (bytes >= (1u << 20)) {
        std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof(text), "%llu B", static_cast<unsigned long long>(bytes));
    }
    return text;
}

// The encoder's ROI setting a codec would send with frame `index`.
std::string RoiLine(uint64_t index, uint32_t width, uint32_t height) {
    return "frame " + std::to_string(index) + " roi " + std::to_string(width / 4) + "," +
           std::to_string(height / 4) + "," + std::to_string(width / 2) + "," +
           std::to_string(height / 2) + " qp -3\n";
}

// A compressed-looking packet for frame `index`: an Annex B start code, a NAL
// header, and payload bytes that are never zero, so start codes count frames.
// Sizes vary, with a larger key frame every 30 frames.
void MakePacket(uint64_t index, size_t pictureBytes, std::vector<uint8_t>& packet) {
    uint64_t state = index * 2654435761ULL + 1;
    const bool key = index % 30 == 0;
    const size_t mean = key ? pictureBytes / 12 : pictureBytes / 60;
    const size_t size = 16 + mean / 2 + NextRandom(state) % (mean + 1);
    packet.resize(size);
    const uint8_t header[] = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41)};
    std::memcpy(packet.data(), header, sizeof(header));
    for (size_t i = sizeof(header); i < size; ++i) {
        packet[i] = static_cast<uint8_t>(1 + NextRandom(state) % 255);
    }
}

// An HDR dynamic metadata block of 48 to 64 bytes for frame `index`.
void MakeHdrMetadata(uint64_t index, std::vector<uint8_t>& block) {
    uint64_t state = index + 77;
    block.resize(48 + NextRandom(state) % 17);
    // Shaped like a dynamic-metadata message: provider codes, then
    // per-frame luminance figures.
    const uint8_t lead[] = {0xB5, 0x00, 0x3C, 0x00, 0x01, 0x04, 0x01};
    std::memcpy(block.data(), lead, sizeof(lead));
    for (size_t i = sizeof(lead); i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>((NextRandom(state) + index) & 0xff);
    }
}

}  // namespace

Tools::Status PlayPictures(const SimOptions& options, const Tools::Picture420& geometry,
                           PictureSource& source, uint64_t frames, const std::string& dumpDir,
                           const DumpFiles& before) {
    DumpPoints dumps(options.modules, options.channel);
    const StreamShape shape{geometry.width(), geometry.height(), geometry.bitDepth()};
    const bool progress = !options.quiet && isatty(STDOUT_FILENO);
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> packet;
    std::vector<uint8_t> hdr;
    const double start = Now();
    double nextProgress = start;
    for (uint64_t n = 0; n < frames; ++n) {
        if (Tools::Status status = source.Next(buffer); !status.ok()) {
            return status;
        }
        MakePacket(n, buffer.size(), packet);
        dumps.DecoderInput(packet.data(), packet.size(), shape);
        MakeHdrMetadata(n, hdr);
        dumps.HdrMetadata(hdr.data(), hdr.size());
        const PictureView picture{buffer.data(), geometry};
        dumps.DecoderOutput(picture);
        dumps.EncoderInput(picture, RoiLine(n, geometry.width(), geometry.height()));

        const double now = Now();
        if (progress && (now >= nextProgress || n + 1 == frames)) {
            uint64_t dumped = BytesAdded(before, ScanDumps(dumpDir));
            double elapsed = now - start;
            std::printf("\r\033[Kframe %llu/%llu  %.1f fps  %s dumped",
                        static_cast<unsigned long long>(n + 1),
                        static_cast<unsigned long long>(frames),
                        elapsed > 0 ? static_cast<double>(n + 1) / elapsed : 0.0,
                        HumanBytes(dumped).c_str());
            std::fflush(stdout);
            nextProgress = now + kProgressSeconds;
        }
        if (options.fps > 0) {
            SleepUntil(start + static_cast<double>(n + 1) / options.fps);
        }
    }
    if (progress) {
        std::printf("\n");
    }
    return Tools::Status::Ok();
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
