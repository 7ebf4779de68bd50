// Two picture sequences compared frame by frame: PSNR of each plane, planar
// samples of the same geometry from a dump, a raw file or a YUV4MPEG2 file.
#ifndef KALVOR_TOOLS_DUMP_COMPARE_H
#define KALVOR_TOOLS_DUMP_COMPARE_H

#include <cstdint>
#include <string>
#include <vector>

#include "FrameReader.h"
#include "Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Y, U, V planes of one frame: 8-bit samples, or 16-bit little-endian ones
// holding up to `bits` bits.
struct PlanarFrame {
    Tools::Picture420 picture;  // the planes' sizes
    uint32_t bits = 8;
    std::vector<uint8_t> samples;
};

struct PlanePsnr {
    double db[3] = {0, 0, 0};  // Y, U, V; infinite where identical
    bool identical[3] = {true, true, true};
    bool Identical() const { return identical[0] && identical[1] && identical[2]; }
};

// PSNR of each plane of `b` against `a`, which have the same geometry.
PlanePsnr ComparePlanes(const PlanarFrame& a, const PlanarFrame& b);

// A YUV4MPEG2 file of 4:2:0 frames, read a frame at a time.
class Y4mReader {
public:
    bool Open(const std::string& path, std::string& error);
    const Tools::Picture420& picture() const { return picture_; }
    uint32_t bits() const { return bits_; }
    uint64_t Frames() const { return frames_; }
    bool Read(uint64_t index, PlanarFrame& frame, std::string& error);

private:
    FrameReader file_;
    std::string path_;
    Tools::Picture420 picture_;
    uint32_t bits_ = 8;
    uint64_t header_ = 0;      // bytes before the first frame
    uint64_t frameBytes_ = 0;  // planes, without the "FRAME\n" line
    uint64_t frames_ = 0;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMPARE_H
