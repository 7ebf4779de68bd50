// Padded captures of real decodes, read by every command without being told
// their buffer. FFmpeg decodes a test source and a clip with motion; the
// test pads each picture as a hardware decoder would (rows and planes
// aligned, the padding white) and computes the CRC log with zlib over the
// visible rows. Each capture is read without its log, with it, with one
// frame altered, cut in the middle of a frame, and with a wrong --stride:
// no command may give a wrong picture with exit status 0 and nothing said,
// and ls, y4m and check state one frame count for it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Testing::CommandResult;
using Testing::ReadFile;
using Testing::RunCommand;
using Testing::WriteFile;

// A picture layout as FFmpeg writes it and as --format names it.
struct Format {
    const char* name;    // --format
    const char* pixFmt;  // ffmpeg's -pix_fmt
    bool interleaved;    // chroma pairs in one plane
    size_t sampleBytes;  // 2 for P010
};
const Format kFormats[] = {
    {"nv12", "nv12", true, 1},
    {"nv21", "nv21", true, 1},
    {"i420", "yuv420p", false, 1},
    {"p010", "p010le", true, 2},
};

// Alignments of the stride (bytes) and of the plane height (rows); 1 and 1
// is packed.
struct Alignment {
    size_t stride;
    size_t rows;
};
const Alignment kAlignments[] = {{1, 1}, {16, 16}, {64, 32}, {128, 64}, {256, 16}, {512, 512}};

size_t AlignUp(size_t value, size_t to) {
    return (value + to - 1) / to * to;
}

// One picture's geometry in a layout, packed or in a buffer.
struct Geometry {
    size_t width, height;
    const Format* format;
    size_t stride = 0;  // bytes a luma row in the buffer
    size_t rows = 0;    // rows a luma plane in the buffer

    size_t LumaRow() const { return width * format->sampleBytes; }
    size_t ChromaWidth() const { return (width + 1) / 2; }
    size_t ChromaHeight() const { return (height + 1) / 2; }
    // Bytes of a visible chroma row of one plane (I420) or of the pairs.
    size_t ChromaRow() const {
        return ChromaWidth() * format->sampleBytes * (format->interleaved ? 2 : 1);
    }
    size_t PackedBytes() const {
        return LumaRow() * height + ChromaRow() * ChromaHeight() * (format->interleaved ? 1 : 2);
    }
    bool Packed() const { return stride == LumaRow() && rows == height; }
    size_t ChromaStride() const {
        if (Packed()) {
            return ChromaRow();
        }
        return std::max(format->interleaved ? stride : (stride + 1) / 2, ChromaRow());
    }
    size_t BufferBytes() const {
        return stride * rows + ChromaStride() * ((rows + 1) / 2) * (format->interleaved ? 1 : 2);
    }
    // The buffer a codec aligning to `a` gives: the longer of the luma and
    // interleaved chroma rows rounded up, the rows rounded up.
    void Align(const Alignment& a) {
        stride = LumaRow();
        rows = height;
        if (a.stride == 1 && a.rows == 1) {
            return;
        }
        const size_t row = std::max(LumaRow(), format->interleaved ? ChromaRow() : 0);
        stride = AlignUp(row, a.stride);
        rows = AlignUp(height, a.rows);
    }
};

// The visible planes of a packed frame: luma, then each chroma plane (one
// for interleaved layouts), each as rows of bytes.
struct Planes {
    std::vector<std::string> rows[3];
};

Planes Split(const std::string& packed, const Geometry& g) {
    Planes p;
    size_t at = 0;
    for (size_t r = 0; r < g.height; ++r, at += g.LumaRow()) {
        p.rows[0].push_back(packed.substr(at, g.LumaRow()));
    }
    const int chromaPlanes = g.format->interleaved ? 1 : 2;
    for (int c = 0; c < chromaPlanes; ++c) {
        for (size_t r = 0; r < g.ChromaHeight(); ++r, at += g.ChromaRow()) {
            p.rows[1 + c].push_back(packed.substr(at, g.ChromaRow()));
        }
    }
    return p;
}

