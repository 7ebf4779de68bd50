#include "FfmpegEncoder.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Vendor {
namespace Kalvor {
namespace Sim {

Encoder::~Encoder() {
    sws_freeContext(sws_);
    if (out_ != nullptr) {
        std::fclose(out_);
    }
}

bool Encoder::Finish(std::string& error) {
    if (context_ != nullptr && !Drain(error)) {
        return false;
    }
    // The stream's last bytes reach the file only here: a full disk shows now.
    FILE* out = out_;
    out_ = nullptr;
    if (out != nullptr && std::fclose(out) != 0) {
        error = outputPath_ + ": write failed";
        return false;
    }
    return true;
}

bool Encoder::Open(const std::string& output, std::string& error) {
    if (!output.empty()) {
        out_ = std::fopen(output.c_str(), "wb");
        if (out_ == nullptr) {
            error = output + ": cannot be written";
            return false;
        }
        outputPath_ = output;
    }
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (packet_ == nullptr || frame_ == nullptr) {
        error = "no memory for the encoder";
        return false;
    }
    return true;
}

bool Encoder::Encode(const PictureView& picture, double fps, std::string& error) {
    const uint32_t width = picture.width;
    const uint32_t height = picture.height;
    if (context_ == nullptr || width != width_ || height != height_ ||
        picture.bitDepth != bitDepth_) {
        if (context_ != nullptr && !Drain(error)) {
            return false;
        }
        if (!Start(width, height, picture.bitDepth, fps, error)) {
            return false;
        }
    }
    const int sample = picture.bitDepth > 8 ? 2 : 1;
    const uint8_t* planes[4] = {picture.data, picture.data + size_t{width} * height * sample,
                                nullptr, nullptr};
    const int strides[4] = {static_cast<int>(width) * sample,
                            static_cast<int>((width + 1) / 2 * 2) * sample, 0, 0};
    av_frame_unref(frame_.get());
    frame_->format = context_->pix_fmt;
    frame_->width = static_cast<int>(width);
    frame_->height = static_cast<int>(height);
    if (av_frame_get_buffer(frame_.get(), 0) < 0) {
        error = "no memory for the encoder's picture";
        return false;
    }
    sws_scale(sws_, planes, strides, 0, static_cast<int>(height), frame_->data, frame_->linesize);
    frame_->pts = pts_++;
    return Send(frame_.get(), error);
}

bool Encoder::Start(uint32_t width, uint32_t height, uint32_t bitDepth, double fps,
                    std::string& error) {
    const char* name = bitDepth > 8 ? "libx265" : "libx264";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        error = std::string("no ") + name + " encoder in this FFmpeg";
        return false;
    }
    context_.reset(avcodec_alloc_context3(codec));
    if (context_ == nullptr) {
        error = std::string("no memory for the ") + name + " encoder";
        return false;
    }
    context_->width = static_cast<int>(width);
    context_->height = static_cast<int>(height);
    context_->pix_fmt = bitDepth > 8 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
    const int rate = fps > 0 ? static_cast<int>(fps + 0.5) : 30;
    context_->time_base = AVRational{1, rate};
    context_->framerate = AVRational{rate, 1};
    context_->gop_size = rate;
    context_->thread_count = 1;
    av_opt_set(context_->priv_data, "preset", "ultrafast", 0);
    if (bitDepth > 8) {
        av_opt_set(context_->priv_data, "x265-params", "log-level=error", 0);
    }
    int ret = avcodec_open2(context_.get(), codec, nullptr);
    if (ret < 0) {
        error = std::string(name) + " cannot be opened: " + AvError(ret);
        return false;
    }
    sws_freeContext(sws_);
    sws_ = sws_getContext(static_cast<int>(width), static_cast<int>(height),
                          bitDepth > 8 ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12,
                          static_cast<int>(width), static_cast<int>(height), context_->pix_fmt,
                          SWS_POINT, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) {
        error = std::string("no conversion to ") + name + "'s pictures";
        return false;
    }
    width_ = width;
    height_ = height;
    bitDepth_ = bitDepth;
    return true;
}

bool Encoder::Send(const AVFrame* frame, std::string& error) {
    int ret = avcodec_send_frame(context_.get(), frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        error = "the encoder refused a picture: " + AvError(ret);
        return false;
    }
    while ((ret = avcodec_receive_packet(context_.get(), packet_.get())) >= 0) {
        if (out_ != nullptr && std::fwrite(packet_->data, 1, static_cast<size_t>(packet_->size),
                                           out_) != static_cast<size_t>(packet_->size)) {
            error = outputPath_ + ": write failed";
            return false;
        }
        av_packet_unref(packet_.get());
    }
    return true;
}

bool Encoder::Drain(std::string& error) {
    bool ok = Send(nullptr, error);
    context_.reset();
    return ok;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
