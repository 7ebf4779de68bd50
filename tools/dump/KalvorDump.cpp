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
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CommonUtils.h"
#include "DumpName.h"
#include "FrameReader.h"
#include "PictureConvert.h"
#include "PlaneCrc.h"
#include "Printable.h"

using namespace KalvorDump;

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
    "  crc FILE                 CRC-32 of each frame's luma and chroma, in the CRC log's lines\n"
    "\n"
    "y4m, png and crc take the geometry from the file's name; --size WxH and\n"
    "--format nv12|i420|p010 override it.\n";

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "kalvor-dump: %s\n", message.c_str());
    if (status == kUsage) {
        std::fprintf(stderr, "try 'kalvor-dump --help'\n");
    }
    return status;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
    std::string file;
    std::string output;
    bool hasSize = false;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasFormat = false;
    Layout layout = Layout::kNv12;
    uint64_t frame = 0;
    Matrix matrix = Matrix::kBt601;
};

bool ParseSize(const std::string& text, uint32_t& width, uint32_t& height) {
    unsigned w = 0;
    unsigned h = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &rest) != 2 || w == 0 || h == 0 || w > 65536 ||
        h > 65536) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// Parses FILE and the options `allowed` (a string of option letters:
// o output, s size, f format, n frame, m matrix).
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
                                                        : false;
        if (taken && missing) {
            return Fail(kUsage, arg + " needs a value");
        }
        if (taken && (arg == "-o" || arg == "--output")) {
            out.output = text;
        } else if (taken && arg == "--size") {
            if (!ParseSize(text, out.width, out.height)) {
                return Fail(kUsage, "bad value for --size: '" + text + "' (WxH)");
            }
            out.hasSize = true;
        } else if (taken && arg == "--format") {
            if (!ParseLayout(text, out.layout)) {
                return Fail(kUsage, "bad value for --format: '" + text + "' (nv12, i420 or p010)");
            }
            out.hasFormat = true;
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
        } else if (!arg.empty() && arg[0] == '-') {
            return Fail(kUsage, "unknown option '" + arg + "'");
        } else if (out.file.empty()) {
            out.file = arg;
        } else {
            return Fail(kUsage, "unexpected argument '" + arg + "'");
        }
    }
    if (out.file.empty()) {
        return Fail(kUsage, "no FILE given");
    }
    return kOk;
}

// Opens a picture dump and settles its geometry: from the name, or from
// --size and --format. A last frame cut short (a full disk, a killed
// process) is left out with a warning; the whole frames before it count.
int OpenPicture(const PictureArgs& args, FrameReader& reader) {
    std::string error;
    if (!reader.Open(args.file, error)) {
        return Fail(kFailure, error);
    }
    DumpName name;
    bool named = ParseDumpName(BaseName(args.file), name) && name.width != 0;
    if (!args.hasSize && !named) {
        return Fail(kUsage, args.file + ": the name carries no picture size; give --size WxH");
    }
    Geometry geometry;
    geometry.width = args.hasSize ? args.width : name.width;
    geometry.height = args.hasSize ? args.height : name.height;
    geometry.layout = args.hasFormat ? args.layout
                      : named        ? GuessLayout(name, reader.FileBytes())
                                     : Layout::kNv12;
    geometry.frameBytes = FrameBytes(geometry.width, geometry.height, geometry.layout);
    reader.SetGeometry(geometry);
    const std::string frameText =
        std::to_string(geometry.width) + "x" + std::to_string(geometry.height) + " " +
        LayoutName(geometry.layout) + " frame of " + std::to_string(geometry.frameBytes) + " bytes";
    if (reader.Frames() == 0) {
        return Fail(kFailure, args.file + ": " + std::to_string(reader.FileBytes()) +
                                  " bytes, less than one " + frameText);
    }
    if (reader.LeftoverBytes() != 0) {
        std::fprintf(stderr,
                     "kalvor-dump: warning: %s: %llu bytes after %llu whole frames left out (a "
                     "cut frame; a %s)\n",
                     args.file.c_str(), static_cast<unsigned long long>(reader.LeftoverBytes()),
                     static_cast<unsigned long long>(reader.Frames()), frameText.c_str());
    }
    return kOk;
}

