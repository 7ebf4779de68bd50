// What triage reads through FFmpeg's libraries: the clip the stream came
// from (its access units in Annex B form, and its parameter sets), and the
// reference decode of a decoder-input dump by FFmpeg's software decoder.
// A build without the libraries (a cross build) has neither, and says so.
#ifndef KALVOR_TOOLS_DUMP_TRIAGE_MEDIA_READER_H
#define KALVOR_TOOLS_DUMP_TRIAGE_MEDIA_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "formats/AccessUnits.h"
#include "formats/AnnexB.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Whether this build reads clips and decodes; why not otherwise.
bool MediaAvailable(std::string& whyNot);

struct SourceStream {
    Tools::StreamCodec codec = Tools::StreamCodec::kUnknown;
    std::vector<Tools::AccessUnit> units;
    // Its parameter sets (NAL units), each distinct one once: what a dump
    // armed mid-stream lacks.
    std::vector<std::vector<uint8_t>> parameterSets;
};

// The video stream of the clip at `path`, as a decoder gets it in Annex B
// form (an MP4's or Matroska's length-prefixed units converted), read a
// packet at a time. A failure names the file and what failed.
Tools::Status ReadSourceClip(const std::string& path, SourceStream& source);

struct DecodedFrame {
    const uint8_t* data = nullptr;  // NV12, or P010 above 8 bits, packed
    Tools::Picture420 picture;
    bool keyFrame = false;
};

// FFmpeg's software decoder with its own threads, as ffmpeg runs it, fed
// an Annex B stream in pieces: the comparison with the capture runs on the
// caller's thread while the decoder's threads decode the next pictures.
// Threads give the same pictures as one thread for a sound stream; how a
// damaged one is concealed is the decoder's own either way, and triage does
// not weigh it.
class ReferenceDecoder {
public:
    using Sink = std::function<Tools::Status(const DecodedFrame&)>;
    ReferenceDecoder();
    ~ReferenceDecoder();
    ReferenceDecoder(const ReferenceDecoder&) = delete;
    ReferenceDecoder& operator=(const ReferenceDecoder&) = delete;

    Tools::Status Open(Tools::StreamCodec codec, Sink sink);
    // Bytes of the stream; each picture completed goes to the sink, whose
    // failure stops the decode and is returned.
    Tools::Status Feed(const uint8_t* data, size_t length);
    // The pictures the decoder still holds.
    Tools::Status Finish();
    // Packets the decoder refused (a damaged stream is decoded on).
    uint64_t Errors() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_TRIAGE_MEDIA_READER_H
