// kalvor-dump: lists what a dump directory holds and opens dumped pictures in
// the viewers engineers already use.
//
//   kalvor-dump ls [DIR] [--json]
//   kalvor-dump y4m FILE [-o OUT] [--format nv12|i420|p010] [--size WxH]
//   kalvor-dump png FILE [--frame N] [-o OUT] [--matrix bt601|bt709] [--format F] [--size WxH]
//   kalvor-dump crc FILE [--format F] [--size WxH]
//
// Exit status: 0 success, 1 failure, 2 bad usage.
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "Capture.h"
#include "CommonUtils.h"
#include "Compare.h"
#include "CrcCheck.h"
#include "DumpName.h"
#include "PictureConvert.h"
#include "Printable.h"

using namespace Vendor::Kalvor::DumpTool;
using namespace Vendor::Kalvor::Tools;

using Vendor::Kalvor::HostPlatform::Printable;

namespace {

constexpr int kOk = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: kalvor-dump COMMAND [ARGS]\n"
    "\n"
    "  ls [DIR] [--json]        the dump files of DIR (default: the dump directory)\n"
    "  y4m FILE [-o OUT]        a picture dump as YUV4MPEG2, for ffplay, mpv, ffmpeg\n"
    "  png FILE [--frame N] [-o OUT] [--matrix bt601|bt709]\n"
    "                           one frame as an RGB PNG (BT.601 limited range by default)\n"
    "  crc FILE...              CRC-32 of each frame's luma and chroma, in the CRC log's lines\n"
    "  check FILE... [--log CRC_LOG]\n"
    "                           a decoder-output capture against the decoder's CRC log\n"
    "                           (default: video_decode_image.crc beside it), frame by frame\n"
    "  compare A B [--json]     two picture dumps, or a dump and a raw or .y4m reference of\n"
    "                           the same pictures, frame by frame: PSNR of Y, U and V\n"
    "\n"
    "y4m, png, crc and check take the geometry from the file's name; --size WxH and\n"
    "--format nv12|i420|p010 override it. y4m, crc and check take a whole-video\n"
    "dump, several image files, or a directory of images (--port PORT picks one\n"
    "port's); images go in the order they were written, their modification times.\n";

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "kalvor-dump: %s\n", message.c_str());
    if (status == kUsage) {
        std::fprintf(stderr, "try 'kalvor-dump --help'\n");
    }
    return status;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Options shared by the picture commands.
struct PictureArgs {
    std::vector<std::string> files;  // one, or a capture's images, or a directory
    std::string output;
    CaptureOptions capture;
    uint64_t frame = 0;
    Matrix matrix = Matrix::kBt601;
    std::string log;
};

