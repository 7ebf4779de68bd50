/*
 * Declares the simulator's command line and turns the parsed arguments into a SimOptions. The
 * option constants serve twice: MakeSpec() lists them for the parser and the help, and
 * ReadOptions() looks values up by the same constants. ReadOptions() first checks the numbers, the
 * size and the modules, then fills the fields and loads what --hdr10plus and --inject name, and
 * last refuses options that do not go together. The first error found is the one returned.
 */
#include "sim/SimOptions.h"

#include <cstdint>
#include <string>
#include <utility>

#include "DataDump.h"
#include "cli/Numbers.h"
#include "formats/Picture420.h"
#include "hdr/Hdr10PlusJsonReader.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

constexpr Tools::OptionSpec kInput = Tools::PathValued(
    "--input", "FILE", "a video file, or raw NV12/P010 frames with --size", "a moving pattern");
constexpr Tools::OptionSpec kSize =
    Tools::Valued("--size", "WxH", "raw frames' or the pattern's size, even", "1280x720");
constexpr Tools::OptionSpec kBitDepth =
    Tools::Choice("--bit-depth", "N", "8|10", "raw frames or pattern: NV12 or P010", "8");
constexpr Tools::OptionSpec kFrames =
    Tools::Valued("--frames", "N", "pictures to play", "all, or 100 of the pattern");
constexpr Tools::OptionSpec kFps = Tools::Valued(
    "--fps", "R", "pacing in frames per second, 0.001 to 1000; 0 runs as fast as it can",
    "a clip's own rate, else 0");
// The range in this text is written out by hand, while ReadModules() takes its upper bound from
// the library's header through kLastModule. If the header's bound changes, the text has to follow.
constexpr Tools::OptionSpec kModules = Tools::Valued(
    "--modules", "I,O,E",
    "module numbers (0 to 11) of the decoder input, decoder output and encoder input dump "
    "points",
    "0,1,2");
// A hardware decoder's buffers: rows and planes rounded up.
constexpr Tools::OptionSpec kStrideAlign = Tools::Valued(
    "--stride-align", "N",
    "play a hardware decoder: pictures dumped in buffers whose rows are a multiple of N bytes "
    "(a power of two up to 4096), the padding white",
    "1: packed");
constexpr Tools::OptionSpec kPlaneHeightAlign =
    Tools::Valued("--plane-height-align", "N",
                  "the same for the rows of each plane: a multiple of N rows", "1: packed");
constexpr Tools::OptionSpec kChannel = Tools::Valued("--channel", "N", "codec channel number", "0");
constexpr Tools::OptionSpec kChannels =
    Tools::Valued("--channels", "N",
                  "a clip: N channels at once, one thread each, numbered from --channel on", "1");
constexpr Tools::OptionSpec kOutput =
    Tools::PathValued("--output", "OUT", "a clip: the encoder's stream ('-': standard output)");
constexpr Tools::OptionSpec kRoi =
    Tools::Valued("--roi", "TEXT", "a clip: the encoder's ROI setting, sent once per picture");
constexpr Tools::OptionSpec kHdr10Plus = Tools::PathValued(
    "--hdr10plus", "FILE.json",
    "HDR10+ records as the JSON hdr --json writes and encoders read: each put on the picture "
    "of its SequenceFrameIndex (from 0), into the HDR log and the SEI of --output, in place "
    "of the pattern's or the clip's own",
    "the pattern's own; a clip's own, from its packets");
constexpr Tools::OptionSpec kInject = Tools::Valued(
    "--inject", "KIND:N,...",
    "faults of known truth, each at access unit or picture N (from 0) of every channel, or "
    "of channel C with KIND:N@C: drop-unit, repeat-unit, alter-unit (before the decoder, as "
    "its input dump then holds), alter-decoded (a picture changed before its dump and its "
    "CRC), alter-after-crc (changed after its CRC); each listed in the summary");
constexpr Tools::OptionSpec kSet = Tools::Valued(
    "--set", "VALUE",
    "set vendor.video.mntn to VALUE before the first frame, with kalvor-param's advice; "
    "it keeps VALUE after the run");
constexpr Tools::OptionSpec kSetForRun = Tools::Valued(
    "--set-for-run", "VALUE",
    "as --set, and put the earlier value back (or unset it) when the run ends, also on "
    "an error, SIGINT, SIGTERM or SIGHUP; a value someone else set meanwhile is left as "
    "it is");
