/*
 * Encodes packed NV12 or P010 pictures to H.264 or H.265 through libavcodec and slips HDR10+ SEI
 * messages into the packets. Open must come first, since it allocates the packet and frame that
 * later steps reuse. Encode starts the codec from the first picture's geometry, converts the
 * picture to planar and passes it to Send, which writes whatever packets are ready. Drain ends a
 * codec run, when the geometry changes or at Finish. Timestamps run on across such restarts, and
 * they tie a queued SEI message to its packet.
 */
#include "sim/FfmpegEncoder.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "cli/InputFile.h"
#include "cli/TerminalText.h"
#include "hdr/Hdr10PlusEncode.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

using Tools::Status;

namespace {

bool SameGeometry(const Tools::Picture420& a, const Tools::Picture420& b) {
    return a.width() == b.width() && a.height() == b.height() && a.layout() == b.layout();
}

// Where the packet's first slice begins, its start code's leading zero
// included; the packet's end when it holds none.
size_t FirstSliceAt(const uint8_t* data, size_t size, bool h265) {
    // The bound keeps the byte after the three-byte start code readable, and a packet under four
    // bytes skips the loop.
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            continue;
        }
        const uint8_t header = data[i + 3];
        // H.265 keeps the unit type in bits 1 to 6, with slices below 32; H.264 keeps it in the
        // low five bits, with slices 1 to 5. So H.264 0x65 gives 5, a slice, while 0x67 gives 7, a
        // parameter set to step over.
        const bool slice =
            h265 ? ((header >> 1) & 0x3f) < 32 : (header & 0x1f) >= 1 && (header & 0x1f) <= 5;
        if (slice) {
            return i > 0 && data[i - 1] == 0 ? i - 1 : i;
        }
        // With the loop's own increment this lands on the header byte, past the start code.
        i += 2;
    }
    return size;
}

}  // namespace

Encoder::~Encoder() {
    sws_freeContext(sws_);
}

Status Encoder::Open(const std::string& output, const EncoderClock& clock) {
    clock_ = clock;
    if (!output.empty()) {
        Status status = out_.Open(output);
        if (!status.ok()) {
            return status;
        }
        writes_ = true;
    }
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (packet_ == nullptr || frame_ == nullptr) {
        return Status::Failure("no memory for the encoder");
    }
    return Status::Ok();
}

Status Encoder::Finish() {
    if (context_ != nullptr) {
        if (Status status = Drain(); !status.ok()) {
            return status;
        }
    }
    // The stream's last bytes reach the file only here: a full disk shows now.
    if (writes_) {
        // Cleared before closing, so a second Finish does not close the output again.
        writes_ = false;
        return out_.Close();
    }
    return Status::Ok();
}

Status Encoder::Encode(const PictureView& picture, const std::vector<uint8_t>& hdr10plus) {
    const Tools::Picture420& geometry = picture.geometry;
    if (context_ == nullptr || !SameGeometry(geometry, geometry_)) {
        // The old encoder must be drained before Start, which replaces both context_ and the h265_
        // flag that Send uses to find slices in the remaining packets.
        if (context_ != nullptr) {
            if (Status status = Drain(); !status.ok()) {
                return status;
            }
        }
        if (Status status = Start(geometry); !status.ok()) {
            return status;
        }
    }
    const uint8_t* planes[4] = {picture.data, picture.data + geometry.lumaBytes(), nullptr,
                                nullptr};
    const int strides[4] = {LumaRowBytes(geometry), ChromaRowBytes(geometry), 0, 0};
    // The encoder may still hold a reference to the last picture's buffer, so each picture gets a
    // new one. Unref also resets the fields, so format and size must be set again before the
    // allocation.
    av_frame_unref(frame_.get());
    frame_->format = context_->pix_fmt;
    frame_->width = static_cast<int>(geometry.width());
    frame_->height = static_cast<int>(geometry.height());
    if (av_frame_get_buffer(frame_.get(), 0) < 0) {
        return Status::Failure("no memory for the encoder's picture");
    }
    sws_scale(sws_, planes, strides, 0, frame_->height, frame_->data, frame_->linesize);
    // With 4000 ticks a picture, the stamps run 0, 4000, 8000. The same value keys the SEI message
    // below, so it must be set first.
    frame_->pts = pts_++ * ticksPerPicture_;
    if (!hdr10plus.empty()) {
        pendingSei_[frame_->pts] = Tools::Hdr10PlusSeiNal(hdr10plus, h265_);
    }
    return Send(frame_.get());
}

