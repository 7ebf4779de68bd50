// Pictures for the simulated codec: raw NV12 or P010 frames from a file, or
// a moving test pattern.
#ifndef KALVOR_TOOLS_SIM_PICTURE_SOURCE_H
#define KALVOR_TOOLS_SIM_PICTURE_SOURCE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Sim {

// Bytes of the luma plane: one sample per pixel, two bytes each above 8 bits.
size_t LumaBytes(uint32_t width, uint32_t height, uint32_t bitDepth);
// Bytes of a 4:2:0 picture with interleaved chroma (NV12, P010).
size_t PictureBytes(uint32_t width, uint32_t height, uint32_t bitDepth);

class PictureSource {
public:
    virtual ~PictureSource() = default;
    // Fills `picture` with the next frame; false with `error` on failure.
    virtual bool Next(std::vector<uint8_t>& picture, std::string& error) = 0;
    // Frames a file holds; 0 for an endless pattern.
    virtual uint64_t FrameCount() const = 0;
    virtual std::string Description() const = 0;
};

// Frames of `path`; a file that is empty or not a whole number of frames is
// refused with `error` and `badUsage` set, an unreadable one without.
std::unique_ptr<PictureSource> OpenPictureFile(const std::string& path, uint32_t width,
                                               uint32_t height, uint32_t bitDepth,
                                               std::string& error, bool& badUsage);

std::unique_ptr<PictureSource> MakePattern(uint32_t width, uint32_t height, uint32_t bitDepth);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_PICTURE_SOURCE_H