constexpr Tools::OptionSpec kNoDump =
    Tools::Flag("--no-dump",
                "leave every library call out, doing the same decode, conversion, CRCs and "
                "encode, to measure what the library costs");
constexpr Tools::OptionSpec kQuiet = Tools::Flag("--quiet", "no progress line and no summary");

using Tools::Status;

// Each channel of a clip gets a thread of its own, so this also bounds the threads that --channels
// can ask for.
constexpr uint64_t kMaxChannels = 64;
constexpr double kMaxFps = 1000;
// Below this a frame's time is past what the pacing's clock can hold
// (1e-300 puts the second frame 1e300 seconds away): a frame every 1000
// seconds is slow enough for any test of a live dump.
constexpr double kMinFps = 0.001;
// Dump modules are below the public header's bound: the library refuses
// anything above with a check message on every frame.
constexpr int64_t kLastModule = EN_ID_MNTN_DATA_MODULE_ID_MAX - 1;

// One message for a wrong count of fields and for a bad number alike, always quoting the whole
// option value and not just the field that failed.
Status BadModules(const std::string& value) {
    return Status::Usage("bad value for --modules: '" + value +
                         "' (three module numbers I,O,E, each at most " +
                         std::to_string(kLastModule) + ")");
}

// Splits the text at its commas in three passes and gathers the numbers in a local array.
// `modules` is written only once all three have been read, so a refused value leaves it as it was.
Status ReadModules(const std::string& text, DumpModules& modules) {
    int64_t values[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t comma = text.find(',', start);
        // The first two fields must be followed by a comma and the third must not. "0,1" fails on
        // the second pass, where a comma is missing, and "0,1,2,3" on the third, where there is
        // one too many.
        if ((i < 2) != (comma != std::string::npos)) {
            return BadModules(text);
        }
        std::string field = text.substr(start, i < 2 ? comma - start : std::string::npos);
        // The lower bound is that of int32_t and the upper one kLastModule, so the casts below
        // lose nothing. The parser's own message is dropped in favour of BadModules().
        if (!Tools::ParseSigned("--modules", field, INT32_MIN, kLastModule, values[i]).ok()) {
            return BadModules(text);
        }
        // On the last pass `comma` is npos and the sum wraps round to 0, which does no harm since
        // the loop ends there.
        start = comma + 1;
    }
    modules.decoderInput = static_cast<int32_t>(values[0]);
    modules.decoderOutput = static_cast<int32_t>(values[1]);
    modules.encoderInput = static_cast<int32_t>(values[2]);
    return Status::Ok();
}

// Without --size the width and height already in `options` stay as they are.
Status ReadSize(const Tools::Arguments& args, SimOptions& options) {
    if (!args.Has(kSize)) {
        return Status::Ok();
    }
    const std::string text = args.Value(kSize);
    Status status = Tools::ParseSize(kSize.name, text, options.width, options.height);
    // In 4:2:0 one chroma sample pair covers two columns and two rows, so an odd size has no whole
    // chroma plane: 1280x721 is refused for its height.
    if (status.ok() && (options.width % 2 != 0 || options.height % 2 != 0)) {
        status = Status::Usage("--size " + text + ": width and height must be even and above 0");
    }
    return status;
}