// Parses FILE and the options `allowed` (a string of option letters:
// o output, s size, f format, n frame, m matrix, p port, l log; * more than
// one FILE).
int ParsePictureArgs(const std::vector<std::string>& args, const std::string& allowed,
                     PictureArgs& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        auto value = [&](char letter, std::string& into) {
            if (allowed.find(letter) == std::string::npos) {
                return false;
            }
            missing = i + 1 >= args.size();
            into = missing ? std::string() : args[++i];
            return true;
        };
        std::string text;
        bool taken = (arg == "-o" || arg == "--output") ? value('o', text)
                     : arg == "--size"                  ? value('s', text)
                     : arg == "--format"                ? value('f', text)
                     : arg == "--frame"                 ? value('n', text)
                     : arg == "--matrix"                ? value('m', text)
                     : arg == "--port"                  ? value('p', text)
                     : arg == "--log"                   ? value('l', text)
                                                        : false;
        if (taken && missing) {
            return Fail(kUsage, arg + " needs a value");
        }
        if (taken && (arg == "-o" || arg == "--output")) {
            out.output = text;
        } else if (taken && arg == "--size") {
            Status size = ParseSize("--size", text, out.capture.width, out.capture.height);
            if (!size.ok()) {
                return Fail(kUsage, size.message());
            }
            out.capture.hasSize = true;
        } else if (taken && arg == "--format") {
            if (!ParseLayout(text, out.capture.layout)) {
                return Fail(kUsage, "bad value for --format: '" + text + "' (nv12, i420 or p010)");
            }
            out.capture.hasFormat = true;
        } else if (taken && arg == "--frame") {
            char* end = nullptr;
            unsigned long long n = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || text[0] == '-') {
                return Fail(kUsage, "bad value for --frame: '" + text + "'");
            }
            out.frame = n;
        } else if (taken && arg == "--matrix") {
            if (text != "bt601" && text != "bt709") {
                return Fail(kUsage, "bad value for --matrix: '" + text + "' (bt601 or bt709)");
            }
            out.matrix = text == "bt709" ? Matrix::kBt709 : Matrix::kBt601;
        } else if (taken && arg == "--port") {
            out.capture.port = text;
        } else if (taken && arg == "--log") {
            out.log = text;
        } else if (!arg.empty() && arg[0] == '-') {
            return Fail(kUsage, "unknown option '" + arg + "'");
        } else if (out.files.empty() || allowed.find('*') != std::string::npos) {
            out.files.push_back(arg);
        } else {
            return Fail(kUsage, "unexpected argument '" + arg + "'");
        }
    }
    if (out.files.empty()) {
        return Fail(kUsage, "no FILE given");
    }
    return kOk;
}

int OpenCapture(const PictureArgs& args, Capture& capture) {
    std::string error;
    bool usage = false;
    if (!capture.Open(args.files, args.capture, error, usage)) {
        return Fail(usage ? kUsage : kFailure, error);
    }
    return kOk;
}

std::string DefaultOutput(const std::string& file, const std::string& suffix) {
    std::string base = BaseName(file);
    size_t dot = base.find_last_of('.');
    return (dot == std::string::npos ? base : base.substr(0, dot)) + suffix;
}

// Local time to the millisecond, as in the log lines.
std::string TimeText(const struct timespec& time) {
    struct tm local;
    time_t seconds = time.tv_sec;
    localtime_r(&seconds, &local);
    char text[32];
    size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof(text) - n, ".%03ld", time.tv_nsec / 1000000);
    return text;
}

// The images of a directory are one series: one counter numbers them, for
// both image ports, and starts again when a module runs out. In the order
// they were written, a number that does not rise begins the next capture.
template <typename Files>
void NumberImageCaptures(Files& files) {
    struct Image {
        ImageStamp stamp;
        uint32_t* capture;
    };
    std::vector<Image> images;
    for (auto& file : files) {
        DumpName name;
        if (ParseDumpName(file.first, name) && name.kind == DumpKind::kImage) {
            const int64_t modified =
                static_cast<int64_t>(file.second.modified.tv_sec) * 1000000000 +
                file.second.modified.tv_nsec;
            images.push_back({{modified, name.imageIndex}, &file.second.capture});
        }
    }
    std::stable_sort(images.begin(), images.end(), [](const Image& a, const Image& b) {
        return WrittenBefore(a.stamp, b.stamp);
    });
    uint32_t capture = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        capture += (i == 0 || images[i].stamp.number <= images[i - 1].stamp.number) ? 1 : 0;
        *images[i].capture = capture;
    }
}