std::string DefaultOutput(const std::string& file, const std::string& suffix) {
    std::string base = BaseName(file);
    size_t dot = base.find_last_of('.');
    return (dot == std::string::npos ? base : base.substr(0, dot)) + suffix;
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
    std::map<std::string, uint64_t> files;
    while (struct dirent* entry = readdir(handle)) {
        struct stat st;
        if (stat((dir + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            files[entry->d_name] = static_cast<uint64_t>(st.st_size);
        }
    }
    closedir(handle);

    size_t skipped = 0;
    if (!json) {
        std::printf("%-12s %6s %-16s %5s %11s %4s %12s %10s  %s\n", "KIND", "MODULE", "PORT",
                    "CHAN", "SIZE", "BITS", "BYTES", "FRAMES", "FILE");
    }
    for (const auto& file : files) {
        DumpName name;
        if (!ParseDumpName(file.first, name)) {
            ++skipped;
            continue;
        }
        const bool picture = name.width != 0;
        Layout layout = GuessLayout(name, file.second);
        uint64_t frameBytes = picture ? FrameBytes(name.width, name.height, layout) : 0;
        uint64_t frames = frameBytes != 0 ? file.second / frameBytes : 0;
        bool whole = frameBytes == 0 || file.second % frameBytes == 0;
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
            std::printf("\"bytes\":%llu}\n", static_cast<unsigned long long>(file.second));
            continue;
        }
        std::string size =
            picture ? std::to_string(name.width) + "x" + std::to_string(name.height) : "-";
        std::string frameText = !picture ? "-"
                                : whole  ? std::to_string(frames)
                                         : std::to_string(frames) + "+part";
        std::printf("%-12s %6s %-16s %5s %11s %4s %12llu %10s  %s\n", KindName(name.kind),
                    name.kind == DumpKind::kSideData ? "-" : std::to_string(name.module).c_str(),
                    name.kind == DumpKind::kSideData ? "-" : Printable(name.port).c_str(),
                    name.hasChannel ? std::to_string(name.channel).c_str() : "-", size.c_str(),
                    bits != 0 ? std::to_string(bits).c_str() : "-",
                    static_cast<unsigned long long>(file.second), frameText.c_str(),
                    Printable(file.first).c_str());
    }
    if (skipped != 0) {
        std::fprintf(json ? stderr : stdout, "%zu %s skipped\n", skipped,
                     skipped == 1 ? "file that is not a dump" : "files that are not dumps");
    }
    return kOk;
}

int RunY4m(const std::vector<std::string>& args) {
    PictureArgs parsed;
    if (int status = ParsePictureArgs(args, "osf", parsed); status != kOk) {
        return status;
    }
    FrameReader reader;
    if (int status = OpenPicture(parsed, reader); status != kOk) {
        return status;
    }
    const Geometry& picture = reader.geometry();
    std::string output = parsed.output.empty() ? DefaultOutput(parsed.file, ".y4m") : parsed.output;
    FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
        return Fail(kFailure, output + ": " + std::strerror(errno));
    }
    const bool tenBit = picture.layout == Layout::kP010;
    std::fprintf(out, "YUV4MPEG2 W%u H%u F30:1 Ip A1:1 %s\n", picture.width, picture.height,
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
        int count =
            ToPlanar(frame.data(), picture.width, picture.height, picture.layout, planar, pieces);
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
                static_cast<unsigned long long>(frames), frames == 1 ? "" : "s", picture.width,
                picture.height, tenBit ? "4:2:0 10-bit" : "4:2:0 8-bit");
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
    FrameReader reader;
    if (int status = OpenPicture(parsed, reader); status != kOk) {
        return status;
    }
    const Geometry& picture = reader.geometry();
    if (parsed.frame >= reader.Frames()) {
        return Fail(kFailure, parsed.file + ": no frame " + std::to_string(parsed.frame) +
                                  " (it holds " + std::to_string(reader.Frames()) + ")");
    }
    std::vector<uint8_t> frame;
    std::string error;
    if (!reader.Read(parsed.frame, frame, error)) {
        return Fail(kFailure, error);
    }
    std::string output =
        parsed.output.empty()
            ? DefaultOutput(parsed.file, "_frame" + std::to_string(parsed.frame) + ".png")
            : parsed.output;
    std::vector<uint8_t> rgb;
    ToRgb(frame.data(), picture.width, picture.height, picture.layout, parsed.matrix, rgb);
    if (int status = WritePng(output, picture.width, picture.height, rgb); status != kOk) {
        return status;
    }
    std::printf("%s: frame %llu, %ux%u\n", output.c_str(),
                static_cast<unsigned long long>(parsed.frame), picture.width, picture.height);
    return kOk;
}

int RunCrc(const std::vector<std::string>& args) {
    PictureArgs parsed;
    if (int status = ParsePictureArgs(args, "sf", parsed); status != kOk) {
        return status;
    }
    FrameReader reader;
    if (int status = OpenPicture(parsed, reader); status != kOk) {
        return status;
    }
    const Geometry& picture = reader.geometry();
    const uint64_t luma = LumaBytes(picture.width, picture.height, picture.layout);
    // Read in pieces that stay in the cache between the read and the CRC:
    // a whole 4K frame would go out to memory and back.
    constexpr uint64_t kPiece = 256 * 1024;
    std::vector<uint8_t> piece(kPiece);
    std::string error;
    for (uint64_t i = 0; i < reader.Frames(); ++i) {
        uint32_t crcs[2] = {0, 0};
        const uint64_t start = i * picture.frameBytes;
        for (int plane = 0; plane < 2; ++plane) {
            uint64_t offset = plane == 0 ? 0 : luma;
            const uint64_t end = plane == 0 ? luma : picture.frameBytes;
            uint32_t crc = 0;
            while (offset < end) {
                const uint64_t n = std::min(kPiece, end - offset);
                if (!reader.ReadAt(start + offset, piece.data(), n, error)) {
                    return Fail(kFailure, error);
                }
                crc = KalvorTools::PlaneCrc32Continue(crc, piece.data(), n);
                offset += n;
            }
            crcs[plane] = crc;
        }
        std::printf("frame[%llu]-Luma: %08x\nframe[%llu]-Chroma: %08x\n",
                    static_cast<unsigned long long>(i), crcs[0], static_cast<unsigned long long>(i),
                    crcs[1]);
    }
    return kOk;
}

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

const Command kCommands[] = {{"ls", RunLs}, {"y4m", RunY4m}, {"png", RunPng}, {"crc", RunCrc}};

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
