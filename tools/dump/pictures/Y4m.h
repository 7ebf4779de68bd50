// YUV4MPEG2, the raw-video container that ffplay, mpv and ffmpeg open:
// written from a dump's frames, and read a frame at a time as a reference
// for compare. 4:2:0 of 8 bits, or of 10 bits in 16-bit little-endian
// samples.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_Y4M_H
#define KALVOR_TOOLS_DUMP_PICTURES_Y4M_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/pictures/FrameReader.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Frames per second as YUV4MPEG2 gives them, numerator:denominator.
struct FrameRate {
    uint32_t numerator = 30;
    uint32_t denominator = 1;
};

// "25", "29.97" (to three decimals) or "30000/1001", above 0 and at most
// 1000 frames per second; bad usage that names `option` otherwise.
Tools::Status ParseFrameRate(const std::string& option, const std::string& text, FrameRate& rate);

// The header's XCOLORRANGE, which ffmpeg writes when the stream signals
// its range; a dump does not say, so none unless asked for.
enum class ColorRange { kUnsaid, kLimited, kFull };

// "limited" or "full"; bad usage that names `option` otherwise.
Tools::Status ParseColorRange(const std::string& option, const std::string& text,
                              ColorRange& range);

class Y4mWriter {
public:
    // Writes the stream header for frames of `picture` to `out`, which
    // messages call `name`. A dump carries no frame rate, nor whether its
    // pictures were interlaced: the header has `rate` and says progressive,
    // as ffmpeg does for a field order it does not know. Chroma is sited
    // as H.264 and H.265 decoders give it (C420mpeg2, as ffmpeg writes
    // their pictures); 10 bits have no siting in the format (C420p10).
    // `range` adds XCOLORRANGE, as ffmpeg writes it after those.
    Tools::Status Begin(FILE* out, const std::string& name, const Tools::Picture420& picture,
                        const FrameRate& rate, ColorRange range = ColorRange::kUnsaid);
    // One frame as the dump holds it, in the picture's layout.
    Tools::Status Write(const uint8_t* frame);

private:
    FILE* out_ = nullptr;
    std::string name_;
    Tools::Picture420 picture_;
    std::vector<uint8_t> planar_;
};

class Y4mReader {
public:
    Tools::Status Open(const std::string& path);
    // The planes' sizes (laid out as I420, or P010 for 10 bits: the same
    // byte counts as the planar samples).
    const Tools::Picture420& picture() const { return picture_; }
    uint32_t bits() const { return bits_; }
    // Whole frames: the bytes of a cut last one (a file still being
    // written, or cut short) are no frame.
    uint64_t Frames() const { return frames_; }
    // The bytes after the last whole frame, 0 when there are none; and the
    // bytes of one frame with its FRAME line, for saying so.
    uint64_t LeftoverBytes() const { return leftover_; }
    uint64_t FrameBytesWithLine() const { return frameBytes_ + kFrameLineBytes; }
    // The header's frame rate, "25:1" ("" when it gives none).
    const std::string& rate() const { return rate_; }
    const Tools::FileIdentity& Identity() const { return file_.Identity(); }
    // `length` bytes of frame `index`'s planes from byte `offset` of them;
    // the frame's FRAME line is checked when `offset` is 0.
    Tools::Status ReadPart(uint64_t index, uint64_t offset, uint8_t* out, uint64_t length);

private:
    FrameReader file_;
    std::string path_;
    Tools::Picture420 picture_;
    uint32_t bits_ = 8;
    uint64_t header_ = 0;      // bytes before the first frame
    uint64_t frameBytes_ = 0;  // planes, without the "FRAME\n" line
    uint64_t frames_ = 0;
    uint64_t leftover_ = 0;
    std::string rate_;
    static constexpr uint64_t kFrameLineBytes = 6;  // "FRAME\n"
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_Y4M_H
