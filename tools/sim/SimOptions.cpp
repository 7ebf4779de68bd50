#include "SimOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace KalvorSim {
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
        if (!ParseInt64(field, INT32_MIN, INT32_MAX, values[i])) {
            return false;
        }
        start = comma + 1;
    }
    options.inputModule = static_cast<int32_t>(values[0]);
    options.outputModule = static_cast<int32_t>(values[1]);
    options.encoderModule = static_cast<int32_t>(values[2]);
    return true;
}

}  // namespace

const char* UsageText() {
    return "usage: kalvor-codec-sim [OPTIONS]\n"
           "\n"
           "Plays one codec channel against libkalvordfx: for each frame it hands a\n"
           "compressed packet to DECODER_INPUT, the decoded picture to DECODER_OUTPUT\n"
           "and ENCODER_INPUT, and logs the picture's CRCs, an HDR metadata block and\n"
           "an ROI line. What is dumped follows vendor.video.mntn, read at every frame.\n"
           "\n"
           "  --input FILE       raw NV12 (8 bits) or P010 (10 bits) frames, as written by\n"
           "                     ffmpeg -f rawvideo; needs --size. Default: a moving pattern\n"
           "  --size WxH         picture size, even and above 0 (default 1280x720)\n"
           "  --bit-depth 8|10   NV12 or P010 (default 8)\n"
           "  --frames N         frames to play (default: the input's, or 100)\n"
           "  --fps R            real-time pacing in frames per second; 0 runs as fast as it\n"
           "                     can (default 0)\n"
           "  --modules I,O,E    module numbers of the decoder input, decoder output and\n"
           "                     encoder input dump points (default 0,1,2)\n"
           "  --channel N        codec channel number (default 0)\n"
           "  --set VALUE        set vendor.video.mntn to VALUE before the first frame\n"
           "  --quiet            no progress line and no summary\n"
           "  --help             this text\n"
           "\n"
           "Example: kalvor-codec-sim --set setsave,0,1,30,1 --frames 60\n"
           "dumps 30 frames of the decoder's input and output into one file each.\n"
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
        static const char* const kWithValue[] = {"--input", "--size",    "--bit-depth", "--frames",
                                                 "--fps",   "--modules", "--channel",   "--set"};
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
        } else if (option == "--modules") {
            ok = ParseModules(value, options);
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
    if (!options.input.empty() && !sizeGiven) {
        error = "--input needs --size WxH: raw frames carry no size";
        return ParseResult::kBadUsage;
    }
    return ParseResult::kRun;
}

}  // namespace KalvorSim
