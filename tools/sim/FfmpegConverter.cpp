#include "FfmpegConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace Vendor {
namespace Kalvor {
namespace Sim {

PictureConverter::~PictureConverter() {
    sws_freeContext(sws_);
}

bool PictureConverter::Convert(const AVFrame* frame, PictureView& picture) {
    const uint32_t bitDepth = BitDepthOf(static_cast<AVPixelFormat>(frame->format));
    const AVPixelFormat out = bitDepth > 8 ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12;
    sws_ = sws_getCachedContext(
        sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, out, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) {
        return false;
    }
    const int sample = bitDepth > 8 ? 2 : 1;
    const int lumaStride = frame->width * sample;
    const int chromaStride = ((frame->width + 1) / 2) * 2 * sample;
    const size_t lumaBytes = static_cast<size_t>(lumaStride) * static_cast<size_t>(frame->height);
    buffer_.resize(lumaBytes + static_cast<size_t>(chromaStride) *
                                   static_cast<size_t>((frame->height + 1) / 2));
    uint8_t* planes[4] = {buffer_.data(), buffer_.data() + lumaBytes, nullptr, nullptr};
    int strides[4] = {lumaStride, chromaStride, 0, 0};
    if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides) !=
        frame->height) {
        return false;
    }
    picture.data = buffer_.data();
    picture.size = buffer_.size();
    picture.width = static_cast<uint32_t>(frame->width);
    picture.height = static_cast<uint32_t>(frame->height);
    picture.bitDepth = bitDepth;
    return true;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