// `packed` in the buffer of `g`, the padding white.
std::string Pad(const std::string& packed, const Geometry& g) {
    const Planes planes = Split(packed, g);
    std::string buffer(g.BufferBytes(), '\xff');
    if (g.format->sampleBytes == 2) {
        for (size_t i = 0; i < buffer.size(); i += 2) {
            buffer[i] = '\xc0';  // P010 white: 0xffc0, its low six bits zero
        }
    }
    for (size_t r = 0; r < g.height; ++r) {
        buffer.replace(r * g.stride, g.LumaRow(), planes.rows[0][r]);
    }
    size_t at = g.stride * g.rows;
    for (int c = 1; c < 3 && !planes.rows[c].empty(); ++c) {
        for (size_t r = 0; r < g.ChromaHeight(); ++r) {
            buffer.replace(at + r * g.ChromaStride(), g.ChromaRow(), planes.rows[c][r]);
        }
        at += g.ChromaStride() * ((g.rows + 1) / 2);
    }
    return buffer;
}

// The decoder's CRC log lines of one packed frame, by zlib: luma, then the
// chroma as stored (interleaved, or U then V).
std::string LogLines(size_t number, const std::string& packed, const Geometry& g) {
    const size_t luma = g.LumaRow() * g.height;
    const Bytef* at = reinterpret_cast<const Bytef*>(packed.data());
    char lines[96];
    std::snprintf(lines, sizeof(lines), "frame[%zu]-Luma: %08lx\nframe[%zu]-Chroma: %08lx\n",
                  number, crc32(0L, at, static_cast<uInt>(luma)), number,
                  crc32(0L, at + luma, static_cast<uInt>(packed.size() - luma)));
    return lines;
}

// A packed frame as a YUV4MPEG2 frame: the planes apart, U then V, 10-bit
// samples in 16-bit words.
std::string Y4mFrame(const std::string& packed, const Geometry& g) {
    const Planes planes = Split(packed, g);
    std::string out = "FRAME\n";
    auto sample = [&](const std::string& row, size_t index) {
        if (g.format->sampleBytes == 1) {
            return std::string(1, row[index]);
        }
        const unsigned word =
            static_cast<uint8_t>(row[2 * index]) |
            (static_cast<unsigned>(static_cast<uint8_t>(row[2 * index + 1])) << 8);
        const unsigned value = word >> 6;
        return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
    };
    for (const std::string& row : planes.rows[0]) {
        for (size_t x = 0; x < g.width; ++x) {
            out += sample(row, x);
        }
    }
    const bool vFirst = std::string(g.format->name) == "nv21";
    for (int c = 0; c < 2; ++c) {
        const int component = vFirst ? 1 - c : c;
        for (size_t r = 0; r < g.ChromaHeight(); ++r) {
            for (size_t x = 0; x < g.ChromaWidth(); ++x) {
                out += g.format->interleaved ? sample(planes.rows[1][r], 2 * x + component)
                                             : sample(planes.rows[1 + c][r], x);
            }
        }
    }
    return out;
}

// What kalvor-dump said beside its output: its own lines, which begin with
// its name.
bool Said(const std::string& output) {
    return output.find("kalvor-dump: ") != std::string::npos;
}

enum class Condition { kNoLog, kLog, kAlteredFrame, kCutMidFrame, kWrongStride };
const char* Name(Condition c) {
    switch (c) {
        case Condition::kNoLog:
            return "without the log";
        case Condition::kLog:
            return "with the log";
        case Condition::kAlteredFrame:
            return "one frame altered";
        case Condition::kCutMidFrame:
            return "cut mid-frame";
        case Condition::kWrongStride:
            return "a wrong --stride";
    }
    return "";
}

struct Clip {
    const char* source;  // lavfi, with a crop to the size where it makes even sizes only
    const char* size;
    size_t width, height, frames;
    // One layout and one alignment (the first of each table) for a large
    // picture, every one of both otherwise.
    bool every = true;
};

class LayoutDecisionTest : public Testing::ToolTest, public ::testing::WithParamInterface<Clip> {
protected:
    LayoutDecisionTest() : ToolTest("layout-decision-", false) {}
    std::string Quoted(const std::string& name) const { return "'" + File(name) + "'"; }

