// Owners of FFmpeg's objects, so that every path out of a channel frees
// them, and the small helpers every FFmpeg stage of the channel uses.
#ifndef KALVOR_TOOLS_SIM_FFMPEG_OWNERS_H
#define KALVOR_TOOLS_SIM_FFMPEG_OWNERS_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>
#include <memory>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace Sim {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct BsfFreer {
    void operator()(AVBSFContext* c) const { av_bsf_free(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

inline std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// The depth the dump points use for pictures of `format`: 8 (NV12) or
// 10 (P010) for anything deeper.
inline uint32_t BitDepthOf(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc != nullptr && desc->comp[0].depth > 8 ? 10 : 8;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_FFMPEG_OWNERS_H
