// The encoder behind a clip channel: libx264 for 8 bits, libx265 above, fed
// the very picture handed to "ENCODER_INPUT", its stream written to a file
// when one is given.
#ifndef KALVOR_TOOLS_SIM_FFMPEG_ENCODER_H
#define KALVOR_TOOLS_SIM_FFMPEG_ENCODER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "FfmpegOwners.h"
#include "PictureView.h"

struct SwsContext;

namespace Vendor {
namespace Kalvor {
namespace Sim {

class Encoder {
public:
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder();

    // Opens `output` for the stream (empty: the stream is dropped); false
    // with `error` naming the file.
    bool Open(const std::string& output, std::string& error);
    // Encodes one NV12 or P010 picture at `fps` (0: 30); a new size or depth
    // starts the encoder anew.
    bool Encode(const PictureView& picture, double fps, std::string& error);
    // Drains what the encoder still holds and closes the output; false with
    // `error` when the last writes fail.
    bool Finish(std::string& error);

private:
    bool Start(uint32_t width, uint32_t height, uint32_t bitDepth, double fps, std::string& error);
    bool Send(const AVFrame* frame, std::string& error);
    bool Drain(std::string& error);

    CodecPtr context_;
    PacketPtr packet_;
    FramePtr frame_;
    SwsContext* sws_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t bitDepth_ = 0;
    int64_t pts_ = 0;
    FILE* out_ = nullptr;
    std::string outputPath_;
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_FFMPEG_ENCODER_H
