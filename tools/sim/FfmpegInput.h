// The input side of a clip channel: the demuxer, the filter that turns the
// video stream into Annex B, and the decoder that reads it.
#ifndef KALVOR_TOOLS_SIM_FFMPEG_INPUT_H
#define KALVOR_TOOLS_SIM_FFMPEG_INPUT_H

#include <string>

#include "FfmpegOwners.h"
#include "Status.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

// The demuxer and the video stream of a clip.
struct Demuxer {
    FormatPtr format;
    int stream = -1;
    const AVCodec* decoder = nullptr;

    // A failure naming the file and what failed.
    Tools::Status Open(const std::string& path);
    AVStream* Stream() const { return format->streams[stream]; }
};

// Length-prefixed NAL units (MP4, Matroska) go to the decoder, and so to the
// dump, as Annex B: the byte stream a hardware decoder takes. Other streams
// pass unchanged.
Tools::Status AnnexBFilter(const AVStream* stream, BsfPtr& filter);

// The decoder of `demuxer`'s video stream, set up from the filter's output
// since that is what it reads. A failure names `path`.
Tools::Status OpenDecoder(const Demuxer& demuxer, const AVBSFContext* filter,
                          const std::string& path, CodecPtr& decoder);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_FFMPEG_INPUT_H
