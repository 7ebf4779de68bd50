// The encoder behind a clip channel: libx264 for 8 bits, libx265 above, fed
// the very picture handed to "ENCODER_INPUT", its stream written to a file
// (or standard output) when one is given.
#ifndef KALVOR_TOOLS_SIM_FFMPEG_ENCODER_H
#define KALVOR_TOOLS_SIM_FFMPEG_ENCODER_H

#include <cstdint>
#include <string>

#include "FfmpegOwners.h"
#include "OutputFile.h"
#include "PictureView.h"
#include "Status.h"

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

    // Opens `output` for the stream ("-": standard output; empty: the
    // stream is dropped); a failure naming the file.
    Tools::Status Open(const std::string& output);
    // Encodes one NV12 or P010 picture at `fps` (0: 30); a new size or depth
    // starts the encoder anew.
    Tools::Status Encode(const PictureView& picture, double fps);
    // Drains what the encoder still holds and closes the output; a failure
    // when the last writes fail.
    Tools::Status Finish();

private:
    Tools::Status Start(const Tools::Picture420& geometry, double fps);
    Tools::Status Send(const AVFrame* frame);
    Tools::Status Drain();

    CodecPtr context_;
    PacketPtr packet_;
    FramePtr frame_;
    SwsContext* sws_ = nullptr;
    Tools::Picture420 geometry_;  // of the pictures the encoder was started for
    int64_t pts_ = 0;
    bool writes_ = false;
    Tools::OutputFile out_;
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_FFMPEG_ENCODER_H
