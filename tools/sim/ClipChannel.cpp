// The clip channel: the loop that joins the FFmpeg stages, with the dump
// points where a codec component has them.
#include "sim/ClipChannel.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "hdr/Hdr10PlusEncode.h"
#include "hdr/Hdr10PlusSeiFinder.h"
#include "sim/DumpPoints.h"
#include "sim/EncoderPadding.h"
#include "sim/FaultInjection.h"
#include "sim/FfmpegConverter.h"
#include "sim/Pacing.h"
#include "sim/RunStop.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using Tools::Status;

// The padding of odd-sized pictures is said once a run, by the first
// channel to pad.
std::atomic<bool> paddingSaid{false};

// Plays one clip through one decoder and one encoder. Play opens the stages and feeds packets to
// Send, which applies faults and calls Decode; ReceivePictures then takes out whatever is complete
// and gives each picture to PassPicture. The counters, done_ and result_ are never reset, so an
// object plays once.
class ClipChannel {
public:
    // The options and the progress are held by reference and must outlive the channel, while the
    // clock is copied. A null demuxer is allowed; Open then makes one. The region text gets a
    // closing newline if it lacks one: "a" becomes "a\n", and an empty text stays empty. Emptiness
    // is tested first because back() needs a character.
    ClipChannel(const SimOptions& options, int32_t channel, const EncoderClock& clock,
                std::unique_ptr<Demuxer> opened, RunProgress& progress)
        : options_(options),
          name_(ClipName(options.input)),
          channel_(channel),
          clock_(clock),
          progress_(progress),
          dumps_(options.modules, channel, options.calls, options.padding),
          demuxer_(std::move(opened)),
          roi_(options.roi.empty() || options.roi.back() == '\n' ? options.roi
                                                                 : options.roi + "\n") {}

    ChannelResult Play(const std::string& output);

private:
    Status Open(const std::string& output);
    // In this and the next three methods false means that the run is over and result_.status says
    // why. A packet that cannot be decoded is not such a case: it is counted and the answer is
    // true.
    bool Send(const AVPacket* packet);
    bool Decode(const AVPacket* packet);
    bool ReceivePictures();
    bool PassPicture(const AVFrame* frame);
    void SayPadding(const Tools::Picture420& decoded, const Tools::Picture420& encoded);

    const SimOptions& options_;
    const std::string name_;  // the clip as messages name it
    const int32_t channel_;
    const EncoderClock clock_;
    RunProgress& progress_;
    DumpPoints dumps_;
    std::unique_ptr<FaultInjector> faults_;  // made once the codec is known
    std::unique_ptr<Demuxer> demuxer_;
    const std::string roi_;
    ChannelResult result_;
    BsfPtr filter_;
    CodecPtr decoder_;
    PictureConverter converter_;
    EncoderPadding padding_;
    Encoder encoder_;
    FramePtr frame_;
    NalSyntax syntax_ = NalSyntax::kH264;
    bool nalStream_ = false;
    uint64_t units_ = 0;  // access units of the clip, as --inject counts them
    double start_ = 0;
    // Set once the picture limit is reached. Each loop tests it, so that pictures still waiting in
    // the decoder or the filter are not passed on.
    bool done_ = false;
};

// Every step runs only if those before it succeeded. The filter comes before the decoder, which is
// opened with it, and the encoder comes last, so a clip that cannot be decoded opens no output.
Status ClipChannel::Open(const std::string& output) {
    Status status;
    if (demuxer_ == nullptr) {
        demuxer_ = std::make_unique<Demuxer>();
        status = demuxer_->Open(options_.input);
    }
    if (status.ok()) {
        status = AnnexBFilter(demuxer_->Stream(), filter_);
    }
    if (status.ok()) {
        status = OpenDecoder(*demuxer_, filter_.get(), options_.input, decoder_);
    }
    if (status.ok()) {
        status = encoder_.Open(output, clock_);
    }
    if (!status.ok()) {
        return status;
    }
    frame_.reset(av_frame_alloc());
    if (frame_ == nullptr) {
        return Status::Failure("no memory for the decoder's pictures");
    }
    const AVCodecID codec = demuxer_->Stream()->codecpar->codec_id;
    // H.264 is also the value for codecs that have no NAL units; nalStream_ keeps Decode from
    // searching those packets.
    syntax_ = codec == AV_CODEC_ID_HEVC ? NalSyntax::kH265 : NalSyntax::kH264;
    nalStream_ = codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_H264;
    faults_ =
        std::make_unique<FaultInjector>(options_.faults.get(), channel_, codec == AV_CODEC_ID_HEVC);
    return Status::Ok();
}

