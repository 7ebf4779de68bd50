#include "ClipChannel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "DataDump.h"
#include "FrameRecord.h"
#include "Hdr10Plus.h"
#include "Pacing.h"
#include "PlaneCrc.h"

using Vendor::Kalvor::DataDump;
using Vendor::Kalvor::ImageCrc;

namespace Vendor::Kalvor::Sim {
namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// Owners of FFmpeg's objects, so that every path out of a channel frees them.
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
struct SwsFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// The demuxer and the video stream of a clip.
struct Demuxer {
    FormatPtr format;
    int stream = -1;
    const AVCodec* decoder = nullptr;

    bool Open(const std::string& path, std::string& error) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = path + ": a directory, not a video file";
            return false;
        }
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
            error = path + ": an empty file, not a video file";
            return false;
        }
        AVFormatContext* raw = nullptr;
        int ret = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
        if (ret < 0) {
            error =
                path + ": cannot be opened as a video file: " + AvError(ret) +
                (ret == AVERROR_INVALIDDATA ? " (raw NV12 or P010 frames need --size WxH)" : "");
            return false;
        }
        format.reset(raw);
        ret = avformat_find_stream_info(format.get(), nullptr);
        if (ret < 0) {
            error = path + ": cannot read the streams: " + AvError(ret);
            return false;
        }
        stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream == AVERROR_STREAM_NOT_FOUND) {
            error = path + ": holds no video stream";
            return false;
        }
        if (stream < 0 || decoder == nullptr) {
            const AVCodecParameters* par =
                stream >= 0 ? format->streams[stream]->codecpar : nullptr;
            error = path + ": no decoder for its video stream" +
                    (par != nullptr ? std::string(" (") + avcodec_get_name(par->codec_id) + ")"
                                    : std::string());
            return false;
        }
        return true;
    }
    AVStream* Stream() const { return format->streams[stream]; }
};

const AVPixelFormat kNv12 = AV_PIX_FMT_NV12;
const AVPixelFormat kP010 = AV_PIX_FMT_P010LE;

uint32_t BitDepthOf(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc != nullptr && desc->comp[0].depth > 8 ? 10 : 8;
}

// A decoded picture as the dump points get it: NV12, or P010 above 8 bits,
// planes packed without padding.
class PictureConverter {
public:
    ~PictureConverter() { sws_freeContext(sws_); }
    bool Convert(const AVFrame* frame, std::vector<uint8_t>& picture, uint32_t& bitDepth,
                 size_t& lumaBytes) {
        bitDepth = BitDepthOf(static_cast<AVPixelFormat>(frame->format));
        const AVPixelFormat out = bitDepth > 8 ? kP010 : kNv12;
        sws_ = sws_getCachedContext(sws_, frame->width, frame->height,
                                    static_cast<AVPixelFormat>(frame->format), frame->width,
                                    frame->height, out, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                    nullptr, nullptr);
        if (sws_ == nullptr) {
            return false;
        }
        const int sample = bitDepth > 8 ? 2 : 1;
        const int lumaStride = frame->width * sample;
        const int chromaStride = ((frame->width + 1) / 2) * 2 * sample;
        lumaBytes = static_cast<size_t>(lumaStride) * static_cast<size_t>(frame->height);
        picture.resize(lumaBytes + static_cast<size_t>(chromaStride) *
                                       static_cast<size_t>((frame->height + 1) / 2));
        uint8_t* planes[4] = {picture.data(), picture.data() + lumaBytes, nullptr, nullptr};
        int strides[4] = {lumaStride, chromaStride, 0, 0};
        return sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides) ==
               frame->height;
    }

private:
    SwsContext* sws_ = nullptr;
};

