/*
 * Turns the command line's picture options into CaptureOptions. Size, format, stride and plane
 * height each get a flag beside the value, which tells later code whether the user gave it. The
 * capture reader and the --ref- reader fill the same fields, so the two sides of a comparison need
 * an object each. Both end in one shared check of stride and plane height, and the first bad value
 * stops the reading. Two helpers name the default output and pick the stream for the report line.
 */
#include "dump/commands/PictureOptions.h"

#include "formats/DumpName.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// A stride or a plane height as the geometry's bound takes it; what does
// not hold the picture is found once the picture is known.
Tools::Status ReadBuffer(const Tools::Arguments& args, const Tools::OptionSpec& strideName,
                         const Tools::OptionSpec& heightName, CaptureOptions& options) {
    if (args.Has(strideName)) {
        if (Tools::Status status = args.Unsigned(strideName, 1, Tools::kMaxStride, options.stride);
            !status.ok()) {
            return status;
        }
        // Raised only once the value has passed its bound. ChooseBuffer takes a dimension without
        // its flag from the picture: --stride 2048 alone on a 1080-row picture keeps 1080 rows.
        options.hasStride = true;
    }
    if (args.Has(heightName)) {
        if (Tools::Status status =
                args.Unsigned(heightName, 1, Tools::kMaxPictureSide, options.planeHeight);
            !status.ok()) {
            return status;
        }
        options.hasPlaneHeight = true;
    }
    return Tools::Status::Ok();
}

}  // namespace

Tools::Status ReadCaptureOptions(const Tools::Arguments& args, CaptureOptions& options) {
    if (args.Has(kSizeOption)) {
        Tools::Status size = Tools::ParseSize(kSizeOption.name, args.Value(kSizeOption),
                                              options.width, options.height);
        if (!size.ok()) {
            return size;
        }
        options.hasSize = true;
    }
    if (args.Has(kFormatOption)) {
        // The table allows only the names it reads.
        options.hasFormat = Tools::ParseLayout(args.Value(kFormatOption), options.layout);
    }
    // Commands that do not offer --port share this reader, so the option's value is asked for only
    // where their table has it.
    if (args.Offers(kPortOption)) {
        options.port = args.Value(kPortOption);
    }
    return ReadBuffer(args, kStrideOption, kPlaneHeightOption, options);
}

FILE* ReportStream(const Tools::OutputFile& out) {
    return out.IsStandardOutput() ? stderr : stdout;
}

Tools::Status ReadReferenceOptions(const Tools::Arguments& args, CaptureOptions& options) {
    if (args.Has(kRefSizeOption)) {
        Tools::Status size = Tools::ParseSize(kRefSizeOption.name, args.Value(kRefSizeOption),
                                              options.width, options.height);
        if (!size.ok()) {
            return size;
        }
        options.hasSize = true;
    }
    if (args.Has(kRefFormatOption)) {
        // The table allows only the names it reads.
        options.hasFormat = Tools::ParseLayout(args.Value(kRefFormatOption), options.layout);
    }
    return ReadBuffer(args, kRefStrideOption, kRefPlaneHeightOption, options);
}

Tools::Status ReadBufferOptions(const Tools::Arguments& args, CaptureOptions& options) {
    return ReadBuffer(args, kStrideOption, kPlaneHeightOption, options);
}

std::string DefaultOutput(const std::string& file, const std::string& suffix) {
    // The directory goes first, so a dot in its name cannot be taken for the suffix. With ".h264",
    // "dumps.d/in.1.bin" gives "in.1.h264" and "dumps.d/in" gives "in.h264".
    const std::string base = Tools::BaseName(file);
    const size_t dot = base.find_last_of('.');
    return (dot == std::string::npos ? base : base.substr(0, dot)) + suffix;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
