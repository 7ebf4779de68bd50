/*
 * Opens a clip and prepares the chain that feeds its video decoder. The steps depend on each
 * other: Demuxer::Open finds the stream and its decoder, AnnexBFilter is built from that stream,
 * and OpenDecoder needs the filter already initialised because it reads the filter's output
 * parameters. The two functions build into a local owner and move it to the caller only on
 * success, so failures free what was allocated.
 */
#include "sim/FfmpegInput.h"
#include "cli/TerminalText.h"

#include <sys/stat.h>

#include <utility>

namespace Vendor {
namespace Kalvor {
namespace Sim {

using Tools::Status;

bool ReadOnce(const std::string& path) {
    struct stat st;
    // A path that cannot be examined counts as readable more than once, and so does a directory,
    // which Demuxer::Open rejects with its own message.
    return path == "-" || path.compare(0, 5, "pipe:") == 0 ||
           (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

std::string ClipName(const std::string& path) {
    return path == "-" ? "standard input" : Tools::TerminalText(path);
}

Status Demuxer::Open(const std::string& path) {
    const std::string name = ClipName(path);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return Status::Failure(name + ": a directory, not a video file");
    }
    // Only a regular file's size says it is empty; a pipe may report 0 and still deliver data.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        return Status::Failure(name + ": an empty file, not a video file");
    }
    AVFormatContext* raw = nullptr;
    // FFmpeg's file protocol takes "-" for a file of that name.
    int ret = avformat_open_input(&raw, path == "-" ? "pipe:0" : path.c_str(), nullptr, nullptr);
    if (ret < 0) {
        return Status::Failure(
            name + ": cannot be opened as a video file: " + AvError(ret) +
            (ret == AVERROR_INVALIDDATA ? " (raw NV12 or P010 frames need --size WxH)" : ""));
    }
    // Ownership passes only now, because avformat_open_input frees the context itself when it
    // fails.
    format.reset(raw);
    ret = avformat_find_stream_info(format.get(), nullptr);
    if (ret < 0) {
        return Status::Failure(name + ": cannot read the streams: " + AvError(ret));
    }
    stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream == AVERROR_STREAM_NOT_FOUND) {
        return Status::Failure(name + ": holds no video stream");
    }
    // A negative `stream` is an error code and must not index the stream list.
    if (stream < 0 || decoder == nullptr) {
        const AVCodecParameters* par = stream >= 0 ? format->streams[stream]->codecpar : nullptr;
        return Status::Failure(name + ": no decoder for its video stream" +
                               (par != nullptr
                                    ? std::string(" (") + avcodec_get_name(par->codec_id) + ")"
                                    : std::string()));
    }
    return Status::Ok();
}

Status AnnexBFilter(const AVStream* stream, BsfPtr& out) {
    const AVCodecParameters* par = stream->codecpar;
    const char* name = par->codec_id == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                       : par->codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                                           : nullptr;
    // MP4-style configuration data starts with version byte 1, while Annex B data starts with the
    // zeros of a start code. So extradata starting 01 selects the converting filter, and 00 00 or
    // no extradata the pass-through one.
    const bool lengthPrefixed = par->extradata_size > 0 && par->extradata[0] == 1;
    if (name == nullptr || !lengthPrefixed) {
        name = "null";  // already a byte stream, or no NAL units at all
    }
    AVBSFContext* raw = nullptr;
    const AVBitStreamFilter* filter = av_bsf_get_by_name(name);
    if (filter == nullptr || av_bsf_alloc(filter, &raw) < 0) {
        return Status::Failure(std::string("no ") + name + " bitstream filter");
    }
    BsfPtr bsf(raw);
    // The input parameters and time base must be in place before av_bsf_init, which derives
    // par_out from them.
    avcodec_parameters_copy(bsf->par_in, par);
    bsf->time_base_in = stream->time_base;
    int ret = av_bsf_init(bsf.get());
    if (ret < 0) {
        return Status::Failure(std::string(name) + ": " + AvError(ret));
    }
    out = std::move(bsf);
    return Status::Ok();
}

Status OpenDecoder(const Demuxer& demuxer, const AVBSFContext* filter, const std::string& path,
                   CodecPtr& out) {
    CodecPtr decoder(avcodec_alloc_context3(demuxer.decoder));
    if (decoder == nullptr) {
        return Status::Failure(ClipName(path) + ": no memory for the " + demuxer.decoder->name +
                               " decoder");
    }
    // The converting filter rewrites the extradata as well as the packets, so the container's own
    // parameters would not match what the decoder is fed.
    avcodec_parameters_to_context(decoder.get(), filter->par_out);
    decoder->thread_count = 1;  // the channel's own thread is the parallelism
    int ret = avcodec_open2(decoder.get(), demuxer.decoder, nullptr);
    if (ret < 0) {
        return Status::Failure(ClipName(path) + ": the " + demuxer.decoder->name +
                               " decoder cannot be opened: " + AvError(ret));
    }
    out = std::move(decoder);
    return Status::Ok();
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
