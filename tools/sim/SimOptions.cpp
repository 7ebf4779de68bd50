#include "SimOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

bool ParseInt64(const std::string& text, long long min, long long max, long long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseSize(const std::string& text, uint32_t& width, uint32_t& height) {
    size_t x = text.find('x');
    long long w = 0;
    long long h = 0;
    if (x == std::string::npos || !ParseInt64(text.substr(0, x), 0, 16384, w) ||
        !ParseInt64(text.substr(x + 1), 0, 16384, h)) {
        return false;
    }
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

bool ParseModules(const std::string& text, SimOptions& options) {
    long long values[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t comma = text.find(',', start);
        if ((i < 2) != (comma != std::string::npos)) {
            return false;
        }
        std::string field = text.substr(start, i < 2 ? comma - start : std::string::npos);
        // Dump modules are 0 to 11: the library refuses anything above with a
        // check message on every frame.
        if (!ParseInt64(field, INT32_MIN, 11, values[i])) {
            return false;
        }
        start = comma + 1;
    }
    options.modules.decoderInput = static_cast<int32_t>(values[0]);
    options.modules.decoderOutput = static_cast<int32_t>(values[1]);
    options.modules.encoderInput = static_cast<int32_t>(values[2]);
    return true;
}

}  // namespace

const char* UsageText() {
    return "usage: kalvor-codec-sim [OPTIONS]\n"
           "\n"
           "Plays a codec channel against libkalvordfx. With a video file it is a real\n"
           "one, through FFmpeg's libraries: each compressed packet, in Annex B form, goes\n"
           "to DECODER_INPUT as it is sent to the decoder; each decoded picture, as NV12\n"
           "or P010, to DECODER_OUTPUT with its CRCs, and to ENCODER_INPUT right before a\n"
           "real encoder (libx264, libx265 above 8 bits); HDR10+ metadata found in the\n"
           "packets goes to the HDR log. Without one it plays a moving pattern or raw\n"
           "frames, with made-up packets, HDR blocks and ROI lines. What is dumped\n"
           "follows vendor.video.mntn, read at every frame.\n"
           "\n"
           "  --input FILE       a video file FFmpeg opens (MP4, Matroska, MPEG-TS, H.264 or\n"
           "                     H.265 streams, ...); with --size, raw NV12/P010 frames as\n"
           "                     written by ffmpeg -f rawvideo. Default: a moving pattern\n"
           "  --size WxH         raw frames' or the pattern's size, even (default 1280x720)\n"
           "  --bit-depth 8|10   raw frames or pattern: NV12 or P010 (default 8)\n"
           "  --frames N         pictures to play (default: all, or 100 of the pattern)\n"
           "  --fps R            pacing in frames per second; 0 runs as fast as it can\n"
           "                     (default: a clip's own rate, otherwise 0)\n"
           "  --modules I,O,E    module numbers, 0 to 11, of the decoder input, decoder\n"
           "                     output and encoder input dump points (default 0,1,2)\n"
           "  --channel N        codec channel number (default 0)\n"
           "  --channels N       a clip: N channels at once, one thread each, numbered from\n"
           "                     --channel on\n"
           "  --output OUT       a clip: the encoder's stream, written to OUT\n"
           "  --roi TEXT         a clip: the encoder's ROI setting, sent once per picture\n"
           "  --set VALUE        set vendor.video.mntn to VALUE before the first frame\n"
           "  --quiet            no progress line and no summary\n"
           "  --help             this text\n"
           "\n"
           "Example: kalvor-codec-sim --input clip.mp4 --set setsave,0,1,30,1\n"
           "dumps 30 packets and 30 pictures of the decoder into one file each.\n"
           "Exit status: 0 success, 1 failure, 2 bad usage.\n";
}

ParseResult ParseOptions(int argc, char** argv, SimOptions& options, std::string& error) {
    bool sizeGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            return ParseResult::kHelp;
        }
        if (option == "--quiet") {
            options.quiet = true;
            continue;
        }
        static const char* const kWithValue[] = {
            "--input",   "--size", "--bit-depth", "--frames", "--fps", "--modules",
            "--channel", "--set",  "--channels",  "--output", "--roi"};
        bool known = false;
        for (const char* name : kWithValue) {
            known = known || option == name;
        }
        if (!known) {
            error = "unknown option '" + option + "'";
            return ParseResult::kBadUsage;
        }
        if (i + 1 >= argc) {
            error = option + " needs a value";
            return ParseResult::kBadUsage;
        }
        std::string value = argv[++i];
        long long number = 0;
        bool ok = true;
        if (option == "--input") {
            options.input = value;
        } else if (option == "--size") {
            ok = ParseSize(value, options.width, options.height);
            if (ok && (options.width == 0 || options.height == 0 || options.width % 2 != 0 ||
                       options.height % 2 != 0)) {
                error = "--size " + value + ": width and height must be even and above 0";
                return ParseResult::kBadUsage;
            }
            sizeGiven = true;
        } else if (option == "--bit-depth") {
            ok = value == "8" || value == "10";
            options.bitDepth = value == "10" ? 10 : 8;
        } else if (option == "--frames") {
            ok = ParseInt64(value, 1, LLONG_MAX, number);
            options.frames = static_cast<uint64_t>(number);
        } else if (option == "--fps") {
            char* end = nullptr;
            errno = 0;
            options.fps = std::strtod(value.c_str(), &end);
            ok = errno == 0 && end != value.c_str() && *end == '\0' && options.fps >= 0 &&
                 options.fps <= 1000;
            options.fpsGiven = true;
        } else if (option == "--modules") {
            if (!ParseModules(value, options)) {
                error = "bad value for --modules: '" + value +
                        "' (three module numbers I,O,E, each at most 11)";
                return ParseResult::kBadUsage;
            }
        } else if (option == "--channels") {
            ok = ParseInt64(value, 1, 64, number);
            options.channels = static_cast<int>(number);
        } else if (option == "--output") {
            options.output = value;
        } else if (option == "--roi") {
            options.roi = value;
        } else if (option == "--channel") {
            ok = ParseInt64(value, INT32_MIN, INT32_MAX, number);
            options.channel = static_cast<int32_t>(number);
        } else {
            options.setSwitch = true;
            options.switchValue = value;
        }
        if (!ok) {
            error = "bad value for " + option + ": '" + value + "'";
            return ParseResult::kBadUsage;
        }
    }
    options.raw = !options.input.empty() && sizeGiven;
    const bool clip = !options.input.empty() && !options.raw;
    if (!clip && (options.channels != 1 || !options.output.empty() || !options.roi.empty())) {
        error = "--channels, --output and --roi need a video file as --input";
        return ParseResult::kBadUsage;
    }
    return ParseResult::kRun;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