int RunLs(const std::vector<std::string>& args) {
    bool json = false;
    std::string dir;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Fail(kUsage, "unknown option '" + arg + "'");
        } else if (dir.empty()) {
            dir = arg;
        } else {
            return Fail(kUsage, "unexpected argument '" + arg + "'");
        }
    }
    if (dir.empty()) {
        dir = Vendor::Kalvor::CommonUtils::DumpDataPath();
    }
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) {
        return Fail(kFailure, dir + ": " + std::strerror(errno));
    }
    struct Listed {
        uint64_t bytes = 0;
        struct timespec modified {};
        uint32_t capture = 0;  // images: which capture of the series
    };
    std::map<std::string, Listed> files;
    while (struct dirent* entry = readdir(handle)) {
        struct stat st;
        if (stat((dir + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            files[entry->d_name] = Listed{static_cast<uint64_t>(st.st_size), st.st_mtim, 0};
        }
    }
    closedir(handle);
    NumberImageCaptures(files);

    size_t skipped = 0;
    if (!json) {
        std::printf("%-12s %6s %-16s %5s %11s %4s %12s %10s %7s %-23s  %s\n", "KIND", "MODULE",
                    "PORT", "CHAN", "SIZE", "BITS", "BYTES", "FRAMES", "CAPTURE", "MODIFIED",
                    "FILE");
    }
    for (const auto& file : files) {
        DumpName name;
        if (!ParseDumpName(file.first, name)) {
            ++skipped;
            continue;
        }
        const uint64_t bytes = file.second.bytes;
        const std::string modified = TimeText(file.second.modified);
        const bool picture = name.width != 0;
        Layout layout = GuessLayout(name, bytes);
        Picture420 geometry;
        uint64_t frameBytes =
            picture && Picture420::Make(name.width, name.height, layout, geometry).ok()
                ? geometry.frameBytes()
                : 0;
        uint64_t frames = frameBytes != 0 ? bytes / frameBytes : 0;
        bool whole = frameBytes == 0 || bytes % frameBytes == 0;
        uint32_t bits =
            name.bitDepth != 0 ? name.bitDepth : (picture ? (layout == Layout::kP010 ? 10 : 8) : 0);
        if (json) {
            std::printf("{\"file\":%s,\"kind\":%s,", JsonString(file.first).c_str(),
                        JsonString(KindName(name.kind)).c_str());
            if (name.kind != DumpKind::kSideData) {
                std::printf("\"module\":%d,\"port\":%s,", name.module,
                            JsonString(name.port).c_str());
            }
            if (name.hasChannel) {
                std::printf("\"channel\":%d,", name.channel);
            }
            if (picture) {
                std::printf(
                    "\"width\":%u,\"height\":%u,\"bit_depth\":%u,\"layout\":%s,"
                    "\"frames\":%llu,\"whole_frames\":%s,",
                    name.width, name.height, bits, JsonString(LayoutName(layout)).c_str(),
                    static_cast<unsigned long long>(frames), whole ? "true" : "false");
            }
            if (file.second.capture != 0) {
                std::printf("\"capture\":%u,", file.second.capture);
            }
            std::printf("\"bytes\":%llu,\"modified\":%s}\n", static_cast<unsigned long long>(bytes),
                        JsonString(modified).c_str());
            continue;
        }
        std::string size =
            picture ? std::to_string(name.width) + "x" + std::to_string(name.height) : "-";
        std::string frameText = !picture ? "-"
                                : whole  ? std::to_string(frames)
                                         : std::to_string(frames) + "+part";
        std::string capture =
            file.second.capture != 0 ? std::to_string(file.second.capture) : std::string("-");
        std::printf("%-12s %6s %-16s %5s %11s %4s %12llu %10s %7s %-23s  %s\n", KindName(name.kind),
                    name.kind == DumpKind::kSideData ? "-" : std::to_string(name.module).c_str(),
                    name.kind == DumpKind::kSideData ? "-" : Printable(name.port).c_str(),
                    name.hasChannel ? std::to_string(name.channel).c_str() : "-", size.c_str(),
                    bits != 0 ? std::to_string(bits).c_str() : "-",
                    static_cast<unsigned long long>(bytes), frameText.c_str(), capture.c_str(),
                    modified.c_str(), Printable(file.first).c_str());
    }
    if (skipped != 0) {
        std::fprintf(json ? stderr : stdout, "%zu %s skipped\n", skipped,
                     skipped == 1 ? "file that is not a dump" : "files that are not dumps");
    }
    return kOk;
}

int RunY4m(const std::vector<std::string>& args) {
    PictureArgs parsed;
    if (int status = ParsePictureArgs(args, "osfp*", parsed); status != kOk) {
        return status;
    }
    Capture reader;
    if (int status = OpenCapture(parsed, reader); status != kOk) {
        return status;
    }
    const Picture420& picture = reader.picture();
    std::string output =
        parsed.output.empty() ? DefaultOutput(parsed.files[0], ".y4m") : parsed.output;
    FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
        return Fail(kFailure, output + ": " + std::strerror(errno));
    }
    const bool tenBit = picture.layout() == Layout::kP010;
    std::fprintf(out, "YUV4MPEG2 W%u H%u F30:1 Ip A1:1 %s\n", picture.width(), picture.height(),
                 tenBit ? "C420p10 XYSCSS=420P10" : "C420jpeg XYSCSS=420JPEG");
    std::vector<uint8_t> frame;
    std::vector<uint8_t> planar;
    std::string error;
    bool ok = true;
    for (uint64_t i = 0; i < reader.Frames() && ok; ++i) {
        if (!reader.Read(i, frame, error)) {
            std::fclose(out);
            return Fail(kFailure, error);
        }
        Piece pieces[2];
        int count = ToPlanar(frame.data(), picture, planar, pieces);
        ok = std::fputs("FRAME\n", out) >= 0;
        for (int p = 0; p < count && ok; ++p) {
            ok = std::fwrite(pieces[p].data, 1, pieces[p].size, out) == pieces[p].size;
        }
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        return Fail(kFailure, output + ": write failed");
    }
    const uint64_t frames = reader.Frames();
    std::printf("%s: %llu frame%s, %ux%u %s\n", output.c_str(),
                static_cast<unsigned long long>(frames), frames == 1 ? "" : "s", picture.width(),
                picture.height(), tenBit ? "4:2:0 10-bit" : "4:2:0 8-bit");
    return kOk;
}

