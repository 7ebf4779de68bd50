// compare: two picture sequences frame by frame, PSNR of each plane; or one
// frame of each and where they differ, as a picture.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/JsonWriter.h"
#include "cli/OutputFile.h"
#include "cli/TerminalText.h"
#include "dump/checks/Compare.h"
#include "dump/checks/CompareSource.h"
#include "dump/checks/DiffPicture.h"
#include "dump/checks/ReferenceStart.h"
#include "dump/commands/Commands.h"
#include "dump/commands/PictureOptions.h"
#include "dump/pictures/PngWriter.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Arguments;
using Tools::Status;

constexpr Tools::OptionSpec kJson = Tools::Flag("--json", "JSON lines, for scripts");
// The same option sets the heat map's planes, its caption and the sample counts in the closing
// message.
constexpr Tools::OptionSpec kDiffPlane = Tools::Choice(
    "--diff-plane", "P", "y|u|v|all",
    "the planes --diff's heat map weighs; all: a sample differs where any plane does, chroma at "
    "its position",
    "all");
constexpr Tools::OptionSpec kDiff =
    Tools::Valued("--diff", "N", "the difference picture of frame N, counted from 0");

// Below this mean chroma PSNR, and this far below the luma's, compare says
// the chroma layout may be wrong: pictures that share their luma differ
// that much in chroma only when U and V are read from the wrong places.
constexpr double kChromaHintBelow = 20.0;
// Both limits must be met. Luma at 45 dB with chroma at 18 gives a gap of 27 and the hint; luma at
// 30 with the same chroma gives 12 and no hint, since such pictures differ in luma as well.
constexpr double kChromaHintGap = 15.0;