    // The clip decoded by FFmpeg into `format`, packed, as one file.
    std::string Decode(const Clip& clip, const Format& format) {
        const std::string encoded = File("clip.mp4");
        if (!std::filesystem::exists(encoded)) {
            // 4:4:4 so that odd sizes encode; the decode is then subsampled.
            const std::string source =
                std::string(clip.source) + "=size=" + std::to_string(clip.width + clip.width % 2) +
                "x" + std::to_string(clip.height + clip.height % 2) +
                ":rate=25,format=yuv444p,crop=" + std::to_string(clip.width) + ":" +
                std::to_string(clip.height) + ":0:0";
            CommandResult made =
                RunCommand("ffmpeg -v error -y -f lavfi -i " + source + " -frames:v " +
                           std::to_string(clip.frames) +
                           " -c:v libx264 -preset ultrafast -pix_fmt yuv444p '" + encoded + "'");
            EXPECT_EQ(made.status, 0) << made.output;
        }
        const std::string raw = File(std::string("decode.") + format.name);
        CommandResult decoded =
            RunCommand("ffmpeg -v error -y -i '" + encoded + "' -f rawvideo -pix_fmt " +
                       format.pixFmt + " '" + raw + "'");
        EXPECT_EQ(decoded.status, 0) << decoded.output;
        return ReadFile(raw);
    }
};

// The counts a command states, where it states one.
struct Counts {
    bool ls = false;
    uint64_t lsFrames = 0;
    bool y4m = false;
    uint64_t y4mFrames = 0;
    bool check = false;
    uint64_t checkFrames = 0;
};

uint64_t Y4mFrames(const std::string& y4m) {
    uint64_t frames = 0;
    for (size_t at = y4m.find("FRAME\n"); at != std::string::npos;
         at = y4m.find("FRAME\n", at + 6)) {
        ++frames;
    }
    return frames;
}

