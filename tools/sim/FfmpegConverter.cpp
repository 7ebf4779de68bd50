/*
 * Repacks a decoded AVFrame of whatever pixel format into a tightly packed NV12 or P010 picture
 * through libswscale. Convert works out the target geometry first, then fetches a scaler for it,
 * sizes the buffer and fills the view last, so a failed call leaves the caller's view untouched.
 * The scaler and the buffer are kept between calls, which is why one converter can serve only one
 * live view at a time.
 */
#include "sim/FfmpegConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace Vendor {
namespace Kalvor {
namespace Sim {

using Tools::Status;

PictureConverter::~PictureConverter() {
    sws_freeContext(sws_);
}

Status PictureConverter::Convert(const AVFrame* frame, PictureView& picture) {
    const AVPixelFormat in = static_cast<AVPixelFormat>(frame->format);
    Tools::Picture420 geometry;
    Status status = Tools::Picture420::Make(static_cast<uint32_t>(frame->width),
                                            static_cast<uint32_t>(frame->height),
                                            LayoutForDepth(BitDepthOf(in)), geometry);
    if (!status.ok()) {
        return status;
    }
    const AVPixelFormat out =
        geometry.layout() == Tools::Layout::kP010 ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12;
    // Both sides have the same size, so only the format changes. When the parameters differ from
    // the last call's, the old context is freed and another returned, so the result must replace
    // sws_.
    sws_ = sws_getCachedContext(sws_, frame->width, frame->height, in, frame->width, frame->height,
                                out, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) {
        return Status::Failure("cannot be converted to NV12/P010");
    }
    buffer_.resize(static_cast<size_t>(geometry.frameBytes()));
    uint8_t* planes[4] = {buffer_.data(), buffer_.data() + geometry.lumaBytes(), nullptr, nullptr};
    int strides[4] = {LumaRowBytes(geometry), ChromaRowBytes(geometry), 0, 0};
    if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides) !=
        frame->height) {
        return Status::Failure("cannot be converted to NV12/P010");
    }
    picture.data = buffer_.data();
    picture.geometry = geometry;
    return Status::Ok();
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