// One access unit of the clip (null: the end of the stream), as a fault of
// --inject makes it before the decoder: dropped, repeated or altered.
bool ClipChannel::Send(const AVPacket* packet) {
    // The end of the stream is no access unit: it passes the injector by and is not counted.
    if (packet == nullptr) {
        return Decode(nullptr);
    }
    // The count rises for dropped units too, so unit numbers follow the clip and not what reaches
    // the decoder, which result_.packets counts.
    const FaultInjector::Unit unit =
        faults_->Packet(units_++, packet->data, static_cast<size_t>(packet->size));
    if (unit.copies == 0) {
        return true;
    }
    // The same pointer means the bytes were not altered, so the packet itself can be sent, once
    // per copy.
    if (unit.data == packet->data) {
        for (int i = 0; i < unit.copies; ++i) {
            if (!Decode(packet)) {
                return false;
            }
        }
        return true;
    }
    // A clone shares its bytes with the original, so it must be made writable before the copy, or
    // the demuxer's packet would change too. The copy goes into the existing buffer, so an altered
    // unit must not be longer than the original. It is decoded once.
    PacketPtr altered(av_packet_clone(packet));
    if (altered == nullptr || av_packet_make_writable(altered.get()) < 0) {
        result_.status = Status::Failure("no memory for an altered packet");
        return false;
    }
    std::memcpy(altered->data, unit.data, unit.size);
    return Decode(altered.get());
}

// One packet (null: the end of the stream) as it goes to the decoder, with
// the HDR10+ metadata it carries, then the pictures it completes.
bool ClipChannel::Decode(const AVPacket* packet) {
    if (packet != nullptr) {
        // Taken anew at each packet, because a stream may change its size on the way.
        const StreamShape shape{static_cast<uint32_t>(decoder_->width),
                                static_cast<uint32_t>(decoder_->height),
                                BitDepthOf(decoder_->pix_fmt)};
        const size_t size = static_cast<size_t>(packet->size);
        dumps_.DecoderInput(packet->data, size, shape);
        // Records given with --hdr10plus take the place of the clip's own.
        if (nalStream_ && options_.hdrRecords == nullptr) {
            for (const auto& block : FindHdr10Plus(packet->data, size, syntax_)) {
                dumps_.HdrMetadata(block.data(), block.size());
                ++result_.hdrBlocks;
            }
        }
        ++result_.packets;
    }
    // A null packet starts the draining of the decoder. EAGAIN and end of file are states of the
    // decoder and not damage, so they are not counted, and pictures are still collected.
    int ret = avcodec_send_packet(decoder_.get(), packet);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        // A corrupt packet went to the dump all the same; the decoder goes
        // on at the next one it can read.
        ++result_.decodeErrors;
        std::fprintf(stderr, "kalvor-codec-sim: %s: channel %d, packet %llu: decode error: %s\n",
                     name_.c_str(), channel_, static_cast<unsigned long long>(result_.packets - 1),
                     AvError(ret).c_str());
        return true;
    }
    return ReceivePictures();
}

bool ClipChannel::ReceivePictures() {
    // A packet may complete no picture or several, as decoders hold pictures back to reorder them.
    // Any negative code ends the loop: more input is needed, or nothing is left.
    while (!done_ && avcodec_receive_frame(decoder_.get(), frame_.get()) >= 0) {
        bool ok = PassPicture(frame_.get());
        av_frame_unref(frame_.get());
        if (!ok) {
            return false;
        }
    }
    return true;
}

void ClipChannel::SayPadding(const Tools::Picture420& decoded, const Tools::Picture420& encoded) {
    // exchange returns the old value in one atomic step, so of several channels padding at once
    // just one sees false and prints.
    if (!paddingSaid.exchange(true)) {
        std::fprintf(stderr,
                     "kalvor-codec-sim: warning: %s: %s pictures go to the encoder padded to %s "
                     "(its 4:2:0 input takes even sides only, the last column or row "
                     "repeated); the decoder's dumps keep %s\n",
                     name_.c_str(), decoded.SizeText().c_str(), encoded.SizeText().c_str(),
                     decoded.SizeText().c_str());
    }
}

// Each decoded picture: out of the decoder, its CRCs, into the encoder as
// the encoder takes it.
bool ClipChannel::PassPicture(const AVFrame* frame) {
    PictureView picture;
    // Built before the count rises, so an encoder error further down still names this picture,
    // counted from 0.
    const std::string where = name_ + ": channel " + std::to_string(channel_) + ", picture " +
                              std::to_string(result_.pictures);
    if (Status status = converter_.Convert(frame, picture); !status.ok()) {
        result_.status = Status::Failure(where + ": " + status.message());
        return false;
    }
    PictureView dumped;
    PictureView crcOf;
    // Gives two views: one is dumped and goes on to the encoder, the other serves only for the
    // CRCs, so a fault can make the two disagree.
    faults_->Picture(result_.pictures, picture, dumped, crcOf);
    dumps_.DecoderOutput(dumped, crcOf);
    std::vector<uint8_t> hdr10plus;
    if (options_.hdrRecords != nullptr) {
        // Records are keyed by the picture's number from 0, in the order the decoder hands
        // pictures out. A picture without one is encoded with empty metadata.
        if (auto given = options_.hdrRecords->find(result_.pictures);
            given != options_.hdrRecords->end()) {
            hdr10plus = Tools::EncodeHdr10Plus(given->second);
            dumps_.HdrMetadata(hdr10plus.data(), hdr10plus.size());
            ++result_.hdrBlocks;
        }
    }
    ++result_.pictures;
    const PictureView& encoded = padding_.Fit(dumped);
    // A changed data pointer is the sign that padding took place. A 175x143 picture, for example,
    // goes on as 176x144.
    if (encoded.data != dumped.data) {
        SayPadding(picture.geometry, encoded.geometry);
    }
    dumps_.EncoderInput(encoded, roi_);
    if (Status status = encoder_.Encode(encoded, hdr10plus); !status.ok()) {
        result_.status =
            Status::Failure(where + " (" + encoded.geometry.SizeText() + "): " + status.message());
        return false;
    }
    // After the encoder, whose first picture may bring a warning before the line.
    progress_.Picture();
    // A limit of 0 means none. Reaching it also skips the pacing, as no further picture follows.
    if (options_.frames != 0 && result_.pictures >= options_.frames) {
        done_ = true;
    } else if (clock_.fps > 0) {
        // Due times are counted from the start of the run and not from the last picture, so a slow
        // picture causes no lasting drift: at 25 fps the wait after picture 50 ends 2 seconds
        // after start_.
        SleepUntil(start_ + static_cast<double>(result_.pictures) / clock_.fps);
    }
    return true;
}

