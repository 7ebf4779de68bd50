// compare: two picture sequences frame by frame, PSNR of each plane; or one
// frame of each and where they differ, as a picture.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Capture.h"
#include "Commands.h"
#include "Compare.h"
#include "DiffPicture.h"
#include "DumpName.h"
#include "OutputFile.h"
#include "PictureConvert.h"
#include "PictureOptions.h"
#include "PngWriter.h"
#include "Y4m.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Layout;
using Tools::Picture420;
using Tools::Status;

// Frames are compared a piece at a time: pieces that stay in the core's
// cache between the read and the sums, where whole frames (12 MB for two
// 10-bit 1080p ones) would go out to memory and back.
constexpr uint64_t kPieceSamples = 64 * 1024;

// One side of a comparison: a YUV4MPEG2 file, or a picture dump or raw file.
class CompareSource {
public:
    // Picks the reader by the path's ending, case-sensitively: clip.y4m goes to Y4mReader,
    // clip.Y4M to Capture, and `options` reach only Capture. The shape is filled after the open
    // because Picture() and Bits() ask the reader that was opened.
    Status Open(const std::string& path, const CaptureOptions& options) {
        y4m_ = path.size() > 4 && path.compare(path.size() - 4, 4, ".y4m") == 0;
        Status status = y4m_ ? y4mReader_.Open(path) : capture_.Open({path}, options);
        if (!status.ok()) {
            return status;
        }
        // A .y4m holds planar samples, 16-bit words above 8 bits.
        shape_.bits = Bits();
        shape_.bytes = Picture().bytesPerSample();
        // P010 keeps its 10 bits at the top of each 16-bit word, so 1023 is stored as 65472 and a
        // shift of 6 brings it back; .y4m words hold the value in their low bits and need none.
        shape_.shift = !y4m_ && Picture().layout() == Layout::kP010 ? 6 : 0;
        shape_.interleaved = !y4m_ && Picture().layout() != Layout::kI420;
        // Room for the largest read, a piece of both chroma planes: 2 * 65536 samples of 2 bytes
        // are 262144 bytes for P010. A luma piece fills at most half.
        buffer_.resize(static_cast<size_t>(2 * kPieceSamples * shape_.bytes));
        return status;
    }
    uint64_t Frames() const { return y4m_ ? y4mReader_.Frames() : capture_.Frames(); }
    const Picture420& Picture() const { return y4m_ ? y4mReader_.picture() : capture_.picture(); }
    uint32_t Bits() const { return y4m_ ? y4mReader_.bits() : capture_.picture().bitDepth(); }

    // Reads samples [first, first + count) of frame `index`'s luma, or of
    // both of its chroma planes, `count` at most kPieceSamples; `part` then
    // points into this source's buffer until the next read, and is compared
    // as it lies (interleaved chroma stays interleaved).
    Status ReadPart(uint64_t index, bool chroma, uint64_t first, uint64_t count,
                    FramePlanes& part) {
        const uint64_t bytes = shape_.bytes;
        const uint64_t lumaBytes = Picture().lumaBytes();
        const uint64_t planeBytes = Picture().chromaSamples() * bytes;
        part = shape_;
        uint8_t* out = buffer_.data();
        if (!chroma) {
            part.y = out;
            part.lumaSamples = count;
            return Read(index, first * bytes, out, count * bytes);
        }
        part.chromaSamples = count;
        part.u = out;
        // Interleaved chroma lies as U, V pairs, so a pair's place is twice its chroma index: in
        // NV12, first = 65536 starts 131072 bytes past the luma, and 2 * count bytes carry both
        // planes.
        if (shape_.interleaved) {
            return Read(index, lumaBytes + 2 * first * bytes, out, 2 * count * bytes);
        }
        // Planar chroma takes two reads, one from each plane, laid one after the other in the
        // buffer; V's read starts a whole plane further on, and is not tried if U's failed.
        part.v = out + count * bytes;
        Status status = Read(index, lumaBytes + first * bytes, out, count * bytes);
        return status.ok() ? Read(index, lumaBytes + planeBytes + first * bytes,
                                  out + count * bytes, count * bytes)
                           : status;
    }

    // Reads the whole of frame `index` as planar samples.
    Status Read(uint64_t index, PlanarFrame& frame) {
        frame.picture = Picture();
        frame.bits = Bits();
        if (y4m_) {
            frame.samples.resize(static_cast<size_t>(Picture().frameBytes()));
            return y4mReader_.ReadPart(index, 0, frame.samples.data(), frame.samples.size());
        }
        if (Status status = capture_.Read(index, raw_); !status.ok()) {
            return status;
        }
        Piece pieces[2];
        // ToPlanar gives the frame in up to two pieces; appended in order, they make the unbroken
        // Y, U, V run that PlanarFrame holds and a .y4m frame already has.
        const int count = ToPlanar(raw_.data(), capture_.picture(), scratch_, pieces);
        frame.samples.clear();
        for (int p = 0; p < count; ++p) {
            frame.samples.insert(frame.samples.end(), pieces[p].data,
                                 pieces[p].data + pieces[p].size);
        }
        return Status::Ok();
    }

private:
    // Both readers take a byte offset within the frame, which is what lets ReadPart work out one
    // set of offsets for either.
    Status Read(uint64_t index, uint64_t offset, uint8_t* out, uint64_t length) {
        return y4m_ ? y4mReader_.ReadPart(index, offset, out, length)
                    : capture_.ReadPart(index, offset, out, length);
    }