Tools::CommandSpec MakeSpec() {
    Tools::CommandSpec syntax;
    syntax.name = nullptr;
    syntax.synopsis = "[OPTIONS]";
    syntax.summary = "plays a codec channel against libkalvordfx";
    // The adjacent literals join into one string, so the line breaks are those written here. A
    // line added without its own \n runs into the next one.
    syntax.description =
        "Plays a codec channel against libkalvordfx. With a video file it is a real\n"
        "one, through FFmpeg's libraries: each compressed packet, in Annex B form, goes\n"
        "to DECODER_INPUT as it is sent to the decoder; each decoded picture, as NV12\n"
        "or P010, to DECODER_OUTPUT with its CRCs, and to ENCODER_INPUT right before a\n"
        "real encoder (libx264, libx265 above 8 bits); HDR10+ metadata found in the\n"
        "packets goes to the HDR log. Without one it plays a moving pattern or raw\n"
        "frames, with made-up packets and ROI lines and valid HDR10+ records (profile\n"
        "B, in scenes of 24 pictures). --hdr10plus puts the records of an HDR10+ JSON\n"
        "on the pictures instead, and into the encoder's stream as SEI (which FFmpeg\n"
        "reads back from H.265). What is dumped follows vendor.video.mntn, read at\n"
        "every frame.\n"
        "\n"
        "A video file is anything FFmpeg opens (MP4, Matroska, MPEG-TS, raw H.264 or\n"
        "H.265 streams, ...); raw NV12 or P010 frames, as ffmpeg -f rawvideo writes\n"
        "them, need --size. --channels N runs N channels of the clip, numbered from\n"
        "--channel on, each writing OUT-chanC. With --output -, the encoder's stream\n"
        "goes to standard output and the run's own lines to standard error.\n"
        "\n"
        "The summary counts what this run wrote; a dump file that already held\n"
        "earlier runs' frames says how many it holds in all. It ends with what\n"
        "vendor.video.mntn holds, which stays after the run (--set-for-run puts the\n"
        "earlier value back).\n"
        "\n"
        "Example: kalvor-codec-sim --input clip.mp4 --set-for-run setsave,0,1,30,1\n"
        "dumps 30 packets and 30 pictures of the decoder into one file each.";
    // An option constant defined above takes part in the command only if it is listed here as
    // well.
    syntax.options = {kInput,     kSize,     kBitDepth,    kFrames,
                      kFps,       kModules,  kStrideAlign, kPlaneHeightAlign,
                      kChannel,   kChannels, kOutput,      kRoi,
                      kHdr10Plus, kInject,   kSet,         kSetForRun,
                      kNoDump,    kQuiet};
    syntax.minOperands = 0;
    // No operands are taken: a file is named through --input alone.
    syntax.maxOperands = 0;
    syntax.operandName = "FILE";
    syntax.operandError = nullptr;
    syntax.exitStatus = nullptr;
    return syntax;
}

}  // namespace

// Built on the first call and kept until the process ends, so callers may hold on to the
// reference. The language makes the initialization of a local static happen once, even with
// several threads calling.
const Tools::CommandSpec& SimCommandSpec() {
    static const Tools::CommandSpec syntax = MakeSpec();
    return syntax;
}