// The encoder behind the channel: libx264 for 8 bits, libx265 above, fed
// the very picture handed to "ENCODER_INPUT".
class Encoder {
public:
    ~Encoder() {
        sws_freeContext(sws_);
        if (out_ != nullptr) {
            std::fclose(out_);
        }
    }
    bool Open(const std::string& output, std::string& error) {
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
        return packet_ != nullptr && frame_ != nullptr;
    }
    // Encodes one NV12 or P010 picture; a new size or depth starts the
    // encoder anew.
    bool Encode(const std::vector<uint8_t>& picture, uint32_t width, uint32_t height,
                uint32_t bitDepth, double fps, std::string& error) {
        if (context_ == nullptr || width != width_ || height != height_ || bitDepth != bitDepth_) {
            if (context_ != nullptr && !Drain(error)) {
                return false;
            }
            if (!Start(width, height, bitDepth, fps, error)) {
                return false;
            }
        }
        const int sample = bitDepth > 8 ? 2 : 1;
        const uint8_t* planes[4] = {
            picture.data(), picture.data() + size_t{width} * height * sample, nullptr, nullptr};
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
        sws_scale(sws_, planes, strides, 0, static_cast<int>(height), frame_->data,
                  frame_->linesize);
        frame_->pts = pts_++;
        return Send(frame_.get(), error);
    }
    bool Finish(std::string& error) { return context_ == nullptr || Drain(error); }

private:
    bool Start(uint32_t width, uint32_t height, uint32_t bitDepth, double fps, std::string& error) {
        const char* name = bitDepth > 8 ? "libx265" : "libx264";
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr) {
            error = std::string("no ") + name + " encoder in this FFmpeg";
            return false;
        }
        context_.reset(avcodec_alloc_context3(codec));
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
                              bitDepth > 8 ? kP010 : kNv12, static_cast<int>(width),
                              static_cast<int>(height), context_->pix_fmt, SWS_POINT, nullptr,
                              nullptr, nullptr);
        width_ = width;
        height_ = height;
        bitDepth_ = bitDepth;
        return sws_ != nullptr;
    }
    bool Send(const AVFrame* frame, std::string& error) {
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
    bool Drain(std::string& error) {
        bool ok = Send(nullptr, error);
        context_.reset();
        return ok;
    }

    CodecPtr context_;
    PacketPtr packet_;
    FramePtr frame_;
    SwsContext* sws_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t bitDepth_ = 0;
    int64_t pts_ = 0;
    FILE* out_ = nullptr;
    std::string outputPath_;
};

// Length-prefixed NAL units (MP4, Matroska) go to the decoder, and so to the
// dump, as Annex B: the byte stream a hardware decoder takes.
BsfPtr AnnexBFilter(const AVStream* stream, std::string& error) {
    const AVCodecParameters* par = stream->codecpar;
    const char* name = par->codec_id == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                       : par->codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                                           : nullptr;
    const bool lengthPrefixed = par->extradata_size > 0 && par->extradata[0] == 1;
    if (name == nullptr || !lengthPrefixed) {
        name = "null";  // already a byte stream, or no NAL units at all
    }
    AVBSFContext* raw = nullptr;
    const AVBitStreamFilter* filter = av_bsf_get_by_name(name);
    if (filter == nullptr || av_bsf_alloc(filter, &raw) < 0) {
        error = std::string("no ") + name + " bitstream filter";
        return nullptr;
    }
    BsfPtr bsf(raw);
    avcodec_parameters_copy(bsf->par_in, par);
    bsf->time_base_in = stream->time_base;
    int ret = av_bsf_init(bsf.get());
    if (ret < 0) {
        error = std::string(name) + ": " + AvError(ret);
        return nullptr;
    }
    return bsf;
}

}  // namespace

void QuietCodecLogs() {
    av_log_set_level(AV_LOG_ERROR);
}

bool ProbeClip(const std::string& path, ClipInfo& info, std::string& error) {
    Demuxer demuxer;
    if (!demuxer.Open(path, error)) {
        return false;
    }
    const AVStream* stream = demuxer.Stream();
    info.width = static_cast<uint32_t>(stream->codecpar->width);
    info.height = static_cast<uint32_t>(stream->codecpar->height);
    info.bitDepth = BitDepthOf(static_cast<AVPixelFormat>(stream->codecpar->format));
    AVRational rate =
        av_guess_frame_rate(demuxer.format.get(), demuxer.format->streams[demuxer.stream], nullptr);
    info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    info.codec = avcodec_get_name(stream->codecpar->codec_id);
    return true;
}