    bool y4m_ = false;
    Y4mReader y4mReader_;
    Capture capture_;
    FramePlanes shape_;  // the layout of a part, without its samples
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> scratch_;
};

// PSNR of frame `index` of `b` against `a`, a piece at a time.
Status CompareFrame(CompareSource& a, CompareSource& b, uint64_t index, PlanePsnr& psnr) {
    const Picture420& picture = a.Picture();
    const uint64_t counts[3] = {picture.lumaSamples(), picture.chromaSamples(),
                                picture.chromaSamples()};
    // Whole-number sums reach the same total whatever the piece size, and have room to spare: a
    // 10-bit 1080p luma plane wrong by 1023 everywhere gives about 2.2e12.
    uint64_t sums[3] = {0, 0, 0};
    for (int chroma = 0; chroma < 2; ++chroma) {
        // Pass 0 covers luma; pass 1 covers U and V together, since ReadPart reads both, so the
        // sample count of one chroma plane is the length of that pass. For 1920x1080, luma's
        // 2073600 samples take 32 pieces, the last of 41984, and chroma's 518400 take 8.
        const uint64_t samples = counts[chroma];
        for (uint64_t first = 0; first < samples; first += kPieceSamples) {
            const uint64_t count = std::min(kPieceSamples, samples - first);
            FramePlanes partA;
            FramePlanes partB;
            if (Status status = a.ReadPart(index, chroma != 0, first, count, partA); !status.ok()) {
                return status;
            }
            if (Status status = b.ReadPart(index, chroma != 0, first, count, partB); !status.ok()) {
                return status;
            }
            uint64_t part[3];
            SquaredErrors(partA, partB, part);
            // Every piece adds all three entries, so SquaredErrors has to give 0 for the planes a
            // part does not hold.
            for (int p = 0; p < 3; ++p) {
                sums[p] += part[p];
            }
        }
    }
    psnr = PsnrOf(sums, counts, std::max(a.Bits(), b.Bits()));
    return Status::Ok();
}