// The identical flag is read before the number, as equal planes have no finite PSNR to format.
// Otherwise two decimals are kept, so 41.237 prints as 41.24.
std::string Decibels(const PlanePsnr& psnr, int plane) {
    if (psnr.identical[plane]) {
        return "inf";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", psnr.db[plane]);
    return text;
}

// --diff N: frame N of both, and where their luma differs, as one PNG.
Status WriteDiff(const Arguments& args, uint64_t index, CompareSource& a, CompareSource& b) {
    const std::string& fileA = args.operands()[0];
    // Frames are counted from 0, so a source of 10 frames ends at 9. The message gives both
    // lengths, as either side may be the short one.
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
    // Any value but y, u or v means all planes, which is also the default when the option is not
    // given.
    const std::string planeName = args.Value(kDiffPlane, "all");
    const DiffPlane plane = planeName == "y"   ? DiffPlane::kY
                            : planeName == "u" ? DiffPlane::kU
                            : planeName == "v" ? DiffPlane::kV
                                               : DiffPlane::kAll;
    const std::string frame = ", frame " + std::to_string(index);
    // The index counts from A's frame 0, while B's caption names the frame in B's own file. With B
    // starting at its frame 120, --diff 5 is captioned frame 5 for A and frame 125 for B.
    const DiffCaptions captions{
        "A: " + Tools::BaseName(fileA) + frame,
        "B: " + Tools::BaseName(args.operands()[1]) + ", frame " +
            std::to_string(index + b.FirstFrame()),
        "difference (" + std::string(plane == DiffPlane::kAll ? "Y, U and V" : planeName) + ")"};
    DiffPicture diff;
    // The matrix is fixed at BT.601 for both pictures, so a colour difference between them comes
    // from the samples and not from the conversion.
    MakeDiffPicture(fa, fb, Matrix::kBt601, plane, captions, diff);
    // Without --output the name is built from A's, with the frame number in it, so pictures of
    // different frames get different names: frame 5 ends in _diff5.png.
    const std::string output =
        args.Value(kOutputOption, DefaultOutput(fileA, "_diff" + std::to_string(index) + ".png"));
    // The inputs of both sides are gathered, because the output must not be any file that A or B
    // is read from.
    std::vector<Tools::FileIdentity> inputs = a.Inputs();
    for (const Tools::FileIdentity& input : b.Inputs()) {
        inputs.push_back(input);
    }
    // Has to happen before the output is opened, while the inputs are still untouched.
    if (Status status = Tools::RefuseInputAsOutput(output, inputs); !status.ok()) {
        return status;
    }
    Tools::OutputFile out;
    if (Status status = out.Open(output); !status.ok()) {
        return status;
    }
    if (Status status = WritePng(out.get(), out.Name(), diff.width, diff.height, diff.rgb);
        !status.ok()) {
        return status;
    }
    // A write can fail as late as the close, so its status is checked and success is reported only
    // after it.
    if (Status closed = out.Close(); !closed.ok()) {
        return closed;
    }
    // The stream for this message is chosen from the output, since the picture itself may go to
    // standard output.
    std::fprintf(ReportStream(out),
                 "%s: frame %llu of A, of B and their difference (%s), %ux%u; %s\n",
                 Tools::TerminalText(out.Name()).c_str(), static_cast<unsigned long long>(index),
                 plane == DiffPlane::kAll ? "all planes" : planeName.c_str(), diff.width,
                 diff.height, DiffCountText(diff, plane).c_str());
    return Status::Ok();
}

// Refuses options that do not go together, opens A and then B with A's help, checks that their
// pictures have the same geometry and lines up B's start. Only then does it go to the difference
// picture or to the frame-by-frame report. That order matters: both ends rely on frame i of A and
// frame i of B being meant for each other.
Status RunCompare(const Arguments& args) {
    const bool json = args.Has(kJson);
    const std::string& fileA = args.operands()[0];
    const std::string& fileB = args.operands()[1];
    const bool diff = args.Has(kDiff);
    uint64_t diffFrame = 0;
    // Parsed whether or not --diff was given; the number is used only when it was.
    if (Status status = args.Unsigned(kDiff, 0, UINT64_MAX, diffFrame); !status.ok()) {
        return status;
    }
    // This test and the two after it come before any file is opened, so a wrong mix of options is
    // told as bad usage whatever the files hold.
    if (!diff && args.Has(kOutputOption)) {
        return Status::Usage("--output is the file of --diff's picture; compare prints its report");
    }
    if (!diff && args.Has(kDiffPlane)) {
        return Status::Usage("--diff-plane is for --diff's picture");
    }
    if (diff && json) {
        return Status::Usage("--json is for the report; --diff writes a picture");
    }
    CaptureOptions options;
    if (Status status = ReadCaptureOptions(args, options); !status.ok()) {
        return status;
    }
    // A is opened first because B's opening takes it as an argument: a raw B without a size or
    // layout of its own falls back to A's.
    CompareSource a;
    if (Status status = a.Open({fileA}, options); !status.ok()) {
        return status;
    }
    CaptureOptions reference;
    if (Status status = ReadReferenceOptions(args, reference); !status.ok()) {
        return status;
    }
    // Only the name's ending decides, and its case counts. The length must exceed 4, which keeps
    // the subtraction in range and requires something before the suffix.
    const bool y4m = fileB.size() > 4 && fileB.compare(fileB.size() - 4, 4, ".y4m") == 0;
    // The header already states these values, so an option that could contradict it is refused
    // rather than ignored.
    if (y4m && (reference.hasSize || reference.hasFormat || reference.hasStride ||
                reference.hasPlaneHeight)) {
        return Status::Usage(Tools::TerminalText(fileB) +
                             " is a YUV4MPEG2 file: its header gives its size and layout");
    }
    CompareSource b;
    if (Status status = OpenReference(fileB, reference, a, b); !status.ok()) {
        return status;
    }
    // Planes are compared sample by sample, so the geometry must agree before StartReference or
    // CompareFrame reads both.
    if (Status status = SameGeometry(a, b); !status.ok()) {
        return status;
    }
    uint64_t refStart = 0;
    if (Status status = args.Unsigned(kRefStartOption, 0, UINT64_MAX, refStart); !status.ok()) {
        return status;
    }
    std::vector<std::string> said;
    // A null pointer means the option was not given and the start is to be found. That keeps
    // --ref-start 0, which pins the start to frame 0, apart from no option at all.
    if (Status status = StartReference(a, b, args.Has(kRefStartOption) ? &refStart : nullptr, said);
        !status.ok()) {
        return status;
    }
    // Notes go to standard error, so standard output holds nothing but the report and its JSON
    // lines stay parseable.
    for (const std::string& line : said) {
        std::fprintf(stderr, "kalvor-dump: %s\n", line.c_str());
    }
    if (diff) {
        return WriteDiff(args, diffFrame, a, b);
    }
    // Only the frames both have are compared: 100 in A and 120 in B give 100 comparisons, and the
    // difference in length is judged after the loop.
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
            // The flag is needed beside the index, because frame 0 can itself be the first that
            // differs.
            ++identical;
        } else if (!differs) {
            differs = true;
            first = i;
        }
        for (int p = 0; p < 3; ++p) {
            // An identical plane counts as 100 dB to keep the sum finite. One identical frame and
            // one at 40 dB give a mean of 70, which is why the text summary states the convention.
            sums[p] += psnr.identical[p] ? 100.0 : psnr.db[p];
        }
        // Each frame's line is written as soon as it is compared, so if a later frame fails, the
        // output ends without a summary line.
        if (json) {
            Tools::JsonWriter line;
            line.Object().Unsigned("frame", i);
            const char* keys[3] = {"psnr_y", "psnr_u", "psnr_v"};
            for (int p = 0; p < 3; ++p) {
                // An identical plane has no finite PSNR: null.
                if (psnr.identical[p]) {
                    line.Null(keys[p]);
                } else {
                    line.Fixed(keys[p], psnr.db[p], 2);
                }
            }
            line.Bool("identical", psnr.Identical()).End();
            line.WriteLineTo(stdout);
        } else {
            std::printf("frame %llu: Y %s U %s V %s dB%s\n", static_cast<unsigned long long>(i),
                        Decibels(psnr, 0).c_str(), Decibels(psnr, 1).c_str(),
                        Decibels(psnr, 2).c_str(), psnr.Identical() ? " (identical)" : "");
        }
    }
    // Equal length is part of being the same: if all shared frames match but A has 100 and B 120,
    // the result is still a failure. Its message is empty, because the report has already told the
    // difference.
    const bool same = !differs && a.Frames() == b.Frames();
    // With no frames in common the mean is 0 instead of a division by zero.
    auto mean = [&](int p) { return frames == 0 ? 0.0 : sums[p] / static_cast<double>(frames); };
    if (json) {
        Tools::JsonWriter line;
        line.Object()
            .Unsigned("frames_a", a.Frames())
            .Unsigned("frames_b", b.Frames())
            .Unsigned("compared", frames)
            .Unsigned("identical", identical);
        // Null stands for no difference among the compared frames; a script must read "same" as
        // well, which also takes in the lengths.
        if (differs) {
            line.Unsigned("first_difference", first);
        } else {
            line.Null("first_difference");
        }
        line.Fixed("mean_psnr_y", mean(0), 2)
            .Fixed("mean_psnr_u", mean(1), 2)
            .Fixed("mean_psnr_v", mean(2), 2)
            .Bool("same", same)
            .Unsigned("reference_start", b.FirstFrame())
            .End();
        line.WriteLineTo(stdout);
    } else {
        // B's start is mentioned only when it is not 0, so the usual summary stays short; the JSON
        // form writes it in every case.
        const std::string from =
            b.FirstFrame() == 0 ? "" : " from its frame " + std::to_string(b.FirstFrame());
        std::printf("%llu frames compared (A has %llu, B %llu%s): %llu identical",
                    static_cast<unsigned long long>(frames),
                    static_cast<unsigned long long>(a.Frames()),
                    static_cast<unsigned long long>(b.Frames()), from.c_str(),
                    static_cast<unsigned long long>(identical));
        if (differs) {
            std::printf("; first difference at frame %llu", static_cast<unsigned long long>(first));
        }
        std::printf("; mean PSNR Y %.2f U %.2f V %.2f dB (identical planes count as 100)\n",
                    mean(0), mean(1), mean(2));
    }
    // Chroma far below luma, planes of the same size: the luma agrees, so
    // the pictures are the same ones, and the chroma is most likely read in
    // the wrong layout (NV12 interleaves U and V, I420 keeps them apart).
    const double chroma = std::min(mean(1), mean(2));
    // The worse of U and V is used, so one misread plane is enough. The hint goes to standard
    // error and does not change the result.
    if (frames != 0 && chroma < kChromaHintBelow && mean(0) - chroma >= kChromaHintGap) {
        std::fprintf(stderr,
                     "kalvor-dump: hint: the chroma PSNR is far below the luma's (%.2f against "
                     "%.2f dB): the chroma layout of A or B may be wrong; --format describes A "
                     "and --ref-format B (nv12, nv21, i420 or p010)\n",
                     chroma, mean(0));
    }
    // The report says whether they differ.
    return same ? Status::Ok() : Status::Failure("");
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. Its least and greatest operand counts are both 2, which is why RunCompare takes operands 0
// and 1 without a test.
const Tools::Command& CompareCommand() {
    static const Tools::Command command = {
        {"compare",
         "compare A B [--json] [--diff N [-o OUT]] [--size WxH] [--format F] [--stride BYTES] "
         "[--plane-height ROWS] [--ref-size WxH] [--ref-format F] [--ref-stride BYTES] "
         "[--ref-plane-height ROWS] [--ref-start N]",
         "two picture dumps, or a dump and a raw or .y4m reference, frame by frame: PSNR",
         "Sets two picture dumps, or a dump and a raw or .y4m reference of the same\n"
         "pictures, frame by frame: PSNR of Y, U and V, the first frame that differs and a\n"
         "summary. --size, --format, --stride and --plane-height describe A; the --ref-\n"
         "options describe a raw B, which otherwise has the size and layout of its name,\n"
         "else A's, and a buffer found from its size, else packed. A .y4m is\n"
         "read from its header. A chroma PSNR far below the luma's brings a hint that a\n"
         "chroma layout may be wrong.\n\n"
         "B's frame that A's frame 0 shows is found (a capture armed in the middle of a\n"
         "clip against the whole decoded clip): where B's pictures are A's first ones,\n"
         "else the best match by PSNR; a start other than 0 is said in one line, and\n"
         "--ref-start N pins it.\n\n"
         "--diff N writes frame N of A, of B and a heat map of their difference side by\n"
         "side as one RGB PNG (BT.601), each captioned above, the heat map's colour scale\n"
         "with its values below: black where the planes --diff-plane names are equal\n"
         "(all of them by default, chroma at its position), dark red for the smallest\n"
         "difference through yellow to white for the frame's largest. It says how many\n"
         "luma and chroma samples differ.",
         {kJson, kDiff, kDiffPlane,
          kOutputOption.WithHelp("--diff's picture; - for standard output")
              .WithDefault("A's name with _diffN.png"),
          kSizeOption, kFormatOption, kStrideOption, kPlaneHeightOption, kRefSizeOption,
          kRefFormatOption, kRefStrideOption, kRefPlaneHeightOption, kRefStartOption},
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