int WritePng(const std::string& path, uint32_t width, uint32_t height,
             const std::vector<uint8_t>& rgb) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return Fail(kFailure, path + ": " + std::strerror(errno));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return Fail(kFailure, path + ": PNG encoding failed");
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(rgb.data() + uint64_t{y} * width * 3));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(out) != 0) {
        return Fail(kFailure, path + ": write failed");
    }
    return kOk;
}

int RunPng(const std::vector<std::string>& args) {
    PictureArgs parsed;
    if (int status = ParsePictureArgs(args, "osfnm", parsed); status != kOk) {
        return status;
    }
    Capture reader;
    if (int status = OpenCapture(parsed, reader); status != kOk) {
        return status;
    }
    const Picture420& picture = reader.picture();
    if (parsed.frame >= reader.Frames()) {
        return Fail(kFailure, parsed.files[0] + ": no frame " + std::to_string(parsed.frame) +
                                  " (it holds " + std::to_string(reader.Frames()) + ")");
    }
    std::vector<uint8_t> frame;
    std::string error;
    if (!reader.Read(parsed.frame, frame, error)) {
        return Fail(kFailure, error);
    }
    std::string output =
        parsed.output.empty()
            ? DefaultOutput(parsed.files[0], "_frame" + std::to_string(parsed.frame) + ".png")
            : parsed.output;
    std::vector<uint8_t> rgb;
    ToRgb(frame.data(), picture, parsed.matrix, rgb);
    if (int status = WritePng(output, picture.width(), picture.height(), rgb); status != kOk) {
        return status;
    }
    std::printf("%s: frame %llu, %ux%u\n", output.c_str(),
                static_cast<unsigned long long>(parsed.frame), picture.width(), picture.height());
    return kOk;
}