std::string Decibels(const PlanePsnr& psnr, int plane, bool json) {
    // Tested before db is used, as an identical plane has no finite PSNR and JSON no way to write
    // infinity: the text report gets inf, scripts get null.
    if (psnr.identical[plane]) {
        return json ? "null" : "inf";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", psnr.db[plane]);
    return text;
}

std::string Describe(const CompareSource& source) {
    return source.Picture().SizeText() + " " + std::to_string(source.Bits()) + "-bit";
}

// --diff N: frame N of both, and where their luma differs, as one PNG.
Status WriteDiff(const Arguments& args, uint64_t index, CompareSource& a, CompareSource& b) {
    const std::string& fileA = args.operands()[0];
    // Frames count from 0 and both files must hold the frame: with 10 in A and 8 in B, N = 8 is
    // refused, before an output file is opened.
    if (index >= a.Frames() || index >= b.Frames()) {
        return Status::Failure("no frame " + std::to_string(index) + " in both (A holds " +
                               std::to_string(a.Frames()) + ", B " + std::to_string(b.Frames()) +
                               ")");
    }
    PlanarFrame fa;
    PlanarFrame fb;
    if (Status status = a.Read(index, fa); !status.ok()) {
        return status;
    }
    if (Status status = b.Read(index, fb); !status.ok()) {
        return status;
    }
    DiffPicture diff;
    MakeDiffPicture(fa, fb, Matrix::kBt601, diff);
    Tools::OutputFile out;
    if (Status status = out.Open(args.Value(
            kOutputOption.name, DefaultOutput(fileA, "_diff" + std::to_string(index) + ".png")));
        !status.ok()) {
        return status;
    }
    if (Status status = WritePng(out.get(), out.Name(), diff.width, diff.height, diff.rgb);
        !status.ok()) {
        return status;
    }
    // Close is checked on its own, since buffered bytes may fail to be written only now; the
    // report comes after it, so that it speaks of a finished picture.
    if (Status closed = out.Close(); !closed.ok()) {
        return closed;
    }
    std::fprintf(ReportStream(out),
                 "%s: frame %llu of A, of B and their luma difference, %ux%u; %llu luma samples "
                 "differ, by up to %u\n",
                 out.Name().c_str(), static_cast<unsigned long long>(index), diff.width,
                 diff.height, static_cast<unsigned long long>(diff.differing), diff.largest);
    return Status::Ok();
}

Status RunCompare(const Arguments& args) {
    const bool json = args.Has("--json");
    const std::string& fileA = args.operands()[0];
    const std::string& fileB = args.operands()[1];
    const bool diff = args.Has("--diff");
    uint64_t diffFrame = 0;
    // The upper bound here is no limit on frames: WriteDiff checks N once both files are open and
    // their lengths are known.
    if (Status status = args.Unsigned("--diff", 0, UINT64_MAX, diffFrame); !status.ok()) {
        return status;
    }
    if (!diff && args.Has(kOutputOption.name)) {
        return Status::Usage("--output is the file of --diff's picture; compare prints its report");
    }
    if (diff && json) {
        return Status::Usage("--json is for the report; --diff writes a picture");
    }
    CaptureOptions options;
    if (Status status = ReadCaptureOptions(args, options); !status.ok()) {
        return status;
    }
    CompareSource a;
    if (Status status = a.Open(fileA, options); !status.ok()) {
        return status;
    }
    // A reference without a size in its name has A's geometry.
    CaptureOptions reference = options;
    Tools::DumpName name;
    // A size given by --size or found in B's name keeps A's out, and --format keeps its layout.
    // Otherwise a 10-bit A makes B P010 and an 8-bit A makes it NV12, so a raw I420 reference
    // needs --format. For a .y4m B none of this counts, as Open hands no options to Y4mReader.
    if (!reference.hasSize &&
        !(Tools::ParseDumpName(Tools::BaseName(fileB), name) && name.width != 0)) {
        reference.hasSize = true;
        reference.width = a.Picture().width();
        reference.height = a.Picture().height();
        if (!reference.hasFormat) {
            reference.hasFormat = true;
            reference.layout = a.Bits() > 8 ? Layout::kP010 : Layout::kNv12;
        }
    }
    CompareSource b;
    if (Status status = b.Open(fileB, reference); !status.ok()) {
        return status;
    }
    // CompareFrame takes its plane sizes from A and reads both files by them, so a different
    // geometry must stop here. Layouts are not compared and may differ: an NV12 dump can be set
    // against a planar .y4m.
    if (a.Picture().width() != b.Picture().width() ||
        a.Picture().height() != b.Picture().height() || a.Bits() != b.Bits()) {
        return Status::Failure("different pictures: " + Describe(a) + " against " + Describe(b));
    }
    if (diff) {
        return WriteDiff(args, diffFrame, a, b);
    }
    const uint64_t frames = std::min(a.Frames(), b.Frames());
    uint64_t identical = 0;
    bool differs = false;
    uint64_t first = 0;
    double sums[3] = {0, 0, 0};
    for (uint64_t i = 0; i < frames; ++i) {
        PlanePsnr psnr;
        if (Status status = CompareFrame(a, b, i, psnr); !status.ok()) {
            return status;
        }
        if (psnr.Identical()) {
            ++identical;
        } else if (!differs) {
            differs = true;
            first = i;
        }
        for (int p = 0; p < 3; ++p) {
            // Infinity would swallow the mean, so an identical plane counts as 100: one identical
            // frame and one at 40 dB average 70.00. Only the sum is changed; the frame's own line
            // still says inf or null.
            sums[p] += psnr.identical[p] ? 100.0 : psnr.db[p];
        }
        // Printed as each frame is done, one object to a line; a read that fails later leaves
        // these lines standing with no summary after them.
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
    // A missing tail counts as a difference: with 100 frames in A and 98 in B, all 98 equal, the
    // report names no first difference, yet same is false and the command fails.
    const bool same = !differs && a.Frames() == b.Frames();
    // Avoids dividing by zero when either file has no frames; two empty files then give means of
    // 0.00 and count as the same.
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
    // The report says whether they differ.
    return same ? Status::Ok() : Status::Failure("");
}

}  // namespace

// RunCompare reads operands 0 and 1 without a check, so the lower and upper limits of 2 below have
// to stay. The table is built on the first call and lives until the program ends, which keeps the
// returned reference valid.
const Tools::Command& CompareCommand() {
    static const Tools::Command command = {
        {"compare",
         "compare A B [--json] [--diff N [-o OUT]] [--size WxH] [--format F]",
         "two picture dumps, or a dump and a raw or .y4m reference, frame by frame: PSNR",
         "Sets two picture dumps, or a dump and a raw or .y4m reference of the same\n"
         "pictures, frame by frame: PSNR of Y, U and V, the first frame that differs and a\n"
         "summary. A raw reference without a size in its name is read with A's geometry;\n"
         "--size and --format apply to both files.\n\n"
         "--diff N writes frame N of A, of B and a heat map of their luma difference side\n"
         "by side as one RGB PNG (BT.601): black where the luma is equal, dark red for the\n"
         "smallest difference through yellow to white for the frame's largest.",
         {{"--json", nullptr, nullptr, "JSON lines, for scripts", nullptr, nullptr},
          {"--diff", nullptr, "N", "the difference picture of frame N, counted from 0", nullptr,
           nullptr},
          {kOutputOption.name, kOutputOption.shortName, kOutputOption.valueName,
           "--diff's picture; - for standard output", "A's name with _diffN.png", nullptr},
          kSizeOption,
          kFormatOption},
         2,
         2,
         "FILE",
         "compare takes two files: A B",
         "0 identical (with --diff: the picture written), 1 different or a failure, 2 bad "
         "usage."},
        RunCompare};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
