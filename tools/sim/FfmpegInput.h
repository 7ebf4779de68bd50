// The input side of a clip channel: the demuxer, the filter that turns the
// video stream into Annex B, and the decoder that reads it.
#ifndef KALVOR_TOOLS_SIM_FFMPEG_INPUT_H
#define KALVOR_TOOLS_SIM_FFMPEG_INPUT_H

#include <string>

#include "FfmpegOwners.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

// The demuxer and the video stream of a clip.
struct Demuxer {
    FormatPtr format;
    int stream = -1;
    const AVCodec* decoder = nullptr;

    // False with `error` naming the file and what failed.
    bool Open(const std::string& path, std::string& error);
    AVStream* Stream() const { return format->streams[stream]; }
};

// Length-prefixed NAL units (MP4, Matroska) go to the decoder, and so to the
// dump, as Annex B: the byte stream a hardware decoder takes. Other streams
// pass unchanged. Null with `error` when the filter cannot be set up.
BsfPtr AnnexBFilter(const AVStream* stream, std::string& error);

// The decoder of `demuxer`'s video stream, set up from the filter's output
// since that is what it reads. Null with `error` naming `path`.
CodecPtr OpenDecoder(const Demuxer& demuxer, const AVBSFContext* filter, const std::string& path,
                     std::string& error);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_FFMPEG_INPUT_H
