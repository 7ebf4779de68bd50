// compare: two picture sequences frame by frame, PSNR of each plane.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Capture.h"
#include "Commands.h"
#include "Compare.h"
#include "DumpName.h"
#include "PictureOptions.h"
#include "Y4m.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Layout;
using Tools::Picture420;
using Tools::Status;

// One side of a comparison: a YUV4MPEG2 file, or a picture dump or raw file.
class CompareSource {
public:
    Status Open(const std::string& path, const CaptureOptions& options) {
        y4m_ = path.size() > 4 && path.compare(path.size() - 4, 4, ".y4m") == 0;
        return y4m_ ? y4mReader_.Open(path) : capture_.Open({path}, options);
    }
    uint64_t Frames() const { return y4m_ ? y4mReader_.Frames() : capture_.Frames(); }
    const Picture420& Picture() const { return y4m_ ? y4mReader_.picture() : capture_.picture(); }
    uint32_t Bits() const { return y4m_ ? y4mReader_.bits() : capture_.picture().bitDepth(); }
    // Reads frame `index`; `planes` then points into this source's buffer
    // until the next read: a dump's planes are compared where they lie,
    // without a conversion or a copy.
    Status Read(uint64_t index, FramePlanes& planes) {
        if (y4m_) {
            Status status = y4mReader_.Read(index, y4mFrame_);
            planes = PlanesOf(y4mFrame_);
            return status;
        }
        Status status = capture_.Read(index, raw_);
        planes = PlanesOf(raw_.data(), capture_.picture());
        return status;
    }

private:
    bool y4m_ = false;
    Y4mReader y4mReader_;
    PlanarFrame y4mFrame_;
    Capture capture_;
    std::vector<uint8_t> raw_;
};

std::string Decibels(const PlanePsnr& psnr, int plane, bool json) {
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

Status RunCompare(const Arguments& args) {
    const bool json = args.Has("--json");
    const std::string& fileA = args.operands()[0];
    const std::string& fileB = args.operands()[1];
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
    if (a.Picture().width() != b.Picture().width() ||
        a.Picture().height() != b.Picture().height() || a.Bits() != b.Bits()) {
        return Status::Failure("different pictures: " + Describe(a) + " against " + Describe(b));
    }
    const uint64_t frames = std::min(a.Frames(), b.Frames());
    FramePlanes fa;
    FramePlanes fb;
    uint64_t identical = 0;
    bool differs = false;
    uint64_t first = 0;
    double sums[3] = {0, 0, 0};
    for (uint64_t i = 0; i < frames; ++i) {
        if (Status status = a.Read(i, fa); !status.ok()) {
            return status;
        }
        if (Status status = b.Read(i, fb); !status.ok()) {
            return status;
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
    // The report says whether they differ.
    return same ? Status::Ok() : Status::Failure("");
}

}  // namespace

const Tools::Command& CompareCommand() {
    static const Tools::Command command = {
        {"compare",
         "compare A B [--json] [--size WxH] [--format F]",
         "two picture dumps, or a dump and a raw or .y4m reference, frame by frame: PSNR",
         "Sets two picture dumps, or a dump and a raw or .y4m reference of the same\n"
         "pictures, frame by frame: PSNR of Y, U and V, the first frame that differs and a\n"
         "summary. A raw reference without a size in its name is read with A's geometry;\n"
         "--size and --format apply to both files.",
         {{"--json", nullptr, nullptr, "JSON lines, for scripts", nullptr, nullptr},
          kSizeOption,
          kFormatOption},
         2,
         2,
         "FILE",
         "compare takes two files: A B",
         "0 identical, 1 different or a failure, 2 bad usage."},
        RunCompare};
    return command;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
