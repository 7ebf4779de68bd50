// What the FFmpeg side of triage offers across the boundary of the module it
// is built into: FFmpeg's libraries are loaded only by the command that
// decodes, so that every other command of kalvor-dump starts, and stays, as
// small as it was (linked in, they double a command's resident memory).
#ifndef KALVOR_TOOLS_DUMP_TRIAGE_MEDIA_API_H
#define KALVOR_TOOLS_DUMP_TRIAGE_MEDIA_API_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/Status.h"
#include "dump/triage/MediaReader.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

class MediaDecoder {
public:
    virtual ~MediaDecoder() = default;
    virtual Tools::Status Feed(const uint8_t* data, size_t length) = 0;
    virtual Tools::Status Finish() = 0;
    virtual uint64_t Errors() const = 0;
};

// The module's table; `version` changes with it, and a module of another
// version is not used.
struct MediaApi {
    uint32_t version;
    Tools::Status (*readSourceClip)(const std::string& path, SourceStream& source);
    Tools::Status (*openDecoder)(Tools::StreamCodec codec, ReferenceDecoder::Sink sink,
                                 std::unique_ptr<MediaDecoder>& decoder);
};
constexpr uint32_t kMediaApiVersion = 1;

// The one symbol the module exports.
constexpr char kMediaApiSymbol[] = "KalvorTriageMediaApi";

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

// Defined by the module alone, looked up there by kMediaApiSymbol.
extern "C" const Vendor::Kalvor::DumpTool::MediaApi* KalvorTriageMediaApi();

#endif  // KALVOR_TOOLS_DUMP_TRIAGE_MEDIA_API_H