// On failure `options` may be partly filled, for instance with the size but not the channels, so
// the caller must use it only when the status is OK. The numeric reads are chained on `status`:
// after one fails, the later ones are skipped and its message survives to the return below them.
Status ReadOptions(const Tools::Arguments& args, SimOptions& options) {
    // 0 lies below the least value --frames accepts, so it can stand for the option not being
    // given.
    uint64_t frames = 0;
    uint64_t channels = 1;
    int64_t channel = 0;
    Status status = ReadSize(args, options);
    if (status.ok()) {
        status = args.Unsigned(kFrames, 1, INT64_MAX, frames);
    }
    if (status.ok()) {
        status = args.Real(kFps, 0, kMaxFps, options.fps);
    }
    // Real() takes the whole range from 0 to kMaxFps, and 0 has to pass because it means no
    // pacing. The gap between 0 and kMinFps therefore needs a check of its own: 0.0005 is refused
    // here, 0.001 is not.
    if (status.ok() && options.fps > 0 && options.fps < kMinFps) {
        status = Status::Usage("bad value for --fps: '" + args.Value(kFps) +
                               "' (0, or a number from 0.001 to 1000)");
    }
    if (status.ok()) {
        status = args.Unsigned(kChannels, 1, kMaxChannels, channels);
    }
    if (status.ok()) {
        // Negative channel numbers are accepted. Whether the last channel of several still fits is
        // checked further down, once both numbers are known to be good.
        status = args.Signed(kChannel, INT32_MIN, INT32_MAX, channel);
    }
    // Held in 64 bits because Unsigned() writes that type, and narrowed only after the loop has
    // bounded them. 1 means packed, with no padding.
    uint64_t strideAlign = 1;
    uint64_t heightAlign = 1;
    // The alignments kalvor-dump looks for, so that every buffer played
    // here is one it finds.
    for (const auto& [option, value] : {std::make_pair(&kStrideAlign, &strideAlign),
                                        std::make_pair(&kPlaneHeightAlign, &heightAlign)}) {
        // Range first, then shape: 48 is within the range but is no power of two and is refused by
        // the second test, while 64 passes both. An error from --stride-align keeps
        // --plane-height-align from being looked at.
        if (status.ok()) {
            status = args.Unsigned(*option, 1, Tools::kMaxAlignment, *value);
        }
        if (status.ok() && !Tools::IsAlignment(*value)) {
            status = Status::Usage("bad value for " + std::string(option->name) + ": '" +
                                   args.Value(*option) + "' (a power of two from 1 to " +
                                   std::to_string(Tools::kMaxAlignment) + ")");
        }
    }
    options.padding.strideAlign = static_cast<uint32_t>(strideAlign);
    options.padding.planeHeightAlign = static_cast<uint32_t>(heightAlign);
    // Without --modules the numbers already in `options` stay.
    if (status.ok() && args.Has(kModules)) {
        status = ReadModules(args.Value(kModules), options.modules);
    }
    if (!status.ok()) {
        return status;
    }
    options.input = args.Value(kInput);
    // --size is what tells raw frames from a clip: a file given with it is read as raw, a file
    // without it is a clip to decode. --size without --input only sets the size of the pattern.
    options.raw = !options.input.empty() && args.Has(kSize);
    // Anything but "10" means 8, which covers the option not being given.
    options.bitDepth = args.Value(kBitDepth) == "10" ? 10 : 8;
    options.frames = frames;
    // Kept apart from the rate because a 0 alone is ambiguous: --fps 0 asks for full speed, while
    // leaving the option out lets a clip play at its own rate.
    options.fpsGiven = args.Has(kFps);
    options.channels = static_cast<int>(channels);
    options.channel = static_cast<int32_t>(channel);
    options.output = args.Value(kOutput);
    options.roi = args.Value(kRoi);
    // The JSON is read only after the numeric options have passed, so a mistyped number is
    // reported without opening the file. The records are handed over through a shared pointer, so
    // copies of the options refer to the same map instead of duplicating it.
    if (args.Has(kHdr10Plus)) {
        auto records = std::make_shared<std::map<uint64_t, Tools::Hdr10PlusRecord>>();
        if (Status read = Tools::ReadHdr10PlusJson(args.Value(kHdr10Plus), *records); !read.ok()) {
            return read;
        }
        options.hdrRecords = std::move(records);
    }
    // The faults are parsed into a plain list first, and a log is made only from a list that
    // parsed whole. Copies of the options share that one log.
    if (args.Has(kInject)) {
        std::vector<Fault> faults;
        if (Status read = ReadFaults(args.Value(kInject), faults); !read.ok()) {
            return read;
        }
        options.faults = std::make_shared<FaultLog>(std::move(faults));
    }
    // The two contradict each other on what the switch holds after the run, so neither is given
    // precedence.
    if (args.Has(kSet) && args.Has(kSetForRun)) {
        return Status::Usage("--set and --set-for-run: give one of them");
    }
    if (args.Has(kSet)) {
        options.switchUse = SwitchUse::kSet;
        options.switchValue = args.Value(kSet);
    } else if (args.Has(kSetForRun)) {
        options.switchUse = SwitchUse::kForRun;
        options.switchValue = args.Value(kSetForRun);
    }
    options.quiet = args.Has(kQuiet);
    // --no-dump changes only this field here. The other options are still read and checked in the
    // same way.
    options.calls = args.Has(kNoDump) ? LibraryCalls::kLeftOut : LibraryCalls::kMade;
    // The sum is done in 64 bits, where it cannot overflow. --channel 2147483647 passes with one
    // channel, but with two the last would be 2147483648, one past the largest int32_t.
    if (channel + static_cast<int64_t>(channels) - 1 > INT32_MAX) {
        return Status::Usage(
            "--channel " + std::to_string(channel) + " --channels " + std::to_string(channels) +
            ": the channels would pass the largest channel number, " + std::to_string(INT32_MAX));
    }
    // Comes after the fields are filled, because PlaysClip() is asked of the options themselves.
    // The channel count is tested by value, so an explicit --channels 1 is accepted with a pattern
    // or raw frames.
    if (!options.PlaysClip() &&
        (options.channels != 1 || !options.output.empty() || !options.roi.empty())) {
        return Status::Usage("--channels, --output and --roi need a video file as --input");
    }
    // Several encoders writing to the one standard output would mix their streams into something
    // no decoder could follow.
    if (options.output == "-" && options.channels != 1) {
        return Status::Usage(
            "--output - takes one channel: several channels write one file each, OUT-chanC");
    }
    return Status::Ok();
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
