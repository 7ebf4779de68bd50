// FFmpeg's side of triage, loaded when triage first needs it from the
// module built beside kalvor-dump (or installed below its library
// directory), found by this program's own place, never by a search path
// or the environment. A build without FFmpeg's libraries has no module:
// triage then checks what needs no decoder, and says what it left out.
#include "dump/triage/MediaReader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "cli/TerminalText.h"
#include "dump/triage/MediaApi.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Status;

struct Loaded {
    const MediaApi* api = nullptr;
    std::string whyNot;
};

#ifdef KALVOR_TRIAGE_MEDIA_MODULE
// This program's directory, from the kernel's own link to it.
std::string OwnDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return "";
    }
    std::string self(path, static_cast<size_t>(length));
    const size_t slash = self.find_last_of('/');
    return slash == std::string::npos ? "" : self.substr(0, slash);
}

Loaded Load() {
    Loaded loaded;
    const std::string dir = OwnDirectory();
    if (dir.empty()) {
        loaded.whyNot =
            "the FFmpeg module cannot be found: this program's own place is unknown "
            "(/proc/self/exe)";
        return loaded;
    }
    std::string tried;
    for (const std::string& path :
         {dir + "/" + KALVOR_TRIAGE_MEDIA_MODULE, dir + "/" + KALVOR_TRIAGE_MEDIA_INSTALLED}) {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            tried += (tried.empty() ? "" : "; ") + std::string(error != nullptr ? error : path);
            continue;
        }
        using Entry = const MediaApi* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(module, kMediaApiSymbol));
        const MediaApi* api = entry != nullptr ? entry() : nullptr;
        if (api == nullptr || api->version != kMediaApiVersion) {
            tried += (tried.empty() ? "" : "; ") + path + ": not this kalvor-dump's module";
            dlclose(module);
            continue;
        }
        loaded.api = api;  // kept loaded for the process's life
        return loaded;
    }
    loaded.whyNot = "FFmpeg's libraries could not be loaded (" + Tools::TerminalText(tried) +
                    "): no clip read, no reference decode";
    return loaded;
}
#else
Loaded Load() {
    Loaded loaded;
    loaded.whyNot =
        "this kalvor-dump was built without FFmpeg's libraries (libavformat-dev and friends): "
        "no clip read, no reference decode";
    return loaded;
}
#endif

const Loaded& Media() {
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

bool MediaAvailable(std::string& whyNot) {
    whyNot = Media().whyNot;
    return Media().api != nullptr;
}

Status ReadSourceClip(const std::string& path, SourceStream& source) {
    if (Media().api == nullptr) {
        return Status::Failure(Media().whyNot);
    }
    return Media().api->readSourceClip(path, source);
}

struct ReferenceDecoder::State {
    std::unique_ptr<MediaDecoder> decoder;
};

ReferenceDecoder::ReferenceDecoder() = default;
ReferenceDecoder::~ReferenceDecoder() = default;

Status ReferenceDecoder::Open(Tools::StreamCodec codec, Sink sink) {
    if (Media().api == nullptr) {
        return Status::Failure(Media().whyNot);
    }
    auto state = std::make_unique<State>();
    if (Status status = Media().api->openDecoder(codec, std::move(sink), state->decoder);
        !status.ok()) {
        return status;
    }
    state_ = std::move(state);
    return Status::Ok();
}

Status ReferenceDecoder::Feed(const uint8_t* data, size_t length) {
    return state_ == nullptr ? Status::Failure(Media().whyNot)
                             : state_->decoder->Feed(data, length);
}

Status ReferenceDecoder::Finish() {
    return state_ == nullptr ? Status::Failure(Media().whyNot) : state_->decoder->Finish();
}

uint64_t ReferenceDecoder::Errors() const {
    return state_ == nullptr ? 0 : state_->decoder->Errors();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