int RunCrc(const std::vector<std::string>& args) {
    PictureArgs parsed;
    if (int status = ParsePictureArgs(args, "sfp*", parsed); status != kOk) {
        return status;
    }
    Capture capture;
    if (int status = OpenCapture(parsed, capture); status != kOk) {
        return status;
    }
    std::string error;
    for (uint64_t i = 0; i < capture.Frames(); ++i) {
        uint32_t luma = 0;
        uint32_t chroma = 0;
        if (!capture.Crc(i, luma, chroma, error)) {
            return Fail(kFailure, error);
        }
        std::printf("frame[%llu]-Luma: %08x\nframe[%llu]-Chroma: %08x\n",
                    static_cast<unsigned long long>(i), luma, static_cast<unsigned long long>(i),
                    chroma);
    }
    return kOk;
}

const char* StepName(CheckStep::Kind kind) {
    switch (kind) {
        case CheckStep::kMatch:
            return "match";
        case CheckStep::kMismatch:
            return "mismatch";
        case CheckStep::kMissingFromCapture:
            return "missing from the capture";
        case CheckStep::kNotInLog:
            return "not in the log";
    }
    return "";
}

int RunCheck(const std::vector<std::string>& args) {
    PictureArgs parsed;
    if (int status = ParsePictureArgs(args, "sfpl*", parsed); status != kOk) {
        return status;
    }
    Capture capture;
    if (int status = OpenCapture(parsed, capture); status != kOk) {
        return status;
    }
    const std::string logPath =
        parsed.log.empty() ? capture.Directory() + "/video_decode_image.crc" : parsed.log;
    std::vector<LogFrame> log;
    uint64_t ignored = 0;
    std::string error;
    if (!ReadCrcLog(logPath, log, ignored, error)) {
        return Fail(kFailure, error);
    }
    if (ignored != 0) {
        std::fprintf(stderr, "kalvor-dump: warning: %s: %llu lines that are no CRC line ignored\n",
                     logPath.c_str(), static_cast<unsigned long long>(ignored));
    }
    std::vector<FrameCrc> crcs(capture.Frames());
    for (uint64_t i = 0; i < capture.Frames(); ++i) {
        if (!capture.Crc(i, crcs[i].luma, crcs[i].chroma, error)) {
            return Fail(kFailure, error);
        }
    }
    std::vector<CheckStep> steps;
    if (!AlignWithLog(crcs, log, steps)) {
        return Fail(kFailure, "no captured frame is in " + logPath + " (" +
                                  std::to_string(log.size()) + " frames): no alignment found");
    }
    uint64_t counts[4] = {0, 0, 0, 0};
    bool anyMismatch = false;
    uint64_t firstMismatch = 0;
    for (const CheckStep& step : steps) {
        ++counts[step.kind];
        if (step.kind == CheckStep::kMissingFromCapture) {
            std::printf("log frame %llu: %s\n",
                        static_cast<unsigned long long>(log[step.log].number), StepName(step.kind));
            continue;
        }
        const std::string from = capture.Describe(step.capture);
        std::printf("frame %llu%s: ", static_cast<unsigned long long>(step.capture),
                    from.empty() ? "" : (" (" + from + ")").c_str());
        if (step.kind == CheckStep::kNotInLog) {
            std::printf("%s\n", StepName(step.kind));
            continue;
        }
        const LogFrame& entry = log[step.log];
        std::printf("log frame %llu: %s", static_cast<unsigned long long>(entry.number),
                    StepName(step.kind));
        if (step.kind == CheckStep::kMismatch) {
            const FrameCrc& got = crcs[step.capture];
            std::printf(": capture luma %08x chroma %08x, log luma %08x chroma %08x", got.luma,
                        got.chroma, entry.crc.luma, entry.crc.chroma);
            if (!anyMismatch) {
                anyMismatch = true;
                firstMismatch = entry.number;
            }
        }
        std::printf("\n");
    }
    std::printf(
        "%llu captured frames: %llu match, %llu mismatch, %llu not in the log; %llu log "
        "frames missing from the capture",
        static_cast<unsigned long long>(capture.Frames()),
        static_cast<unsigned long long>(counts[CheckStep::kMatch]),
        static_cast<unsigned long long>(counts[CheckStep::kMismatch]),
        static_cast<unsigned long long>(counts[CheckStep::kNotInLog]),
        static_cast<unsigned long long>(counts[CheckStep::kMissingFromCapture]));
    if (anyMismatch) {
        std::printf("; first mismatch at log frame %llu",
                    static_cast<unsigned long long>(firstMismatch));
    }
    std::printf("\n");
    return counts[CheckStep::kMatch] == capture.Frames() ? kOk : kFailure;
}