TEST_P(LayoutDecisionTest, NoCommandReadsAWrongPictureSilently) {
    if (!RequireFfmpeg()) {
        return;
    }
    const Clip clip = GetParam();
    size_t decided = 0;
    size_t doubted = 0;
    std::vector<Format> formats(std::begin(kFormats), std::end(kFormats));
    std::vector<Alignment> alignments(std::begin(kAlignments), std::end(kAlignments));
    if (!clip.every) {
        formats = {kFormats[0]};
        alignments = {{1, 64}};
    }
    for (const Format& format : formats) {
        const std::string decode = Decode(clip, format);
        Geometry packed{clip.width, clip.height, &format};
        packed.Align({1, 1});
        ASSERT_EQ(decode.size(), packed.PackedBytes() * clip.frames) << format.name;
        std::vector<std::string> frames;
        std::string log;
        for (size_t f = 0; f < clip.frames; ++f) {
            frames.push_back(decode.substr(f * packed.PackedBytes(), packed.PackedBytes()));
            log += LogLines(f, frames.back(), packed);
        }
        const bool tenBit = format.sampleBytes == 2;
        const std::string name = std::string("mntn_usr_video_001_[") + clip.size + "]_" +
                                 (tenBit ? "10" : "8") + "bit_DECODER_OUTPUT_chan_0.yuv";
        const std::string formatOption =
            std::string(" --format ") + format.name;  // NV21 and I420 are not in the name
        // The truth: the decode's first frame through the same picture
        // conversion, read with its buffer given.
        WriteFile(File("truth.raw"), decode);
        const std::string pinPacked = " --size " + std::string(clip.size) + formatOption +
                                      " --stride " + std::to_string(packed.LumaRow()) +
                                      " --plane-height " + std::to_string(clip.height);
        ASSERT_EQ(DumpTool("y4m " + Quoted("truth.raw") + pinPacked + " -o " + Quoted("truth.y4m"))
                      .status,
                  0);
        const std::string truthY4m = ReadFile(File("truth.y4m"));
        const std::string header = truthY4m.substr(0, truthY4m.find('\n') + 1);
        ASSERT_EQ(truthY4m.substr(header.size(), Y4mFrame(frames[0], packed).size()),
                  Y4mFrame(frames[0], packed))
            << "the test's planes are the tool's";
        ASSERT_EQ(DumpTool("png " + Quoted("truth.raw") + pinPacked + " -o " + Quoted("truth.png"))
                      .status,
                  0);
        const std::string truthPng = ReadFile(File("truth.png"));
        for (const Alignment& alignment : alignments) {
            Geometry g = packed;
            g.Align(alignment);
            std::string capture;
            for (const std::string& frame : frames) {
                capture += Pad(frame, g);
            }
            for (Condition condition :
                 {Condition::kNoLog, Condition::kLog, Condition::kAlteredFrame,
                  Condition::kCutMidFrame, Condition::kWrongStride}) {
                const std::string label = std::string(format.name) + ", stride " +
                                          std::to_string(g.stride) + ", plane height " +
                                          std::to_string(g.rows) + ", " + Name(condition);
                SCOPED_TRACE(label);
                const std::string dir = File("case");
                std::filesystem::remove_all(dir);
                std::filesystem::create_directories(dir);
                std::string bytes = capture;
                std::vector<std::string> shown = frames;  // what a right reading gives
                if (condition == Condition::kAlteredFrame) {
                    // One byte of frame 1's first row: a picture the log does not hold.
                    bytes[g.BufferBytes() + 1] =
                        static_cast<char>(bytes[g.BufferBytes() + 1] ^ 0x40);
                    shown[1][1] = static_cast<char>(shown[1][1] ^ 0x40);
                }
                if (condition == Condition::kCutMidFrame) {
                    bytes.resize(bytes.size() - g.BufferBytes() / 2);
                    shown.pop_back();
                }
                const size_t wholeFrames = shown.size();
                WriteFile(dir + "/" + name, bytes);
                if (condition != Condition::kNoLog) {
                    WriteFile(dir + "/video_decode_image.crc", log);
                }
                const std::string file = "'" + dir + "/" + name + "'";
                std::string options = formatOption;
                if (condition == Condition::kWrongStride) {
                    // The packed row for a padded buffer (a byte more for an
                    // odd width's chroma row), a longer one for a packed buffer.
                    const size_t base =
                        packed.LumaRow() +
                        (format.interleaved && clip.width % 2 != 0 ? format.sampleBytes : 0);
                    const size_t wrong = g.Packed() || base == g.stride ? g.stride + 64 : base;
                    options += " --stride " + std::to_string(wrong) + " --plane-height " +
                               std::to_string(g.rows);
                }
                std::string truth = header;
                for (const std::string& frame : shown) {
                    truth += Y4mFrame(frame, packed);
                }
                Counts counts;

                CommandResult y4m = DumpTool("y4m " + file + options + " -o " + Quoted("out.y4m"));
                if (y4m.status == 0) {
                    const std::string out = ReadFile(File("out.y4m"));
                    counts.y4m = true;
                    counts.y4mFrames = Y4mFrames(out);
                    if (out != truth) {
                        EXPECT_TRUE(Said(y4m.output)) << "y4m: a wrong picture, nothing said";
                    } else if (condition != Condition::kWrongStride) {
                        ++decided;
                    }
                }
                CommandResult crc = DumpTool("crc " + file + options);
                if (crc.status == 0) {
                    std::string lines = crc.output;
                    std::string said;
                    while (lines.rfind("kalvor-dump: ", 0) == 0) {
                        said += lines.substr(0, lines.find('\n') + 1);
                        lines.erase(0, lines.find('\n') + 1);
                    }
                    std::string expected;
                    for (size_t f = 0; f < wholeFrames; ++f) {
                        expected += LogLines(f, shown[f], packed);
                    }
                    if (lines != expected) {
                        EXPECT_FALSE(said.empty()) << "crc: wrong lines, nothing said";
                    }
                } else {
                    EXPECT_EQ(crc.status, 2) << crc.output;
                    EXPECT_NE(crc.output.find("--stride"), std::string::npos)
                        << "a doubt names the options that pin each buffer: " << crc.output;
                    ++doubted;
                }
                CommandResult png = DumpTool("png " + file + options + " -o " + Quoted("out.png"));
                if (png.status == 0 && ReadFile(File("out.png")) != truthPng) {
                    EXPECT_TRUE(Said(png.output)) << "png: a wrong picture, nothing said";
                }
                CommandResult check = DumpTool("check " + file + options);
                std::smatch m;
                if (std::regex_search(check.output, m,
                                      std::regex("\\n?(\\d+) captured frames: "))) {
                    counts.check = true;
                    counts.checkFrames = std::stoull(m[1]);
                }
                if (condition == Condition::kNoLog) {
                    EXPECT_NE(check.status, 0);
                    if (check.status == 1) {
                        EXPECT_NE(check.output.find("no CRC log: "), std::string::npos)
                            << check.output;
                        EXPECT_NE(check.output.find("--log FILE"), std::string::npos);
                    }
                } else if (condition == Condition::kLog) {
                    EXPECT_EQ(check.status, 0) << "the log finds the buffer\n" << check.output;
                    EXPECT_EQ(counts.checkFrames, clip.frames);
                    EXPECT_EQ(y4m.status, 0);
                    EXPECT_EQ(ReadFile(File("out.y4m")), truth) << "y4m as FFmpeg decoded it";
                } else if (condition == Condition::kAlteredFrame) {
                    EXPECT_EQ(check.status, 1) << check.output;
                    EXPECT_NE(
                        check.output.find(std::to_string(clip.frames) + " captured frames: " +
                                          std::to_string(clip.frames - 1) + " match, 1 mismatch"),
                        std::string::npos)
                        << "an altered frame does not lose the buffer\n"
                        << check.output;
                } else if (condition == Condition::kCutMidFrame) {
                    EXPECT_EQ(check.status, 0) << "the whole frames of a cut capture\n"
                                               << check.output;
                    EXPECT_EQ(counts.checkFrames, wholeFrames);
                    EXPECT_NE(check.output.find("cut"), std::string::npos) << check.output;
                } else if (condition == Condition::kWrongStride) {
                    EXPECT_TRUE(Said(y4m.output))
                        << "the buffer given puts no frame in the log: said\n"
                        << y4m.output;
                    EXPECT_NE(check.status, 0);
                    EXPECT_NE(check.output.find("--stride " + std::to_string(g.stride) +
                                                " --plane-height " + std::to_string(g.rows)),
                              std::string::npos)
                        << "answered with the buffer the log bears out\n"
                        << check.output;
                    EXPECT_EQ(check.output.find("different runs or streams"), std::string::npos)
                        << check.output;
                }
                // ls takes no --format: I420's chroma is another buffer's.
                if (format.interleaved && condition != Condition::kWrongStride) {
                    CommandResult ls = DumpTool("ls --json '" + dir + "'");
                    ASSERT_EQ(ls.status, 0) << ls.output;
                    if (std::regex_search(ls.output, m, std::regex("\"frames\":(\\d+)"))) {
                        counts.ls = true;
                        counts.lsFrames = std::stoull(m[1]);
                    } else {
                        EXPECT_NE(ls.output.find("\"frames\":null"), std::string::npos)
                            << ls.output;
                        EXPECT_NE(ls.output.find("\"buffers\":["), std::string::npos);
                    }
                }
                // One count wherever one is stated without doubt.
                if (counts.ls && counts.y4m) {
                    EXPECT_EQ(counts.lsFrames, counts.y4mFrames) << y4m.output;
                }
                if (counts.ls && counts.check) {
                    EXPECT_EQ(counts.lsFrames, counts.checkFrames) << check.output;
                }
                if (counts.y4m && counts.check) {
                    EXPECT_EQ(counts.y4mFrames, counts.checkFrames) << check.output;
                }
            }
        }
        std::filesystem::remove(File(std::string("decode.") + format.name));
    }
    // The pictures decide most captures that the log does not.
    std::printf("%s %s: %zu readings right, %zu stopped in doubt\n", clip.source, clip.size,
                decided, doubted);
}

const Clip kClips[] = {
    // A padding that is also a whole number of packed frames: 12 frames
    // of 64x48 in 64x64 buffers are 16 packed ones; 25 of 320x240 in
    // 384x256 are 32.
    {"testsrc", "64x48", 64, 48, 12},
    {"testsrc2", "64x48", 64, 48, 12},
    {"testsrc", "321x241", 321, 241, 8},
    {"testsrc2", "321x241", 321, 241, 8},
    {"testsrc", "320x240", 320, 240, 25},
    {"testsrc2", "320x240", 320, 240, 25},
    // The README's setsave,0,1,30,1 on a 720p decoder aligning planes to
    // 64 rows: 30 frames of 1280x768 buffers are 32 packed frames.
    {"testsrc2", "1280x720", 1280, 720, 30, false},
};

INSTANTIATE_TEST_SUITE_P(Decodes, LayoutDecisionTest, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<Clip>& param) {
                             return std::string(param.param.source) + "_" +
                                    std::to_string(param.param.width) + "x" +
                                    std::to_string(param.param.height);
                         });

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
