// A build without FFmpeg's libraries: triage checks what needs no decoder
// (the CRC log, the stream's own picture hashes) and says what it left out.
#include "dump/triage/MediaReader.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::Status;

namespace {
const char kWhyNot[] =
    "this kalvor-dump was built without FFmpeg's libraries (libavformat-dev and friends): no "
    "clip read, no reference decode";
}

bool MediaAvailable(std::string& whyNot) {
    whyNot = kWhyNot;
    return false;
}

Status ReadSourceClip(const std::string&, SourceStream&) {
    return Status::Failure(kWhyNot);
}

struct ReferenceDecoder::State {};
ReferenceDecoder::ReferenceDecoder() = default;
ReferenceDecoder::~ReferenceDecoder() = default;

Status ReferenceDecoder::Open(Tools::StreamCodec, Sink) {
    return Status::Failure(kWhyNot);
}
Status ReferenceDecoder::Feed(const uint8_t*, size_t) {
    return Status::Failure(kWhyNot);
}
Status ReferenceDecoder::Finish() {
    return Status::Failure(kWhyNot);
}
uint64_t ReferenceDecoder::Errors() const {
    return 0;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
