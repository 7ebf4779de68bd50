// The encoder behind a clip channel: libx264 for 8 bits, libx265 above, fed
// the very picture handed to "ENCODER_INPUT", its stream written to a file
// (or standard output) when one is given.
#ifndef KALVOR_TOOLS_SIM_FFMPEG_ENCODER_H
#define KALVOR_TOOLS_SIM_FFMPEG_ENCODER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/OutputFile.h"
#include "cli/Status.h"
#include "sim/FfmpegOwners.h"
#include "sim/PictureView.h"

struct SwsContext;

namespace Vendor {
namespace Kalvor {
namespace Sim {

// The pace the encoder's stream is stamped at: `fps` pictures a second (0:
// 30). A rate below one picture in two seconds has no 1/N time base, so
// such a stream is stamped in the clip's own time base.
struct EncoderClock {
    double fps = 0;
    AVRational streamTimeBase{0, 1};
};

class Encoder {
public:
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder();

    // Opens `output` for the stream ("-": standard output; empty: the
    // stream is dropped); a failure naming the file.
    Tools::Status Open(const std::string& output, const EncoderClock& clock);
    // Encodes one NV12 or P010 picture of even sides; a new size or depth
    // starts the encoder anew. A failure says what failed, naming the encoder.
    // `hdr10plus`, when not empty, is an HDR10+ record (T.35 payload) that
    // goes with the picture into the stream as an SEI message: FFmpeg's
    // encoders write none of their own.
    Tools::Status Encode(const PictureView& picture, const std::vector<uint8_t>& hdr10plus = {});
    // Drains what the encoder still holds and closes the output; a failure
    // when the last writes fail.
    Tools::Status Finish();

private:
    Tools::Status Start(const Tools::Picture420& geometry);
    Tools::Status Send(const AVFrame* frame);
    Tools::Status Drain();
    Tools::Status Write(const uint8_t* data, size_t size);

    CodecPtr context_;
    PacketPtr packet_;
    FramePtr frame_;
    SwsContext* sws_ = nullptr;
    Tools::Picture420 geometry_;  // of the pictures the encoder was started for
    EncoderClock clock_;
    int64_t ticksPerPicture_ = 1;  // in the encoder's time base
    int64_t pts_ = 0;
    bool h265_ = false;
    // The SEI of the pictures sent and not yet out of the encoder, by pts:
    // the encoder may hand its pictures back in another order.
    std::map<int64_t, std::vector<uint8_t>> pendingSei_;
    bool writes_ = false;
    Tools::OutputFile out_;
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_FFMPEG_ENCODER_H