// One side of a comparison: a YUV4MPEG2 file, or a picture dump or raw file.
class CompareSource {
public:
    int Open(const std::string& path, const CaptureOptions& options) {
        std::string error;
        bool usage = false;
        y4m_ = path.size() > 4 && path.compare(path.size() - 4, 4, ".y4m") == 0;
        if (y4m_ ? !y4mReader_.Open(path, error)
                 : !capture_.Open(std::vector<std::string>{path}, options, error, usage)) {
            return Fail(usage ? kUsage : kFailure, error);
        }
        return kOk;
    }
    uint64_t Frames() const { return y4m_ ? y4mReader_.Frames() : capture_.Frames(); }
    const Picture420& Picture() const { return y4m_ ? y4mReader_.picture() : capture_.picture(); }
    uint32_t Width() const { return Picture().width(); }
    uint32_t Height() const { return Picture().height(); }
    uint32_t Bits() const { return y4m_ ? y4mReader_.bits() : capture_.picture().bitDepth(); }
    bool Read(uint64_t index, PlanarFrame& frame, std::string& error) {
        if (y4m_) {
            return y4mReader_.Read(index, frame, error);
        }
        if (!capture_.Read(index, raw_, error)) {
            return false;
        }
        Piece pieces[2];
        int count = ToPlanar(raw_.data(), capture_.picture(), scratch_, pieces);
        frame.picture = capture_.picture();
        frame.bits = Bits();
        frame.samples.clear();
        for (int p = 0; p < count; ++p) {
            frame.samples.insert(frame.samples.end(), pieces[p].data,
                                 pieces[p].data + pieces[p].size);
        }
        return true;
    }

private:
    bool y4m_ = false;
    Y4mReader y4mReader_;
    Capture capture_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> scratch_;
};