// Errors reported through result_.status return at once without finishing the encoder. The end of
// the clip, a read error, a stop request and the picture limit all go on to Finish, so what was
// encoded is completed.
ChannelResult ClipChannel::Play(const std::string& output) {
    result_.status = Open(output);
    if (!result_.status.ok()) {
        return result_;
    }
    PacketPtr packet(av_packet_alloc());
    PacketPtr filtered(av_packet_alloc());
    if (packet == nullptr || filtered == nullptr) {
        result_.status = Status::Failure("no memory for the demuxer's packets");
        return result_;
    }
    // Taken after opening, so that the time it took does not make the first pictures seem late.
    start_ = Now();
    // Starts at 0 so that a run stopped before its first read is not reported as a read error.
    int ret = 0;
    // A run asked to stop ends at the next packet, as at the end of the clip.
    while (!done_ && !StopRequested() &&
           (ret = av_read_frame(demuxer_->format.get(), packet.get())) >= 0) {
        // The demuxer returns packets of every stream, sound included. Those not wanted must be
        // released before the packet is used again.
        if (packet->stream_index != demuxer_->stream) {
            av_packet_unref(packet.get());
            continue;
        }
        // On success the filter takes over the packet's data, so only the refused packet is
        // released here. The clip goes on with the next one.
        if (av_bsf_send_packet(filter_.get(), packet.get()) < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        while (!done_ && av_bsf_receive_packet(filter_.get(), filtered.get()) >= 0) {
            bool ok = Send(filtered.get());
            av_packet_unref(filtered.get());
            if (!ok) {
                return result_;
            }
        }
    }
    // A read error counts as a decode error and does not fail the run: the pictures held so far
    // are still drained and encoded.
    if (ret < 0 && ret != AVERROR_EOF && !done_) {
        std::fprintf(stderr, "kalvor-codec-sim: %s: channel %d: reading stopped: %s\n",
                     name_.c_str(), channel_, AvError(ret).c_str());
        ++result_.decodeErrors;
    }
    if (!done_ && !StopRequested() && !Send(nullptr)) {  // the pictures the decoder still holds
        return result_;
    }
    if (Status status = encoder_.Finish(); !status.ok()) {
        result_.status = status;
    }
    return result_;
}

}  // namespace

// The level belongs to the whole process, so it covers every channel; errors are still printed.
void QuietCodecLogs() {
    av_log_set_level(AV_LOG_ERROR);
}

// Hands the opened demuxer back so that RunClipChannel can play from it without opening the clip
// again. On failure neither info nor opened is changed.
Status ProbeClip(const std::string& path, ClipInfo& info, std::unique_ptr<Demuxer>& opened) {
    auto demuxer = std::make_unique<Demuxer>();
    if (Status status = demuxer->Open(path); !status.ok()) {
        return status;
    }
    const AVStream* stream = demuxer->Stream();
    info.width = static_cast<uint32_t>(stream->codecpar->width);
    info.height = static_cast<uint32_t>(stream->codecpar->height);
    info.bitDepth = BitDepthOf(static_cast<AVPixelFormat>(stream->codecpar->format));
    AVRational rate = av_guess_frame_rate(demuxer->format.get(), demuxer->Stream(), nullptr);
    // An unknown rate has a zero in it and becomes 0; testing the denominator also avoids a
    // division by zero. 30000/1001 gives about 29.97.
    info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    info.timeBase = stream->time_base;
    info.codec = avcodec_get_name(stream->codecpar->codec_id);
    opened = std::move(demuxer);
    return Status::Ok();
}

ChannelResult RunClipChannel(const SimOptions& options, int32_t channel, const EncoderClock& clock,
                             const std::string& output, std::unique_ptr<Demuxer> opened,
                             RunProgress& progress) {
    ClipChannel clip(options, channel, clock, std::move(opened), progress);
    return clip.Play(output);
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
