// The FFmpeg side of triage: the simulator's demuxer, Annex B filter and
// picture converter, so that a clip reads and a picture converts here as it
// did at the dump points.
#include <cstring>
#include <set>

#include "dump/triage/MediaReader.h"
#include "formats/NalUnits.h"
#include "sim/FfmpegConverter.h"
#include "sim/FfmpegInput.h"
#include "sim/FfmpegOwners.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::Status;

bool MediaAvailable(std::string& whyNot) {
    whyNot.clear();
    return true;
}

Status ReadSourceClip(const std::string& path, SourceStream& source) {
    av_log_set_level(AV_LOG_QUIET);
    Sim::Demuxer demuxer;
    if (Status status = demuxer.Open(path); !status.ok()) {
        return status;
    }
    const AVCodecID id = demuxer.Stream()->codecpar->codec_id;
    if (id != AV_CODEC_ID_H264 && id != AV_CODEC_ID_HEVC) {
        return Status::Failure(Sim::ClipName(path) + ": its video is " + avcodec_get_name(id) +
                               ", not H.264 or H.265");
    }
    source.codec = id == AV_CODEC_ID_HEVC ? Tools::StreamCodec::kH265 : Tools::StreamCodec::kH264;
    Sim::BsfPtr filter;
    if (Status status = Sim::AnnexBFilter(demuxer.Stream(), filter); !status.ok()) {
        return status;
    }
    Sim::PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) {
        return Status::Failure("no memory for the clip's packets");
    }
    Tools::AccessUnitIndexer indexer(source.codec);
    Tools::NalSplitter splitter;
    std::set<std::vector<uint8_t>> seen;
    auto unit = [&](const uint8_t* nal, size_t length) {
        indexer.Unit(nal, length, splitter.UnitOffset());
        const Tools::NalInfo info = Tools::ReadNalInfo(nal, length, source.codec);
        if (info.parameterSet != Tools::ParameterSetKind::kNone) {
            std::vector<uint8_t> bytes(nal, nal + length);
            if (seen.insert(bytes).second) {
                source.parameterSets.push_back(std::move(bytes));
            }
        }
    };
    auto drain = [&]() {
        while (av_bsf_receive_packet(filter.get(), packet.get()) >= 0) {
            splitter.Feed(packet->data, static_cast<size_t>(packet->size), unit);
            av_packet_unref(packet.get());
        }
    };
    int ret = 0;
    while ((ret = av_read_frame(demuxer.format.get(), packet.get())) >= 0) {
        if (packet->stream_index == demuxer.stream &&
            av_bsf_send_packet(filter.get(), packet.get()) >= 0) {
            drain();
        }
        av_packet_unref(packet.get());
    }
    av_bsf_send_packet(filter.get(), nullptr);
    drain();
    splitter.Finish(unit);
    if (ret != AVERROR_EOF) {
        return Status::Failure(Sim::ClipName(path) + ": reading stopped: " + Sim::AvError(ret));
    }
    source.units = indexer.Units();
    return Status::Ok();
}

struct ReferenceDecoder::State {
    Sim::CodecPtr decoder;
    AVCodecParserContext* parser = nullptr;
    Sim::PacketPtr packet;
    Sim::FramePtr frame;
    Sim::PictureConverter converter;
    Sink sink;
    uint64_t errors = 0;
    ~State() { av_parser_close(parser); }

    Status Receive() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            Sim::PictureView view;
            Status status = converter.Convert(frame.get(), view);
            DecodedFrame decoded;
            decoded.data = view.data;
            decoded.picture = view.geometry;
#ifdef AV_FRAME_FLAG_KEY
            decoded.keyFrame = (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
            decoded.keyFrame = frame->key_frame != 0;
#endif
            av_frame_unref(frame.get());
            if (status.ok()) {
                status = sink(decoded);
            }
            if (!status.ok()) {
                return status;
            }
        }
        return Status::Ok();
    }
    // An access unit the parser completed (none where `size` is 0), lent
    // to the packet for the one send: the parser owns its bytes.
    Status SendParsed(uint8_t* data, int size) {
        if (size <= 0) {
            return Status::Ok();
        }
        packet->data = data;
        packet->size = size;
        Status status = Send(packet.get());
        packet->data = nullptr;
        packet->size = 0;
        return status;
    }
    Status Send(const AVPacket* sent) {
        const int ret = avcodec_send_packet(decoder.get(), sent);
        if (ret < 0 && ret != AVERROR_EOF) {
            ++errors;
        }
        return Receive();
    }
};

ReferenceDecoder::ReferenceDecoder() = default;
ReferenceDecoder::~ReferenceDecoder() = default;

Status ReferenceDecoder::Open(Tools::StreamCodec codec, Sink sink) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodecID id = codec == Tools::StreamCodec::kH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    const AVCodec* found = avcodec_find_decoder(id);
    if (found == nullptr) {
        return Status::Failure(std::string("no ") + avcodec_get_name(id) + " decoder in FFmpeg");
    }
    auto state = std::make_unique<State>();
    state->decoder.reset(avcodec_alloc_context3(found));
    state->parser = av_parser_init(id);
    state->packet.reset(av_packet_alloc());
    state->frame.reset(av_frame_alloc());
    if (state->decoder == nullptr || state->parser == nullptr || state->packet == nullptr ||
        state->frame == nullptr) {
        return Status::Failure("no memory for the reference decoder");
    }
    state->decoder->thread_count = 0;
    if (int ret = avcodec_open2(state->decoder.get(), found, nullptr); ret < 0) {
        return Status::Failure(std::string("the ") + found->name +
                               " decoder cannot be opened: " + Sim::AvError(ret));
    }
    state->sink = std::move(sink);
    state_ = std::move(state);
    return Status::Ok();
}

Status ReferenceDecoder::Feed(const uint8_t* data, size_t length) {
    State& s = *state_;
    while (length > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used =
            av_parser_parse2(s.parser, s.decoder.get(), &out, &outSize, data,
                             static_cast<int>(length), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) {
            return Status::Failure("the stream cannot be parsed: " + Sim::AvError(used));
        }
        data += used;
        length -= static_cast<size_t>(used);
        if (Status status = s.SendParsed(out, outSize); !status.ok()) {
            return status;
        }
    }
    return Status::Ok();
}

Status ReferenceDecoder::Finish() {
    State& s = *state_;
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(s.parser, s.decoder.get(), &out, &outSize, nullptr, 0, AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    if (Status status = s.SendParsed(out, outSize); !status.ok()) {
        return status;
    }
    return s.Send(nullptr);
}

uint64_t ReferenceDecoder::Errors() const {
    return state_ == nullptr ? 0 : state_->errors;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