ChannelResult RunClipChannel(const SimOptions& options, int32_t channel, double fps,
                             const std::string& output) {
    ChannelResult result;
    Demuxer demuxer;
    if (!demuxer.Open(options.input, result.error)) {
        return result;
    }
    BsfPtr bsf = AnnexBFilter(demuxer.Stream(), result.error);
    if (bsf == nullptr) {
        return result;
    }
    CodecPtr decoder(avcodec_alloc_context3(demuxer.decoder));
    // The decoder is set up from the filter's output, as it reads Annex B.
    avcodec_parameters_to_context(decoder.get(), bsf->par_out);
    decoder->thread_count = 1;  // the channel's own thread is the parallelism
    int ret = avcodec_open2(decoder.get(), demuxer.decoder, nullptr);
    if (ret < 0) {
        result.error = options.input + ": the " + demuxer.decoder->name +
                       " decoder cannot be opened: " + AvError(ret);
        return result;
    }
    const NalSyntax syntax = demuxer.Stream()->codecpar->codec_id == AV_CODEC_ID_HEVC
                                 ? NalSyntax::kH265
                                 : NalSyntax::kH264;
    const bool nalStream = demuxer.Stream()->codecpar->codec_id == AV_CODEC_ID_HEVC ||
                           demuxer.Stream()->codecpar->codec_id == AV_CODEC_ID_H264;
    Encoder encoder;
    if (!encoder.Open(output, result.error)) {
        return result;
    }
    PacketPtr packet(av_packet_alloc());
    PacketPtr filtered(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    PictureConverter converter;
    DataDump& dump = DataDump::GetInstance();
    std::vector<uint8_t> picture;
    const std::string roiText =
        options.roi.empty() || options.roi.back() == '\n' ? options.roi : options.roi + "\n";
    const double start = Now();
    bool done = false;

    // Each decoded picture: out of the decoder, its CRCs, into the encoder.
    auto receive = [&]() -> bool {
        while (!done && (ret = avcodec_receive_frame(decoder.get(), frame.get())) >= 0) {
            uint32_t bitDepth = 8;
            size_t lumaBytes = 0;
            if (!converter.Convert(frame.get(), picture, bitDepth, lumaBytes)) {
                result.error = options.input + ": picture " + std::to_string(result.pictures) +
                               ": cannot be converted to NV12/P010";
                return false;
            }
            const uint32_t width = static_cast<uint32_t>(frame->width);
            const uint32_t height = static_cast<uint32_t>(frame->height);
            dump.SaveFrameData(picture.data(), "DECODER_OUTPUT",
                               FrameRecord(options.outputModule, picture.size(), width, height,
                                           channel, bitDepth));
            ImageCrc crc;
            crc.lumaCrc = KalvorTools::PlaneCrc32(picture.data(), lumaBytes);
            crc.chromaCrc =
                KalvorTools::PlaneCrc32(picture.data() + lumaBytes, picture.size() - lumaBytes);
            dump.SaveCrcImgData(&crc);
            if (!roiText.empty()) {
                dump.SaveVencRoiData(roiText);
            }
            dump.SaveFrameData(picture.data(), "ENCODER_INPUT",
                               FrameRecord(options.encoderModule, picture.size(), width, height,
                                           channel, bitDepth));
            if (!encoder.Encode(picture, width, height, bitDepth, fps, result.error)) {
                return false;
            }
            av_frame_unref(frame.get());
            ++result.pictures;
            if (options.frames != 0 && result.pictures >= options.frames) {
                done = true;
            } else if (fps > 0) {
                SleepUntil(start + static_cast<double>(result.pictures) / fps);
            }
        }
        return true;
    };
    // Each packet: as it goes to the decoder, HDR10+ metadata with it.
    auto decode = [&](AVPacket* p) -> bool {
        if (p != nullptr) {
            dump.SaveFrameData(p->data, "DECODER_INPUT",
                               FrameRecord(options.inputModule, static_cast<size_t>(p->size),
                                           static_cast<uint32_t>(decoder->width),
                                           static_cast<uint32_t>(decoder->height), channel,
                                           BitDepthOf(decoder->pix_fmt)));
            if (nalStream) {
                for (const auto& block :
                     FindHdr10Plus(p->data, static_cast<size_t>(p->size), syntax)) {
                    dump.SaveHdrDynData(block.data(), static_cast<uint32_t>(block.size()));
                    ++result.hdrBlocks;
                }
            }
            ++result.packets;
        }
        ret = avcodec_send_packet(decoder.get(), p);
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
            // A corrupt packet went to the dump all the same; the decoder goes
            // on at the next one it can read.
            ++result.decodeErrors;
            std::fprintf(stderr,
                         "kalvor-codec-sim: %s: channel %d, packet %llu: decode error: %s\n",
                         options.input.c_str(), channel,
                         static_cast<unsigned long long>(result.packets - 1), AvError(ret).c_str());
            return true;
        }
        return receive();
    };
    while (!done && (ret = av_read_frame(demuxer.format.get(), packet.get())) >= 0) {
        if (packet->stream_index != demuxer.stream) {
            av_packet_unref(packet.get());
            continue;
        }
        if (av_bsf_send_packet(bsf.get(), packet.get()) < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        while (!done && av_bsf_receive_packet(bsf.get(), filtered.get()) >= 0) {
            bool ok = decode(filtered.get());
            av_packet_unref(filtered.get());
            if (!ok) {
                return result;
            }
        }
    }
    if (ret < 0 && ret != AVERROR_EOF && !done) {
        std::fprintf(stderr, "kalvor-codec-sim: %s: channel %d: reading stopped: %s\n",
                     options.input.c_str(), channel, AvError(ret).c_str());
        ++result.decodeErrors;
    }
    if (!done && !decode(nullptr)) {  // the pictures the decoder still holds
        return result;
    }
    if (!encoder.Finish(result.error)) {
        return result;
    }
    return result;
}

}  // namespace Vendor::Kalvor::Sim
