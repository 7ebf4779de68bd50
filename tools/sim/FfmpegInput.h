// The input side of a clip channel: the demuxer, the filter that turns the
// video stream into Annex B, and the decoder that reads it.
#ifndef KALVOR_TOOLS_SIM_FFMPEG_INPUT_H
#define KALVOR_TOOLS_SIM_FFMPEG_INPUT_H

#include <string>

#include "cli/Status.h"
#include "sim/FfmpegOwners.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

// Whether the clip at `path` ("-": standard input) can be read only once:
// a pipe, a FIFO or a device, which a second open would not read from the
// start.
bool ReadOnce(const std::string& path);

// How messages name the clip at `path`: "standard input" for "-", the path
// with its control bytes escaped otherwise.
std::string ClipName(const std::string& path);

// The demuxer and the video stream of a clip.
struct Demuxer {
    FormatPtr format;
    int stream = -1;
    const AVCodec* decoder = nullptr;

    // Opens `path` ("-": standard input) and finds its video stream; a
    // failure naming the file and what failed.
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