Status Encoder::Start(const Tools::Picture420& geometry) {
    const bool deep = geometry.layout() == Tools::Layout::kP010;
    const char* name = deep ? "libx265" : "libx264";
    h265_ = deep;
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        return Status::Failure(std::string("no ") + name + " encoder in this FFmpeg");
    }
    context_.reset(avcodec_alloc_context3(codec));
    if (context_ == nullptr) {
        return Status::Failure(std::string("no memory for the ") + name + " encoder");
    }
    const int width = static_cast<int>(geometry.width());
    const int height = static_cast<int>(geometry.height());
    context_->width = width;
    context_->height = height;
    context_->pix_fmt = deep ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
    const double fps = clock_.fps;
    const AVRational own = clock_.streamTimeBase;
    if (fps > 0 && fps < 0.5) {
        // 1/round(fps) would be 1/0, which the encoders refuse.
        context_->time_base = own.num > 0 && own.den > 0 ? own : AVRational{1, 90000};
        // At 0.25 pictures a second in a 1/1000 time base, this is 1 / (0.25 * 0.001) = 4000
        // ticks. The floor of 1 keeps timestamps rising when the time base is coarser than the
        // picture interval.
        ticksPerPicture_ =
            std::max<int64_t>(1, std::llround(1 / (fps * av_q2d(context_->time_base))));
        context_->framerate = av_d2q(fps, 1 << 16);
        context_->gop_size = 1;  // a key picture at least every two seconds
    } else {
        // Rounds to the nearest whole rate: 29.97 becomes 30, and 0.5, the lowest rate that gets
        // here, becomes 1.
        const int rate = fps > 0 ? static_cast<int>(fps + 0.5) : 30;
        context_->time_base = AVRational{1, rate};
        ticksPerPicture_ = 1;
        context_->framerate = AVRational{rate, 1};
        context_->gop_size = rate;
    }
    context_->thread_count = 1;
    av_opt_set(context_->priv_data, "preset", "ultrafast", 0);
    if (deep) {
        av_opt_set(context_->priv_data, "x265-params", "log-level=error", 0);
    }
    int ret = avcodec_open2(context_.get(), codec, nullptr);
    if (ret < 0) {
        return Status::Failure(std::string(name) + " cannot be opened for " + geometry.SizeText() +
                               ": " + AvError(ret));
    }
    sws_freeContext(sws_);
    // The size stays the same, so this only splits the interleaved chroma into planes and, for
    // P010, moves the samples to the low bits.
    sws_ = sws_getContext(width, height, deep ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12, width, height,
                          context_->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) {
        return Status::Failure(std::string("no conversion to ") + name + "'s pictures");
    }
    geometry_ = geometry;
    return Status::Ok();
}

// A null frame tells the encoder to flush. One picture may yield no packet or several, so the loop
// receives until the encoder has none ready.
Status Encoder::Send(const AVFrame* frame) {
    int ret = avcodec_send_frame(context_.get(), frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        return Status::Failure("the encoder refused a picture: " + AvError(ret));
    }
    while ((ret = avcodec_receive_packet(context_.get(), packet_.get())) >= 0) {
        const uint8_t* data = packet_->data;
        const size_t size = static_cast<size_t>(packet_->size);
        auto sei = pendingSei_.find(packet_->pts);
        if (sei != pendingSei_.end()) {
            // An SEI message goes before the picture's first slice.
            const size_t at = FirstSliceAt(data, size, h265_);
            // If the packet holds no slice, `at` equals `size`: the SEI message follows the whole
            // packet and the last Write gets zero bytes.
            Status status = Write(data, at);
            if (status.ok()) {
                status = Write(sei->second.data(), sei->second.size());
            }
            if (status.ok()) {
                status = Write(data + at, size - at);
            }
            pendingSei_.erase(sei);
            if (!status.ok()) {
                return status;
            }
        } else if (Status status = Write(data, size); !status.ok()) {
            return status;
        }
        av_packet_unref(packet_.get());
    }
    return Status::Ok();
}

// Without an output the bytes are dropped here, after the encoder has done its full work.
Status Encoder::Write(const uint8_t* data, size_t size) {
    if (writes_ && size != 0 && std::fwrite(data, 1, size, out_.get()) != size) {
        return Status::Failure(Tools::TerminalText(out_.Name()) + ": write failed");
    }
    return Status::Ok();
}

// A flushed encoder takes no more pictures, so the context is released even when Send fails, and
// the next Encode starts another.
Status Encoder::Drain() {
    Status status = Send(nullptr);
    context_.reset();
    pendingSei_.clear();
    return status;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
