/*
 * Turns the bare name of a dump file into its kind, module, port and picture size, and works out
 * frame sizes in bytes. ParseDumpName tries the patterns in turn and converts their digit groups
 * with ToNumber. GuessLayout takes the parsed name with the file's size and settles the layout,
 * comparing with FrameBytes where the name gives no bit depth. ParseLayout searches by way of
 * LayoutName, so both use one set of spellings.
 */
#include "DumpName.h"

#include <limits>
#include <regex>

namespace KalvorDump {
namespace {

// Port names may hold "_", so each pattern anchors on what follows the port.
const std::regex kImage(R"(mntn_usr_(-?\d+)_img_\[(\d+)x(\d+)\]_(\d{4,})_(.+)\.yuv)");
const std::regex kOtherPort(R"(mntn_usr_(-?\d+)_img_(.+)\.bin)");
const std::regex kDecoderOutput(
    R"(mntn_usr_video_(-?\d+)_\[(\d+)x(\d+)\]_(\d+)bit_(.+)_chan_(-?\d+)\.yuv)");
const std::regex kDecoderInput(R"(mntn_usr_video_(-?\d+)_(.+)_chan_(-?\d+)\.bin)");
const std::regex kOtherWhole(R"(mntn_usr_video_(-?\d+)_\[(\d+)x(\d+)\]_(.+)\.dump)");

// The whole of `text` as a decimal number within the range of T.
template <typename T>
bool ToNumber(const std::string& text, T& value) {
    // stoll reads base 10, so a padded "001" gives 1, and it throws on text without a number or
    // beyond long long; the catch turns both into false. `value` is written only on success.
    try {
        size_t used = 0;
        long long parsed = std::stoll(text, &used);
        if (used != text.size() || parsed < static_cast<long long>(std::numeric_limits<T>::min()) ||
            parsed > static_cast<long long>(std::numeric_limits<T>::max())) {
            return false;
        }
        value = static_cast<T>(parsed);
        return true;
    } catch (...) {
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

// The patterns must match the whole name, so a path has to go through BaseName first. Once a
// pattern matches, a number out of range makes the result false without trying the later ones;
// `out` may then be partly filled and is not to be used.
bool ParseDumpName(const std::string& name, DumpName& out) {
    out = DumpName();
    if (name == "video_hdr_dyn_data.txt" || name == "video_roi_data.txt" ||
        name == "video_decode_image.crc") {
        out.kind = DumpKind::kSideData;
        out.module = -1;
        return true;
    }
    std::smatch m;
    bool ok = false;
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
    return ok;
}

const char* LayoutName(Layout layout) {
    switch (layout) {
        case Layout::kNv12:
            return "nv12";
        case Layout::kP010:
            return "p010";
        case Layout::kI420:
            return "i420";
    }
    return "?";
}

bool ParseLayout(const std::string& text, Layout& layout) {
    for (Layout candidate : {Layout::kNv12, Layout::kP010, Layout::kI420}) {
        if (text == LayoutName(candidate)) {
            layout = candidate;
            return true;
        }
    }
    return false;
}

uint64_t LumaBytes(uint32_t width, uint32_t height, Layout layout) {
    return uint64_t{width} * height * (layout == Layout::kP010 ? 2 : 1);
}

// For 5x3 in an 8-bit layout: 15 bytes of luma and 2 * 3 * 2 = 12 of chroma, 27 in all; P010 takes
// two bytes a sample, 54.
uint64_t FrameBytes(uint32_t width, uint32_t height, Layout layout) {
    // 4:2:0: two chroma samples for every 2x2 block, odd edges rounded up.
    uint64_t chroma = 2 * ((uint64_t{width} + 1) / 2) * ((uint64_t{height} + 1) / 2);
    return LumaBytes(width, height, layout) + chroma * (layout == Layout::kP010 ? 2 : 1);
}

Layout GuessLayout(const DumpName& name, uint64_t size) {
    if (name.bitDepth > 8) {
        return Layout::kP010;
    }
    // Image names carry no bit depth, so the size decides: 640x360 is 345600 bytes in NV12 and
    // 691200 in P010. This holds for single images only, since in a whole-video dump 691200 bytes
    // could as well be two NV12 frames.
    if (name.bitDepth == 0 && name.kind == DumpKind::kImage &&
        size == FrameBytes(name.width, name.height, Layout::kP010)) {
        return Layout::kP010;
    }
    return Layout::kNv12;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace KalvorDump
