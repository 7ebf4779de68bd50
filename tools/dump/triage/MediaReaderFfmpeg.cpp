// The FFmpeg side of triage, a module of its own that kalvor-dump loads
// when it decodes: the simulator's demuxer, Annex B filter and picture
// converter, so that a clip reads and a picture converts here as it did at
// the dump points.
#include <cstring>
#include <set>
#include <vector>

#include "dump/triage/MediaApi.h"
#include "dump/triage/MediaReader.h"
#include "formats/NalUnits.h"
#include "sim/FfmpegConverter.h"
#include "sim/FfmpegInput.h"
#include "sim/FfmpegOwners.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::Status;

namespace {

// Runs the clip through demuxer, Annex B filter and NalSplitter in one pass. Each NAL unit the
// splitter completes goes to the indexer, and to source.parameterSets if it is a new parameter
// set. When reading stops early, codec and parameterSets are already written while units is left
// as it was, so a caller must not use `source` after a failure.
Status ReadClip(const std::string& path, SourceStream& source) {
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
    // Called for each NAL unit while the splitter still stands on it, which is why UnitOffset() is
    // read here. Offsets count bytes of the converted Annex B stream, not of the clip file.
    auto unit = [&](const uint8_t* nal, size_t length) {
        indexer.Unit(nal, length, splitter.UnitOffset());
        const Tools::NalInfo info = Tools::ReadNalInfo(nal, length, source.codec);
        if (info.parameterSet != Tools::ParameterSetKind::kNone) {
            std::vector<uint8_t> bytes(nal, nal + length);
            // insert() reports true just for bytes not seen before, so a set repeated at every key
            // frame is kept once. The vector keeps the order of first appearance, which the
            // std::set would lose.
            if (seen.insert(bytes).second) {
                source.parameterSets.push_back(std::move(bytes));
            }
        }
    };
    // One packet sent may give none, one or several back, so this reads until the filter returns a
    // negative code: it wants more input, has ended, or failed. The packet is reused for the
    // output, because a successful send takes its contents and leaves it blank.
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
        // Needed for packets of other streams and for those the filter refused, which still hold
        // their data. On a blank packet it does nothing.
        av_packet_unref(packet.get());
    }
    // A null packet tells the filter that the input has ended. The order matters: first the filter
    // gives up what it holds, then the splitter hands out its last unit, which no later start code
    // ends.
    av_bsf_send_packet(filter.get(), nullptr);
    drain();
    splitter.Finish(unit);
    // av_read_frame ends the loop with a negative code in any case, and AVERROR_EOF alone means
    // the clip was read to its end.
    if (ret != AVERROR_EOF) {
        return Status::Failure(Sim::ClipName(path) + ": reading stopped: " + Sim::AvError(ret));
    }
    source.units = indexer.Units();
    return Status::Ok();
}

// Turns pieces of an Annex B stream into pictures on the caller's thread: Feed cuts access units
// with FFmpeg's parser, Send gives them to the decoder, and Receive converts what is ready and
// calls the sink. Open must succeed before Feed or Finish, as they use the parser and decoder
// unchecked.
class FfmpegDecoder final : public MediaDecoder {
public:
    Status Open(Tools::StreamCodec codec, ReferenceDecoder::Sink sink);
    Status Feed(const uint8_t* data, size_t length) override;
    Status Finish() override;
    uint64_t Errors() const override { return errors; }
    // The parser is a raw pointer and must be closed by hand. av_parser_close accepts null, so an
    // object whose Open failed early can be destroyed too.
    ~FfmpegDecoder() override { av_parser_close(parser); }

private:
    Sim::CodecPtr decoder;
    AVCodecParserContext* parser = nullptr;
    Sim::PacketPtr packet;
    Sim::FramePtr frame;
    Sim::PictureConverter converter;
    ReferenceDecoder::Sink sink;
    uint64_t errors = 0;
    // The bytes fed, with the zeros after them that FFmpeg's parser may
    // read past its input (it copies whole words, and a frame's end with
    // its padding): a start code of four bytes fed alone was read 59 bytes
    // long.
    std::vector<uint8_t> padded;

    // Takes out every picture the decoder has ready. A failed conversion skips the sink, and
    // either failure is returned at once, which ends the Feed or Finish that led here.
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
        // The packet has no reference-counted buffer, so the decoder copies the bytes during the
        // send. Clearing the fields afterwards keeps no pointer to memory the parser will reuse.
        packet->data = data;
        packet->size = size;
        Status status = Send(packet.get());
        packet->data = nullptr;
        packet->size = 0;
        return status;
    }
    Status Send(const AVPacket* sent) {
        const int ret = avcodec_send_packet(decoder.get(), sent);
        // A refused packet is counted and decoding goes on. AVERROR_EOF means the decoder was
        // already flushed, which says nothing about the stream, so it is not counted.
        if (ret < 0 && ret != AVERROR_EOF) {
            ++errors;
        }
        return Receive();
    }
};

Status FfmpegDecoder::Open(Tools::StreamCodec codec, ReferenceDecoder::Sink given) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodecID id = codec == Tools::StreamCodec::kH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    const AVCodec* found = avcodec_find_decoder(id);
    if (found == nullptr) {
        return Status::Failure(std::string("no ") + avcodec_get_name(id) + " decoder in FFmpeg");
    }
    decoder.reset(avcodec_alloc_context3(found));
    parser = av_parser_init(id);
    packet.reset(av_packet_alloc());
    frame.reset(av_frame_alloc());
    if (decoder == nullptr || parser == nullptr || packet == nullptr || frame == nullptr) {
        return Status::Failure("no memory for the reference decoder");
    }
    // Zero lets FFmpeg choose the number of threads itself. It has to be set before avcodec_open2,
    // which starts them.
    decoder->thread_count = 0;
    if (int ret = avcodec_open2(decoder.get(), found, nullptr); ret < 0) {
        return Status::Failure(std::string("the ") + found->name +
                               " decoder cannot be opened: " + Sim::AvError(ret));
    }
    sink = std::move(given);
    return Status::Ok();
}

Status FfmpegDecoder::Feed(const uint8_t* given, size_t length) {
    padded.assign(given, given + length);
    // `length` still counts just the bytes given, so the zeros are readable but are not parsed as
    // part of the stream.
    padded.resize(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const uint8_t* data = padded.data();
    while (length > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // The parser may stop at the end of an access unit with input left, so the loop goes on
        // from where it stopped. A unit split over several calls of Feed is gathered inside the
        // parser, and outSize stays 0 until it is complete.
        const int used =
            av_parser_parse2(parser, decoder.get(), &out, &outSize, data, static_cast<int>(length),
                             AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) {
            return Status::Failure("the stream cannot be parsed: " + Sim::AvError(used));
        }
        data += used;
        length -= static_cast<size_t>(used);
        if (Status status = SendParsed(out, outSize); !status.ok()) {
            return status;
        }
    }
    return Status::Ok();
}

// The parser knows an access unit is over when the next one begins, so the last is still inside
// it. Empty input brings that unit out; the null packet then makes the decoder give up the
// pictures it holds for reordering or in its threads. Sending null first would lose the last unit.
Status FfmpegDecoder::Finish() {
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser, decoder.get(), &out, &outSize, nullptr, 0, AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    if (Status status = SendParsed(out, outSize); !status.ok()) {
        return status;
    }
    return Send(nullptr);
}

Status OpenDecoder(Tools::StreamCodec codec, ReferenceDecoder::Sink sink,
                   std::unique_ptr<MediaDecoder>& out) {
    // Built as the concrete type because Open is not part of MediaDecoder's overrides here. `out`
    // is assigned on success alone, so a caller never gets a half-opened decoder.
    auto decoder = std::make_unique<FfmpegDecoder>();
    if (Status status = decoder->Open(codec, std::move(sink)); !status.ok()) {
        return status;
    }
    out = std::move(decoder);
    return Status::Ok();
}

const MediaApi kApi = {kMediaApiVersion, &ReadClip, &OpenDecoder};

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

// The module's one entry, found by name when triage first needs it.
extern "C" __attribute__((visibility("default"))) const Vendor::Kalvor::DumpTool::MediaApi*
KalvorTriageMediaApi() {
    return &Vendor::Kalvor::DumpTool::kApi;
}
