// A real codec channel on a video file, through FFmpeg's libraries, calling
// libkalvordfx at the points where a codec component calls it: each packet
// as it goes into the decoder, each decoded picture as it comes out (with
// its CRCs), and each picture right before it goes into an encoder.
#ifndef KALVOR_TOOLS_SIM_CLIP_CHANNEL_H
#define KALVOR_TOOLS_SIM_CLIP_CHANNEL_H

#include <cstdint>
#include <memory>
#include <string>

#include "cli/Status.h"
#include "sim/FfmpegEncoder.h"
#include "sim/FfmpegInput.h"
#include "sim/RunProgress.h"
#include "sim/SimOptions.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

// What a clip holds, found when it is opened.
struct ClipInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitDepth = 8;  // above 8: pictures go out as P010
    double frameRate = 0;   // the stream's own; 0 when it does not say
    AVRational timeBase{0, 1};
    std::string codec;
};

// FFmpeg's own log down to errors: the encoders' statistics are not ours.
void QuietCodecLogs();

// Opens `path` far enough to tell what it holds; a failure naming the file
// and what failed. The demuxer is left open in `opened`, so that a clip
// that can be read only once (a pipe) is read by the first channel from
// where the probe stopped.
Tools::Status ProbeClip(const std::string& path, ClipInfo& info, std::unique_ptr<Demuxer>& opened);

struct ChannelResult {
    uint64_t packets = 0;
    uint64_t pictures = 0;  // decoded and dumped, whatever the encoder made of them
    uint64_t decodeErrors = 0;
    uint64_t hdrBlocks = 0;
    Tools::Status status;  // a failure that stopped the channel
};

// Plays `options.input` as channel `channel` to its end or options.frames
// pictures, paced at clock.fps (0: as fast as it can), from `opened` (null:
// the file opened anew), each picture told to `progress`. Decode errors are
// reported on standard error and counted; the channel goes on.
ChannelResult RunClipChannel(const SimOptions& options, int32_t channel, const EncoderClock& clock,
                             const std::string& output, std::unique_ptr<Demuxer> opened,
                             RunProgress& progress);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_CLIP_CHANNEL_H