std::string Decibels(const PlanePsnr& psnr, int plane, bool json) {
    if (psnr.identical[plane]) {
        return json ? "null" : "inf";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", psnr.db[plane]);
    return text;
}

int RunCompare(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    bool json = false;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else {
            rest.push_back(arg);
        }
    }
    PictureArgs parsed;
    if (int status = ParsePictureArgs(rest, "sf*", parsed); status != kOk) {
        return status;
    }
    if (parsed.files.size() != 2) {
        return Fail(kUsage, "compare takes two files: A B");
    }
    CompareSource a;
    if (int status = a.Open(parsed.files[0], parsed.capture); status != kOk) {
        return status;
    }
    // A reference without a size in its name has A's geometry.
    CaptureOptions reference = parsed.capture;
    DumpName name;
    if (!reference.hasSize &&
        !(ParseDumpName(BaseName(parsed.files[1]), name) && name.width != 0)) {
        reference.hasSize = true;
        reference.width = a.Width();
        reference.height = a.Height();
        if (!reference.hasFormat) {
            reference.hasFormat = true;
            reference.layout = a.Bits() > 8 ? Layout::kP010 : Layout::kNv12;
        }
    }
    CompareSource b;
    if (int status = b.Open(parsed.files[1], reference); status != kOk) {
        return status;
    }
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Bits() != b.Bits()) {
        return Fail(kFailure, "different pictures: " + std::to_string(a.Width()) + "x" +
                                  std::to_string(a.Height()) + " " + std::to_string(a.Bits()) +
                                  "-bit against " + std::to_string(b.Width()) + "x" +
                                  std::to_string(b.Height()) + " " + std::to_string(b.Bits()) +
                                  "-bit");
    }
    const uint64_t frames = std::min(a.Frames(), b.Frames());
    PlanarFrame fa;
    PlanarFrame fb;
    std::string error;
    uint64_t identical = 0;
    bool differs = false;
    uint64_t first = 0;
    double sums[3] = {0, 0, 0};
    for (uint64_t i = 0; i < frames; ++i) {
        if (!a.Read(i, fa, error) || !b.Read(i, fb, error)) {
            return Fail(kFailure, error);
        }
        PlanePsnr psnr = ComparePlanes(fa, fb);
        if (psnr.Identical()) {
            ++identical;
        } else if (!differs) {
            differs = true;
            first = i;
        }
        for (int p = 0; p < 3; ++p) {
            sums[p] += psnr.identical[p] ? 100.0 : psnr.db[p];
        }
        if (json) {
            std::printf(
                "{\"frame\":%llu,\"psnr_y\":%s,\"psnr_u\":%s,\"psnr_v\":%s,"
                "\"identical\":%s}\n",
                static_cast<unsigned long long>(i), Decibels(psnr, 0, true).c_str(),
                Decibels(psnr, 1, true).c_str(), Decibels(psnr, 2, true).c_str(),
                psnr.Identical() ? "true" : "false");
        } else {
            std::printf("frame %llu: Y %s U %s V %s dB%s\n", static_cast<unsigned long long>(i),
                        Decibels(psnr, 0, false).c_str(), Decibels(psnr, 1, false).c_str(),
                        Decibels(psnr, 2, false).c_str(), psnr.Identical() ? " (identical)" : "");
        }
    }
    const bool same = !differs && a.Frames() == b.Frames();
    auto mean = [&](int p) { return frames == 0 ? 0.0 : sums[p] / static_cast<double>(frames); };
    if (json) {
        std::printf(
            "{\"frames_a\":%llu,\"frames_b\":%llu,\"compared\":%llu,\"identical\":%llu,"
            "\"first_difference\":%s,\"mean_psnr_y\":%.2f,\"mean_psnr_u\":%.2f,"
            "\"mean_psnr_v\":%.2f,\"same\":%s}\n",
            static_cast<unsigned long long>(a.Frames()),
            static_cast<unsigned long long>(b.Frames()), static_cast<unsigned long long>(frames),
            static_cast<unsigned long long>(identical),
            differs ? std::to_string(first).c_str() : "null", mean(0), mean(1), mean(2),
            same ? "true" : "false");
    } else {
        std::printf("%llu frames compared (A has %llu, B %llu): %llu identical",
                    static_cast<unsigned long long>(frames),
                    static_cast<unsigned long long>(a.Frames()),
                    static_cast<unsigned long long>(b.Frames()),
                    static_cast<unsigned long long>(identical));
        if (differs) {
            std::printf("; first difference at frame %llu", static_cast<unsigned long long>(first));
        }
        std::printf("; mean PSNR Y %.2f U %.2f V %.2f dB (identical planes count as 100)\n",
                    mean(0), mean(1), mean(2));
    }
    return same ? kOk : kFailure;
}

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

const Command kCommands[] = {{"ls", RunLs},   {"y4m", RunY4m},     {"png", RunPng},
                             {"crc", RunCrc}, {"check", RunCheck}, {"compare", RunCompare}};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    if (std::find_if(args.begin(), args.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        }) != args.end()) {
        std::fputs(kUsageText, stdout);
        return kOk;
    }
    for (const Command& command : kCommands) {
        if (args[0] == command.name) {
            return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    return Fail(kUsage, "unknown command '" + args[0] + "'");
}
