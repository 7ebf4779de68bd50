#include "PictureOptions.h"

#include "DumpName.h"
#include "Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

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
        // The table allows only the three names.
        options.hasFormat = Tools::ParseLayout(args.Value(kFormatOption), options.layout);
    }
    if (args.Offers(kPortOption)) {
        options.port = args.Value(kPortOption);
    }
    return Tools::Status::Ok();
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
        // The table allows only the three names.
        options.hasFormat = Tools::ParseLayout(args.Value(kRefFormatOption), options.layout);
    }
    return Tools::Status::Ok();
}

std::string DefaultOutput(const std::string& file, const std::string& suffix) {
    const std::string base = Tools::BaseName(file);
    const size_t dot = base.find_last_of('.');
    return (dot == std::string::npos ? base : base.substr(0, dot)) + suffix;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
