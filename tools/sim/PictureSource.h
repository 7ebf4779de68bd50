// Pictures for the pattern channel: raw NV12 or P010 frames from a file, or
// a moving test pattern.
#ifndef KALVOR_TOOLS_SIM_PICTURE_SOURCE_H
#define KALVOR_TOOLS_SIM_PICTURE_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

class PictureSource {
public:
    virtual ~PictureSource() = default;
    // Fills `picture` with the next frame.
    virtual Tools::Status Next(std::vector<uint8_t>& picture) = 0;
    // Frames a file holds; 0 for an endless pattern.
    virtual uint64_t FrameCount() const = 0;
    virtual std::string Description() const = 0;
};

// Frames of `geometry` in `path`; a file that is empty or not a whole number
// of frames is bad usage, one that cannot be opened a failure.
Tools::Status OpenPictureFile(const std::string& path, const Tools::Picture420& geometry,
                              std::unique_ptr<PictureSource>& source);

std::unique_ptr<PictureSource> MakePattern(const Tools::Picture420& geometry);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_PICTURE_SOURCE_H
