/*
 * Turns a dump's file name into fields by matching it against three fixed log names and then five
 * patterns, and picks a picture layout from those fields and the file's size. The patterns only
 * split the text; ToNumber then decides whether each number fits its field, and one that does not
 * makes the whole name no dump. A path has to go through BaseName first, since a pattern must
 * match from the first character to the last.
 */
#include "formats/DumpName.h"
#include "cli/LibraryNames.h"

#include <limits>
#include <regex>

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// Port names may hold "_", so each pattern anchors on what follows the port.
const std::regex kImage(R"(mntn_usr_(-?\d+)_img_\[(\d+)x(\d+)\]_(\d{4,})_(.+)\.yuv)");
const std::regex kOtherPort(R"(mntn_usr_(-?\d+)_img_(.+)\.bin)");
// The port is greedy and runs to the last _chan_: in a_chan_b_chan_2 it is a_chan_b, and the
// channel is 2.
const std::regex kDecoderOutput(
    R"(mntn_usr_video_(-?\d+)_\[(\d+)x(\d+)\]_(\d+)bit_(.+)_chan_(-?\d+)\.yuv)");
const std::regex kDecoderInput(R"(mntn_usr_video_(-?\d+)_(.+)_chan_(-?\d+)\.bin)");
const std::regex kOtherWhole(R"(mntn_usr_video_(-?\d+)_\[(\d+)x(\d+)\]_(.+)\.dump)");

// The whole of `text` as a decimal number within the range of T.
template <typename T>
bool ToNumber(const std::string& text, T& value) {
    try {
        size_t used = 0;
        long long parsed = std::stoll(text, &used);
        // The bounds are compared as long long, so the range of T must fit in one. 4294967296
        // parses but is refused for a uint32_t.
        if (used != text.size() || parsed < static_cast<long long>(std::numeric_limits<T>::min()) ||
            parsed > static_cast<long long>(std::numeric_limits<T>::max())) {
            return false;
        }
        value = static_cast<T>(parsed);
        return true;
    } catch (...) {
        // stoll throws beyond the range of long long, which a name can reach as the patterns set
        // no upper limit on digits.
        return false;
    }
}

}  // namespace

const char* KindName(DumpKind kind) {
    switch (kind) {
        case DumpKind::kImage:
            return "image";
        case DumpKind::kWholeVideo:
            return "whole video";
        case DumpKind::kInputStream:
            return "input stream";
        case DumpKind::kSideData:
            return "side data";
    }
    return "?";
}

bool ParseDumpName(const std::string& name, DumpName& out) {
    out = DumpName();
    if (name == kHdrLogName || name == kRoiLogName || name == kCrcLogName) {
        out.kind = DumpKind::kSideData;
        out.module = -1;
        return true;
    }
    std::smatch m;
    bool ok = false;
    // No name fits two patterns, as the text after mntn_usr_ (a number or video_) and the
    // extension tell them apart, so the order of these tests does not matter.
    if (std::regex_match(name, m, kImage)) {
        out.kind = DumpKind::kImage;
        out.hasImageIndex = true;
        out.port = m[5];
        ok = ToNumber(m[1], out.module) && ToNumber(m[2], out.width) &&
             ToNumber(m[3], out.height) && ToNumber(m[4], out.imageIndex);
    } else if (std::regex_match(name, m, kOtherPort)) {
        out.kind = DumpKind::kInputStream;
        out.port = m[2];
        ok = ToNumber(m[1], out.module);
    } else if (std::regex_match(name, m, kDecoderOutput)) {
        out.kind = DumpKind::kWholeVideo;
        out.port = m[5];
        out.hasChannel = true;
        ok = ToNumber(m[1], out.module) && ToNumber(m[2], out.width) &&
             ToNumber(m[3], out.height) && ToNumber(m[4], out.bitDepth) &&
             ToNumber(m[6], out.channel);
    } else if (std::regex_match(name, m, kDecoderInput)) {
        out.kind = DumpKind::kInputStream;
        out.port = m[2];
        out.hasChannel = true;
        ok = ToNumber(m[1], out.module) && ToNumber(m[3], out.channel);
    } else if (std::regex_match(name, m, kOtherWhole)) {
        out.kind = DumpKind::kWholeVideo;
        out.port = m[4];
        ok = ToNumber(m[1], out.module) && ToNumber(m[2], out.width) && ToNumber(m[3], out.height);
    }
    // A false result can leave the kind, the port and some numbers set, so the fields count only
    // after true.
    return ok;
}

Layout GuessLayout(const DumpName& name, uint64_t size) {
    if (name.bitDepth > 8) {
        return Layout::kP010;
    }
    Picture420 p010;
    // Only a single image's size can tell: two appended NV12 pictures take as many bytes as one in
    // P010.
    if (name.bitDepth == 0 && name.kind == DumpKind::kImage &&
        Picture420::Make(name.width, name.height, Layout::kP010, p010).ok() &&
        size == p010.frameBytes()) {
        return Layout::kP010;
    }
    return Layout::kNv12;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor
