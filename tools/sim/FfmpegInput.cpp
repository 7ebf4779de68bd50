#include "FfmpegInput.h"

#include <sys/stat.h>

namespace Vendor {
namespace Kalvor {
namespace Sim {

bool Demuxer::Open(const std::string& path, std::string& error) {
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
        error = path + ": cannot be opened as a video file: " + AvError(ret) +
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
        const AVCodecParameters* par = stream >= 0 ? format->streams[stream]->codecpar : nullptr;
        error = path + ": no decoder for its video stream" +
                (par != nullptr ? std::string(" (") + avcodec_get_name(par->codec_id) + ")"
                                : std::string());
        return false;
    }
    return true;
}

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

CodecPtr OpenDecoder(const Demuxer& demuxer, const AVBSFContext* filter, const std::string& path,
                     std::string& error) {
    CodecPtr decoder(avcodec_alloc_context3(demuxer.decoder));
    if (decoder == nullptr) {
        error = path + ": no memory for the " + demuxer.decoder->name + " decoder";
        return nullptr;
    }
    avcodec_parameters_to_context(decoder.get(), filter->par_out);
    decoder->thread_count = 1;  // the channel's own thread is the parallelism
    int ret = avcodec_open2(decoder.get(), demuxer.decoder, nullptr);
    if (ret < 0) {
        error =
            path + ": the " + demuxer.decoder->name + " decoder cannot be opened: " + AvError(ret);
        return nullptr;
    }
    return decoder;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
